// Rotate: the selected objects turn about a picked centre, from a first reference point to a second.
var factory = vyn.command.createFactory("rotate");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(5));
var centre = vyn.ui.createPointPicker();
centre.bindResultFrame(factory.getInput(1));
var done = false;
if (centre.waitForEvent() && centre.event == "finished") {
    var refA = vyn.ui.createPointPicker();
    refA.bindResultPt(factory.getInput(3));
    if (refA.waitForEvent() && refA.event == "finished") {
        var refB = vyn.ui.createPointPicker();
        refB.bindResultPt(factory.getInput(4));
        done = refB.waitForEvent() && refB.event == "finished";
    }
}
if (done)
    factory.commit();
else
    factory.cancel();
