// Project: the selected curves and points onto the selected surfaces and solids (points also onto the
// selected curves when no surface is selected), along a direction picked as two points (shown first as
// the normal of the first planar curve).
var selected = gd.getSelectedObjects();
var bases = gd.createObjectList();
var targets = gd.createObjectList();
var surfaces = 0;
for (var i = 0; i < selected.length; ++i)
    if (selected.item(i).Type == 3 || selected.item(i).Type == 4)
        ++surfaces;
for (var i = 0; i < selected.length; ++i) {
    var object = selected.item(i);
    var isTarget = object.Type == 3 || object.Type == 4 || (object.Type == 2 && surfaces == 0);
    (isTarget ? targets : bases).addObject(object);
}
var factory = vyn.command.createFactory("project");
factory.setInput(0, bases);
factory.setInput(1, targets);
factory.setInput(2, "direction");
factory.setDefaultDirection();
factory.update();
var start = vyn.ui.createPointPicker();
start.bindResultPt(factory.getInput(3));
var done = start.waitForEvent() && start.event == "finished";
if (done) {
    var end = vyn.ui.createPointPicker();
    end.setBasePt(start.pt);
    end.bindResultPt(factory.getInput(4));
    done = end.waitForEvent() && end.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
