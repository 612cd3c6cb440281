// Star polygon: the centre on the construction plane, an outer corner, then an inner corner.
var factory = vyn.command.createFactory("polygonstar");
vyn.ui.bindUIToInput("NumSides", "value", factory.getInput(2));
var first = vyn.ui.createPointPicker();
first.bindResultFrame(factory.getInput(0));
var done = first.waitForEvent() && first.event == "finished";
var inputs = [1, 3];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
