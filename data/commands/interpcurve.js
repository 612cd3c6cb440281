// Curve through points: the points it passes through are picked until Done; picking the first point again
// closes the curve.
var factory = vyn.command.createFactory("interpcurve");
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
factory.removeLastInput(); // the point that was never picked
if (cancelled || picked < 2) {
    factory.cancel();
} else {
    factory.update();
    factory.commit();
}
