// Delete: the selected objects, faces and control points go; a curve loses only its selected points.
var factory = vyn.command.createFactory("delete");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
