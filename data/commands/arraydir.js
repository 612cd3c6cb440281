// Direction array: the page's number of items of the selected objects, one step apart, the step from a
// picked base point to a picked offset point.
var factory = vyn.command.createFactory("arraydir");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("NumItems", "value", factory.getInput(1));
var base = vyn.ui.createPointPicker();
base.bindResultPt(factory.getInput(2));
var done = base.waitForEvent() && base.event == "finished";
if (done) {
    var offset = vyn.ui.createPointPicker();
    offset.setBasePt(base.pt);
    offset.bindResultPt(factory.getInput(3));
    done = offset.waitForEvent() && offset.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
