// Label: a picked point with the text typed on the page.
var factory = vyn.command.createFactory("label");
// The page's option follows the input where the UI object binds pages to inputs; without it the
// command runs with the input's default.
try {
    vyn.ui.bindUIToInput("LabelText", "value", factory.getInput(1));
} catch (e) {
}
var picker = vyn.ui.createPointPicker();
picker.bindResultPt(factory.getInput(0));
if (picker.waitForEvent() && picker.event == "finished")
    factory.commit();
else
    factory.cancel();
