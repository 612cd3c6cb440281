// Shell: the selected solids become walls of the page's thickness inside their faces ("Flip" outside,
// "Centerline" centred on them); selected faces are left open.
var factory = vyn.command.createFactory("shell");
factory.setInput(0, gd.getSelectedObjects());
factory.setInput(1, 1.0); // the page's starting thickness
vyn.ui.bindUIToInput("Distance", "value", factory.getInput(1));
vyn.ui.bindUIToInput("Direction", "value", factory.getInput(2));
factory.update();
factory.commit();
