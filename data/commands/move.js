// Move: the selected objects follow the cursor from a picked base point to a picked offset point.
var factory = vyn.command.createFactory("move");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(3));
var base = vyn.ui.createPointPicker();
base.bindResultPt(factory.getInput(1));
var done = false;
if (base.waitForEvent() && base.event == "finished") {
    var offset = vyn.ui.createPointPicker();
    offset.bindResultPt(factory.getInput(2));
    done = offset.waitForEvent() && offset.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
