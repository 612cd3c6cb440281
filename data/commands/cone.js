// Cone: the base centre on the construction plane, a radius point (or the page's radius), then
// the end of the axis on the line up from the base (or the page's height).
var factory = vyn.command.createFactory("cone");
vyn.ui.bindUIToInput("IsRadius", "checked", factory.getInput(0));
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Height", "value", factory.getInput(5));
// A size on the page stands for the pick it replaces; an empty or zero one does not.
function pageSize(input) {
    try {
        return input.getValue() != 0;
    } catch (e) {
        return false;
    }
}
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(1));
var done = base.waitForEvent() && base.event == "finished";
if (done) {
    var frame = base.ptframe;
    if (!pageSize(factory.getInput(3))) {
        var radius = vyn.ui.createPointPicker();
        radius.bindResultPt(factory.getInput(2));
        done = radius.waitForEvent() && radius.event == "finished";
    }
    if (done) {
        var end = vyn.ui.createPointPicker();
        end.restrictToLinePtDir(frame.origin, frame.zaxis, true);
        end.setBasePt(frame.origin);
        end.bindResultPt(factory.getInput(4));
        done = end.waitForEvent() && end.event == "finished";
    }
}
if (done)
    factory.commit();
else
    factory.cancel();
