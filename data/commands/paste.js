// Paste: the clipboard's objects into the document where they were copied.
gd.pasteFromClipboard(false);
