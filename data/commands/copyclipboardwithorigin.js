// Copy to the clipboard with an origin: the selected objects and a picked base point, which a paste puts
// at the point picked then.
var objects = gd.getSelectedObjects();
var base = vyn.ui.createPointPicker();
if (base.waitForEvent() && base.event == "finished")
    gd.copyToClipboardCommand(objects, base.pt);
