// Sketch curve: the points of one freehand stroke, from the press to the release; a stroke that comes back
// to its start is closed.
var factory = vyn.command.createFactory("sketchcurve");
var picked = 0;
var cancelled = false;
for (;;) {
    factory.createInput("point");
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(picked));
    if (!picker.waitForEvent()) {
        cancelled = true;
        break;
    }
    if (picker.event != "finished")
        break; // "done"
    ++picked;
}
factory.removeLastInput();
if (cancelled || picked < 2) {
    factory.cancel();
} else {
    factory.update();
    factory.commit();
}
