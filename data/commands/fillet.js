// Fillet: the selected edges, faces or solids are rounded by the page's radius; two surfaces at the seam
// between them; two curves at their corner; one curve at the corners picked from its vertex points (Done
// with none picked rounds every sharp corner).
var factory = vyn.command.createFactory("fillet");
factory.setInput(0, gd.getSelectedObjects());
factory.setInput(3, 1.0);
vyn.ui.bindUIToInput("Radius", "value", factory.getInput(3));
vyn.ui.bindUIToInput("Shape", "value", factory.getInput(4));
vyn.ui.bindUIToInput("BlendScale", "value", factory.getInput(5));
vyn.ui.bindUIToInput("StraightCorners", "checked", factory.getInput(1));
var go = true;
if (!factory.doingEdges && factory.doingCurves && factory.generateVertices() > 0) {
    var wait = vyn.ui.createPointPicker();
    while (wait.waitForEvent() && wait.event == "finished") {
    }
    go = wait.event == "done";
    factory.finishedPickingVertices();
} else {
    // The result shows at once and follows the page's options as they change; Done keeps it, Cancel
    // gives the originals back.
    factory.update();
    var confirm = vyn.ui.createPointPicker();
    while (confirm.waitForEvent() && confirm.event == "finished") {
    }
    go = confirm.event == "done";
}
if (go) {
    factory.update();
    factory.commit();
} else {
    factory.cancel();
}
