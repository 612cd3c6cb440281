// Cut: the selected objects go to the clipboard and out of the document.
var objects = gd.getSelectedObjects();
gd.copyToClipboardCommand(objects);
var factory = vyn.command.createFactory("delete");
factory.setInput(0, objects);
factory.update();
factory.commit();
