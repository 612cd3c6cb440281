// Offset: the selected curves move sideways in their plane to a picked point (its distance from the
// curves unless "Distance" is given on the page); the selected surfaces and solids thicken by "Distance".
var factory = vyn.command.createFactory("offset");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("Distance", "value", factory.getInput(1));
vyn.ui.bindUIToInput("CornerType", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Flip", "checked", factory.getInput(5));
vyn.ui.bindUIToInput("BothSides", "checked", factory.getInput(6));
vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(7));
var side = vyn.ui.createPointPicker();
side.bindResultFrame(factory.getInput(2));
if (side.waitForEvent() && side.event == "finished")
    factory.commit();
else
    factory.cancel();
