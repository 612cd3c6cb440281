// Scale in 1D: the selected objects stretch along the line from the picked origin to the first reference
// point, by the page's factor or the ratio of the reference distances.
var factory = vyn.command.createFactory("scale1d");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(5));
vyn.ui.bindUIToInput("ScaleFactor", "value", factory.getInput(2));
// A factor on the page needs no second reference point (the first gives the direction): the pick during
// which it is set is the last.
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
for (var i = 0; done && i < inputs.length && (i == 0 || !hasPageFactor()); ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
