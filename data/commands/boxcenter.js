// Box from its centre: the base's centre, a corner, then the height.
// The height is picked on the line up from the base's far corner, with the cube or square snaps.
var factory = vyn.command.createFactory("boxcenter");
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(0));
var done = base.waitForEvent() && base.event == "finished";
if (done) {
    var corner = vyn.ui.createPointPicker();
    corner.bindResultPt(factory.getInput(1));
    done = corner.waitForEvent() && corner.event == "finished";
}
if (done) {
    var height = vyn.ui.createPointPicker();
    var far = factory.extrusionBasePt;
    height.restrictToLinePtDir(far, factory.rectFrame.zaxis, true);
    height.setBasePt(far);
    factory.setupBoxSnaps(height);
    height.bindResultPt(factory.getInput(5));
    done = height.waitForEvent() && height.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
