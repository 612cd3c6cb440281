// Circle by diameter: the two ends of a diameter.
var factory = vyn.command.createFactory("circlediameter");
vyn.ui.bindUIToInput("Vertical", "checked", factory.getInput(2));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(0));
var done = centre.waitForEvent() && centre.event == "finished";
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
