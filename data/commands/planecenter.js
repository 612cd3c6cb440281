// Plane from the centre: a rectangular surface centred on the first pick, a corner at the second.
var factory = vyn.command.createFactory("planecenter");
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
