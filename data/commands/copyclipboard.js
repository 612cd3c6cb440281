// Copy to the clipboard: the selected objects.
gd.copyToClipboardCommand(gd.getSelectedObjects());
