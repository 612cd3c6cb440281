// Ellipse from corners: the ellipse inside the rectangle from a base corner to the opposite corner.
var factory = vyn.command.createFactory("ellipsecorner");
vyn.ui.bindUIToInput("Width", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Height", "value", factory.getInput(3));
var first = vyn.ui.createPointPicker();
first.bindResultFrame(factory.getInput(0));
var done = first.waitForEvent() && first.event == "finished";
var inputs = [1];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
