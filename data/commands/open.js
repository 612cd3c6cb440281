// Open: a model or a file to import, chosen in the open dialog, after asking about unsaved changes.
gd.open("", false);
