// Sweep: the first selected curve is the rail, the curves selected after it are the profiles swept along
// it. The options page sets the twist ("Flat" keeps the profiles upright), the pointy ends, "Maintain
// height" and "Cap ends"; the script starts them at the page's defaults.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var rails = gd.createObjectList();
var profiles = gd.createObjectList();
for (var i = 0; i < selected.length; ++i)
    (i == 0 ? rails : profiles).addObject(selected.item(i));
var factory = vyn.command.createFactory("sweep");
factory.setInput(0, profiles);
factory.setInput(1, rails);
factory.setInput(5, "Freeform");
factory.setInput(6, true);
factory.setInput(7, true);
vyn.ui.bindUIToInput("Twist", "value", factory.getInput(5));
vyn.ui.bindUIToInput("PointyEnds", "value", factory.getInput(4));
vyn.ui.bindUIToInput("MaintainHeight", "checked", factory.getInput(6));
vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(7));
factory.update();
factory.commit();
