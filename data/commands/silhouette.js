// Silhouette: the outlines of the selected surfaces and solids as seen in the viewport clicked in;
// "Include edges" on the page adds the edges on the outline.
var factory = vyn.command.createFactory("silhouette");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("IncludeEdges", "checked", factory.getInput(4));
var picker = vyn.ui.createPointPicker();
var done = picker.waitForEvent() && picker.event == "finished";
if (done) {
    var viewport = picker.pt.viewport;
    var camera = viewport.cameraPt;
    factory.setInput(1, camera);
    factory.setInput(2, vyn.vectorMath.makeVector(camera, viewport.targetPt));
    factory.setInput(3, viewport.projection == "perspective");
    factory.update();
    factory.commit();
} else {
    factory.cancel();
}
