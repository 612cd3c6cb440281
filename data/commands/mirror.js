// Mirror: the selected objects are reflected through the plane that holds a picked line and the
// construction plane's normal; "Delete inputs" on the page replaces them instead of copying.
var factory = vyn.command.createFactory("mirror");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("DeleteInputs", "checked", factory.getInput(3));
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(1));
var done = false;
if (base.waitForEvent() && base.event == "finished") {
    var end = vyn.ui.createPointPicker();
    end.bindResultPt(factory.getInput(2));
    done = end.waitForEvent() && end.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
