// Scale in 2D: as scale, in the construction plane at the picked origin; distances along its normal stay.
var factory = vyn.command.createFactory("scale2d");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(5));
vyn.ui.bindUIToInput("ScaleFactor", "value", factory.getInput(2));
// A factor on the page needs no reference points: the pick during which it is set is the last.
function hasPageFactor() {
    try {
        factory.getInput(2).getValue();
        return true;
    } catch (e) {
        return false;
    }
}
var origin = vyn.ui.createPointPicker();
origin.bindResultFrame(factory.getInput(1));
var done = origin.waitForEvent() && origin.event == "finished";
var inputs = [3, 4];
for (var i = 0; done && i < inputs.length && !hasPageFactor(); ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
