// Star polygon: the centre on the construction plane, an outer corner, then an inner corner; Done at the
// inner corner keeps the default inner radius.
var factory = vyn.command.createFactory("polygonstar");
vyn.ui.bindUIToInput("NumSides", "value", factory.getInput(2));
var first = vyn.ui.createPointPicker();
first.bindResultFrame(factory.getInput(0));
var done = first.waitForEvent() && first.event == "finished";
if (done) {
    var outer = vyn.ui.createPointPicker();
    outer.bindResultPt(factory.getInput(1));
    done = outer.waitForEvent() && outer.event == "finished";
}
if (done) {
    var inner = vyn.ui.createPointPicker();
    inner.bindResultPt(factory.getInput(3));
    done = inner.waitForEvent() && (inner.event == "finished" || inner.event == "done");
    if (done && inner.event == "done") {
        factory.clearInput(3); // where the cursor last was
        factory.update();
    }
}
if (done)
    factory.commit();
else
    factory.cancel();
