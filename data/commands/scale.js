// Scale: the selected objects grow or shrink about a picked origin by the page's factor, or by the ratio of
// the distances from the origin to two reference points.
var factory = vyn.command.createFactory("scale");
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
origin.bindResultPt(factory.getInput(1));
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
