// Bounding box centre: a point at the centre of the selected objects' box in the construction plane's directions.
var factory = vyn.command.createFactory("boundingboxcenter");
factory.setInput(0, gd.getSelectedObjects());
factory.commit();
