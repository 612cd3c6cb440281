// New: an empty document, after asking about unsaved changes.
gd.fileNew(false);
