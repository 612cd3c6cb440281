// Rebuild curve: the selected curves rebuilt through a number of points (or refitted within the tolerance)
// and shown in their place; Done keeps them, Cancel gives the originals back.
var factory = vyn.command.createFactory("rebuildcurve");
factory.setInput(0, gd.getSelectedObjects());
// The page's options follow the inputs where the UI object binds pages to inputs; until then the
// command runs with these values.
factory.setInput(1, "points");
factory.setInput(2, 0.01);
factory.setInput(3, 10);
vyn.ui.bindUIToInput("RebuildMode", "value", factory.getInput(1));
vyn.ui.bindUIToInput("RebuildTolerance", "value", factory.getInput(2));
vyn.ui.bindUIToInput("RebuildPointCount", "value", factory.getInput(3));
vyn.ui.bindUIToInput("RebuildDeleteInputs", "checked", factory.getInput(4));
vyn.ui.bindUIToInput("RebuildKeepCorners", "checked", factory.getInput(5));
factory.update();
var picker = vyn.ui.createPointPicker();
if (picker.waitForEvent())
    factory.commit();
else
    factory.cancel();
