// Conic: start, end, apex, then a point it passes through (or the page's rho).
var factory = vyn.command.createFactory("conic");
vyn.ui.bindUIToInput("Rho", "value", factory.getInput(4));
var inputs = [0, 1, 2, 3];
var done = true;
for (var i = 0; done && i < inputs.length; ++i) {
    var picker = vyn.ui.createPointPicker();
    picker.bindResultPt(factory.getInput(inputs[i]));
    done = picker.waitForEvent() && picker.event == "finished";
}
if (done)
    factory.commit();
else
    factory.cancel();
