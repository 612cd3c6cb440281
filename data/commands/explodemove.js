// Explode move: the selected objects (or the faces of one selected solid) move away from their common
// centre, each to the page's factor times its distance from it.
var factory = vyn.command.createFactory("explodemove");
factory.setInput(0, gd.getSelectedObjects());
factory.setInput(1, 2.0);
vyn.ui.bindUIToInput("ScaleFactor", "value", factory.getInput(1));
factory.update();
factory.commit();
