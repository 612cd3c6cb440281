// Arc about a centre: the centre, the start, then the end (or the page's angle).
var factory = vyn.command.createFactory("arccenter");
vyn.ui.bindUIToInput("Angle", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Elliptical", "checked", factory.getInput(4));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(0));
var done = centre.waitForEvent() && centre.event == "finished";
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
