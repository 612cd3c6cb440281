// Orient line to line: the selected objects move so that a picked base line lies on a picked target line,
// scaled by the ratio of their lengths the page's way: all round, along the target line only, or not at all.
var factory = vyn.command.createFactory("orientlinetoline");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("MakeCopies", "checked", factory.getInput(5));
vyn.ui.bindUIToInput("Scaling", "value", factory.getInput(6));
var done = true;
for (var i = 1; i <= 4 && done; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(i));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
