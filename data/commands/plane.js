// Plane: a rectangular surface from a picked base corner to a picked opposite corner.
var factory = vyn.command.createFactory("plane");
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(0));
var done = false;
if (base.waitForEvent() && base.event == "finished") {
    var corner = vyn.ui.createPointPicker();
    corner.bindResultPt(factory.getInput(1));
    done = corner.waitForEvent() && corner.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
