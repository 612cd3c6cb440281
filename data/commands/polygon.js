// Polygon: the centre on the construction plane, then a corner (or, circumscribed, an edge's midpoint).
var factory = vyn.command.createFactory("polygon");
vyn.ui.bindUIToInput("NumSides", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Circumscribed", "checked", factory.getInput(3));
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
