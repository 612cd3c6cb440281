// Circular array: the page's number of items of the selected objects around a picked centre, filling the
// page's angle.
var factory = vyn.command.createFactory("arraycircular");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("NumItems", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Angle", "value", factory.getInput(3));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
if (centre.waitForEvent() && centre.event == "finished")
    factory.commit();
else
    factory.cancel();
