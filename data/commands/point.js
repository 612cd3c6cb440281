// Point: one picked point becomes a point object.
var factory = vyn.command.createFactory("point");
var picker = vyn.ui.createPointPicker();
picker.bindResultPt(factory.getInput(0));
if (picker.waitForEvent() && picker.event == "finished")
    factory.commit();
else
    factory.cancel();
