// Rotate about an axis: two points give the axis, two reference points the angle.
var factory = vyn.command.createFactory("rotateaxis");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(6));
var inputs = [1, 2, 4, 5];
var done = true;
for (var i = 0; i < inputs.length && done; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
