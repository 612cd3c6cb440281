// Line: from a picked start to a picked end; "Both sides" on the page centres it on the start.
var factory = vyn.command.createFactory("line");
vyn.ui.bindUIToInput("BothSides", "checked", factory.getInput(2));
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
