// Chamfer: the selected edges, faces or solids are bevelled, set back "Dist A" on the faces of the picked
// loops and "Dist B" on the others; two surfaces at their seam; two curves at their corner ("Dist A" on the
// first selected); one curve at the corners picked from its vertex points (Done with none picked bevels
// every sharp corner).
var factory = vyn.command.createFactory("chamfer");
factory.setInput(0, gd.getSelectedObjects());
factory.setInput(3, 1.0);
factory.setInput(4, 1.0);
vyn.ui.bindUIToInput("DistA", "value", factory.getInput(3));
vyn.ui.bindUIToInput("DistB", "value", factory.getInput(4));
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
