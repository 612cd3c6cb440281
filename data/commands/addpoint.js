// Add point: a pick on the control polygon of a curve showing its points adds a control point there (the
// polygon's "Mid" and "On" snaps); a pick snapped onto any free curve adds a knot. "Is corner" on the
// page splits the curve at the new point instead.
var factory = vyn.command.createFactory("addpoint");
vyn.ui.bindUIToInput("AddPointCorner", "checked", factory.getInput(0));
var picker = vyn.ui.createPointPicker();
picker.enableOnObjectSnap = true;
factory.setSnapFunc(picker);
if (picker.waitForEvent() && picker.event == "finished") {
    factory.update();
    factory.commit();
} else {
    factory.cancel();
}
