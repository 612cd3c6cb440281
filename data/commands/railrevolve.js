// Rail revolve: of the selected curves the first picked is the profile and the second the rail; the axis
// runs through two picked points; "Cap ends" on the page.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var factory = vyn.command.createFactory("railrevolve");
if (selected.length >= 2) {
    factory.setInput(0, selected.item(0));
    factory.setInput(1, selected.item(1));
}
vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(4));
var start = vyn.ui.createPointPicker();
start.bindResultPt(factory.getInput(2));
var done = start.waitForEvent() && start.event == "finished";
if (done) {
    var end = vyn.ui.createPointPicker();
    end.bindResultPt(factory.getInput(3));
    done = end.waitForEvent() && end.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
