// Circular array: the page's number of items of the selected objects around a picked centre, filling the
// page's angle or that far apart, each copy risen and moved outward by the page's steps (a spiral).
var factory = vyn.command.createFactory("arraycircular");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("NumItems", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Angle", "value", factory.getInput(3));
factory.setInput(6, "fill");
vyn.ui.bindUIToInput("AngleMode", "value", factory.getInput(6));
vyn.ui.bindUIToInput("VerticalStep", "value", factory.getInput(4));
vyn.ui.bindUIToInput("RadialStep", "value", factory.getInput(5));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
if (centre.waitForEvent() && centre.event == "finished")
    factory.commit();
else
    factory.cancel();
