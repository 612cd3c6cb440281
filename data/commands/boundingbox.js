// Bounding box: the box around the selected objects in the construction plane's directions.
var factory = vyn.command.createFactory("boundingbox");
factory.setInput(0, gd.getSelectedObjects());
factory.commit();
