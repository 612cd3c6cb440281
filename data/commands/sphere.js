// Sphere: the centre on the construction plane, then a radius point (or the page's radius).
var factory = vyn.command.createFactory("sphere");
vyn.ui.bindUIToInput("IsRadius", "checked", factory.getInput(0));
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(3));
// A size on the page stands for the pick it replaces; an empty or zero one does not.
function pageSize(input) {
    try {
        return input.getValue() != 0;
    } catch (e) {
        return false;
    }
}
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
var done = centre.waitForEvent() && centre.event == "finished";
if (done && !pageSize(factory.getInput(3))) {
    var radius = vyn.ui.createPointPicker();
    radius.bindResultPt(factory.getInput(2));
    done = radius.waitForEvent() && radius.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
