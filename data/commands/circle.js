// Circle: the centre on the construction plane, then a radius point (or the page's radius).
var factory = vyn.command.createFactory("circle");
vyn.ui.bindUIToInput("IsRadius", "checked", factory.getInput(0));
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Vertical", "checked", factory.getInput(4));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
var done = centre.waitForEvent() && centre.event == "finished";
var inputs = [2];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
