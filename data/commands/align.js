// Align: each selected object moves on its own until the top, bottom or centre (or the left, right or
// centre) of its box reaches the line through a picked point; the page's mode chooses which.
var factory = vyn.command.createFactory("align");
factory.setInput(0, gd.getSelectedObjects());
vyn.ui.bindUIToInput("AlignMode", "value", factory.getInput(2));
var point = vyn.ui.createPointPicker();
point.bindResultFrame(factory.getInput(1));
if (point.waitForEvent() && point.event == "finished")
    factory.commit();
else
    factory.cancel();
