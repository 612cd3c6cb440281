// Sphere: the centre on the construction plane, then a radius point (or the page's radius).
var factory = vyn.command.createFactory("sphere");
vyn.ui.bindUIToInput("IsRadius", "checked", factory.getInput(0));
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(3));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
var done = centre.waitForEvent() && centre.event == "finished";
if (done) {
    var radius = vyn.ui.createPointPicker();
    radius.bindResultPt(factory.getInput(2));
    done = radius.waitForEvent() && radius.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
