// Ellipse from corners: the ellipse inside the rectangle from a base corner to the opposite corner.
var factory = vyn.command.createFactory("ellipsecorner");
vyn.ui.bindUIToInput("Width", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Height", "value", factory.getInput(3));
// A size on the page stands for the pick it replaces; an empty or zero one does not.
function pageSize(input) {
    try {
        return input.getValue() != 0;
    } catch (e) {
        return false;
    }
}
var first = vyn.ui.createPointPicker();
first.bindResultFrame(factory.getInput(0));
var done = first.waitForEvent() && first.event == "finished";
// With both sizes on the page the other corner is not needed.
var inputs = pageSize(factory.getInput(2)) && pageSize(factory.getInput(3)) ? [] : [1];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
