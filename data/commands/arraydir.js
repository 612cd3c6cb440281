// Direction array: copies of the selected objects along a direction from a picked base point. The page's
// spacing says what the second pick is: the step to the next copy ("offset, count"), the place of the last
// copy ("extent, count"), both with the page's number of items; or the step, with a third pick for the
// direction and the length to fill ("offset, extent"), which gives the number itself.
var factory = vyn.command.createFactory("arraydir");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("NumItems", "value", factory.getInput(1));
factory.setInput(5, "offset, count");
vyn.ui.bindUIToInput("ArrayMode", "value", factory.getInput(5));
var base = vyn.ui.createPointPicker();
base.bindResultPt(factory.getInput(2));
var done = base.waitForEvent() && base.event == "finished";
var inputs = [3, 4];
for (var i = 0; i < inputs.length && done; ++i) {
    if (inputs[i] == 4 && factory.getInput(5).getValue() != "offset, extent")
        break;
    var picker = vyn.ui.createPointPicker();
    picker.setBasePt(base.pt);
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
