// Non-uniform scale: the selected objects scale by the page's three factors along the axes of the
// construction plane at a picked origin.
var factory = vyn.command.createFactory("scalenonuniform");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("XScale", "value", factory.getInput(2));
vyn.ui.bindUIToInput("YScale", "value", factory.getInput(3));
vyn.ui.bindUIToInput("ZScale", "value", factory.getInput(4));
var origin = vyn.ui.createPointPicker();
origin.bindResultFrame(factory.getInput(1));
if (origin.waitForEvent() && origin.event == "finished")
    factory.commit();
else
    factory.cancel();
