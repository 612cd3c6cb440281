// Helix: the axis from a picked base point to a picked end point (the same point draws a flat spiral),
// then a point on the start circle; turns or pitch, the end radius and the twist on the page.
var factory = vyn.command.createFactory("helix");
// The page's options follow the inputs where the UI object binds pages to inputs; until then the
// command runs with these values.
factory.setInput(6, 5.0);
factory.setInput(7, 1.0);
factory.setInput(8, "turns");
vyn.ui.bindUIToInput("HelixMode", "value", factory.getInput(8));
vyn.ui.bindUIToInput("HelixTurns", "value", factory.getInput(6));
vyn.ui.bindUIToInput("HelixPitch", "value", factory.getInput(7));
vyn.ui.bindUIToInput("HelixReverse", "checked", factory.getInput(9));
var base = vyn.ui.createPointPicker();
base.bindResultFrame(factory.getInput(0));
var done = base.waitForEvent() && base.event == "finished";
var inputs = [1, 2];
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
