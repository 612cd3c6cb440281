// Trim: the selected objects cut each other into fragments. Each point picked on a fragment chooses it;
// Done removes the chosen fragments (Done with none chosen splits everything into its fragments).
var selected = gd.getSelectedObjects();
var factory = vyn.command.createFactory("trim");
factory.setInput(0, selected);
factory.setInput(1, selected);
vyn.ui.bindUIToInput("ExtendLines", "checked", factory.getInput(4));
vyn.ui.bindUIToInput("UseProjIntersections", "checked", factory.getInput(5));
if (!factory.generateFragments()) {
    factory.cancel();
} else {
    var fragments = gd.createObjectList();
    var cancelled = false;
    for (;;) {
        var picker = vyn.ui.createPointPicker();
        if (!picker.waitForEvent()) {
            cancelled = true;
            break;
        }
        if (picker.event != "finished")
            break; // "done"
        // The fragment under the pick is the object its snap lies on.
        var pt = picker.pt;
        for (var i = 0; i < pt.numOsnaps; ++i) {
            var on = pt.osnap(i).object;
            if (on) {
                fragments.addObject(on);
                break;
            }
        }
    }
    if (cancelled) {
        factory.cancel();
    } else {
        factory.setInput(2, fragments);
        factory.finishedPickingFragments();
        factory.update();
        factory.commit();
    }
}
