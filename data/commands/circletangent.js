// Tangent circle: two picks on curves, then a third curve or point (Done with a radius stops after two).
var factory = vyn.command.createFactory("circletangent");
vyn.ui.bindUIToInput("IsRadius", "checked", factory.getInput(0));
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(4));
var inputs = [1, 2, 3];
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
