// Merge: where two edges of the selected objects meet smoothly, the point between them goes and they become one edge.
var factory = vyn.command.createFactory("merge");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
