// Separate: the selected curves split into their segments, the selected polysurfaces into their faces; picked faces come out of their polysurface.
var factory = vyn.command.createFactory("separate");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
