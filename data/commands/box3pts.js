// Box from three points: the first edge of the base from two picks, its width from the third (which may
// snap to the square), then the height on the line up from the base's far corner, with the cube or square
// snaps.
var factory = vyn.command.createFactory("box3pts");
var done = true;
for (var i = 0; i < 3 && done; ++i) {
    var picker = vyn.ui.createPointPicker();
    if (i == 2)
        picker.addSnapFunc(factory, "customSnap");
    picker.bindResultPt(factory.getInput(i));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done) {
    var height = vyn.ui.createPointPicker();
    var far = factory.extrusionBasePt;
    height.restrictToLinePtDir(far, factory.rectFrame.zaxis, true);
    height.setBasePt(far);
    factory.setupBoxSnaps(height);
    height.bindResultPt(factory.getInput(6));
    done = height.waitForEvent() && height.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
