// Revolve: the selected curves turn about an axis through two picked points; "Angle" and "Cap ends" on the
// page.
var factory = vyn.command.createFactory("revolve");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("Angle", "value", factory.getInput(3));
vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(4));
var start = vyn.ui.createPointPicker();
start.bindResultPt(factory.getInput(1));
var done = start.waitForEvent() && start.event == "finished";
if (done) {
    var end = vyn.ui.createPointPicker();
    end.bindResultPt(factory.getInput(2));
    done = end.waitForEvent() && end.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
