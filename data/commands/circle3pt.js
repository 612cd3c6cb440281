// Circle through three points: three picks.
var factory = vyn.command.createFactory("circle3pt");
var inputs = [0, 1, 2];
var done = true;
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
