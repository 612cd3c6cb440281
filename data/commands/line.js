// Line: from a picked start to a picked end; "Both sides" on the page centres it on the start.
var factory = vyn.command.createFactory("line");
// The page's option follows the input where the UI object binds pages to inputs; without it the
// command runs with the input's default.
try {
    vyn.ui.bindUIToInput("BothSides", "checked", factory.getInput(2));
} catch (e) {
}
var start = vyn.ui.createPointPicker();
start.bindResultPt(factory.getInput(0));
var done = false;
if (start.waitForEvent() && start.event == "finished") {
    var end = vyn.ui.createPointPicker();
    end.bindResultPt(factory.getInput(1));
    done = end.waitForEvent() && end.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
