// Arc through three points: start, end and a point on the arc (the page's style can change the order).
var factory = vyn.command.createFactory("arc3pt");
vyn.ui.bindUIToInput("Style", "value", factory.getInput(3));
var inputs = [0, 1, 2];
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
