// Paste in place of a part: the clipboard's objects, oriented onto picked points.
gd.pasteFromClipboard(true);
