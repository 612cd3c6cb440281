// Label: a picked point with the text typed on the page.
var factory = vyn.command.createFactory("label");
vyn.ui.bindUIToInput("LabelText", "value", factory.getInput(1));
var picker = vyn.ui.createPointPicker();
picker.bindResultPt(factory.getInput(0));
if (picker.waitForEvent() && picker.event == "finished")
    factory.commit();
else
    factory.cancel();
