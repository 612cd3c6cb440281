// Save: to the document's file, or to one chosen in the save dialog when the document has none.
gd.save();
