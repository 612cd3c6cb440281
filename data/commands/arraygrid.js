// Grid array: copies of the selected objects fill a grid of the page's counts, whose cell is drawn like a
// box: a base corner, the opposite corner, then (for more than one layer) the height on the line up from the
// base's far corner.
var factory = vyn.command.createFactory("arraygrid");
factory.setInput(9, gd.getSelectedObjects());
vyn.ui.bindUIToInput("NumX", "value", factory.getInput(6));
vyn.ui.bindUIToInput("NumY", "value", factory.getInput(7));
vyn.ui.bindUIToInput("NumZ", "value", factory.getInput(8));
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(0));
var done = base.waitForEvent() && base.event == "finished";
if (done) {
    var corner = vyn.ui.createPointPicker();
    corner.bindResultPt(factory.getInput(1));
    done = corner.waitForEvent() && corner.event == "finished";
}
// One layer needs no height.
function layers() {
    try {
        return factory.getInput(8).getValue();
    } catch (e) {
        return 1;
    }
}
if (done && layers() > 1) {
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
