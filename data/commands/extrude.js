// Extrude: the selected curves and surfaces move along their plane's normal to a picked distance point;
// "Cap ends" and "Both sides" on the page.
var factory = vyn.command.createFactory("extrude");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(5));
vyn.ui.bindUIToInput("BothSides", "checked", factory.getInput(6));
var distance = vyn.ui.createPointPicker();
distance.bindResultPt(factory.getInput(1));
if (distance.waitForEvent() && distance.event == "finished")
    factory.commit();
else
    factory.cancel();
