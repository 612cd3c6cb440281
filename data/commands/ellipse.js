// Ellipse: the centre, the end of the first axis, then a point the second axis reaches.
var factory = vyn.command.createFactory("ellipse");
vyn.ui.bindUIToInput("Width", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Height", "value", factory.getInput(4));
var first = vyn.ui.createPointPicker();
first.bindResultPt(factory.getInput(0));
var done = first.waitForEvent() && first.event == "finished";
var inputs = [1, 2];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
