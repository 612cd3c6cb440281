// Orient: the selected objects move from the frame at a picked base point to the frame at a picked
// target point.
var factory = vyn.command.createFactory("orient");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(3));
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(1));
var done = false;
if (base.waitForEvent() && base.event == "finished") {
    var target = vyn.ui.createPointPicker();
    target.bindResultFrame(factory.getInput(2));
    done = target.waitForEvent() && target.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
