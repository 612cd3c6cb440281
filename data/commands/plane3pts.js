// Plane from three points: the first edge from two picks, the height from the third.
var factory = vyn.command.createFactory("plane3pts");
var done = true;
for (var i = 0; i < 3 && done; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(i));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
