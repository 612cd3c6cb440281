// Polyline: points are picked until Done; the segments so far stay in the document as the next point
// follows the cursor. Done with two or more points keeps the polyline; a cancel drops it.
var factory = vyn.command.createFactory("polyline");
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
