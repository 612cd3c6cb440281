// Inset: the selected faces sink into their solid inside a wall of the page's thickness ("Outwards"
// raises them), by the thickness or a separate height, optionally with a groove along the wall.
var factory = vyn.command.createFactory("inset");
factory.setInput(0, gd.getSelectedObjects());
factory.setInput(1, 0.5); // the page's starting thickness
factory.setInput(5, 0.5);
factory.setInput(7, 0.1);
vyn.ui.bindUIToInput("Thickness", "value", factory.getInput(1));
vyn.ui.bindUIToInput("Direction", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Expand", "checked", factory.getInput(3));
vyn.ui.bindUIToInput("SeparateHeight", "checked", factory.getInput(4));
vyn.ui.bindUIToInput("Height", "value", factory.getInput(5));
vyn.ui.bindUIToInput("Grooved", "checked", factory.getInput(6));
vyn.ui.bindUIToInput("GrooveWidth", "value", factory.getInput(7));
factory.update();
factory.commit();
