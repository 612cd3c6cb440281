// Continue arc: a pick on the end of a curve, then the arc's end.
var factory = vyn.command.createFactory("arccontinue");
vyn.ui.bindUIToInput("Angle", "value", factory.getInput(2));
var inputs = [0, 1];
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
