// Gem array: the gem (the objects selected up to and including its girdle circle) set one after another
// along the curves selected after it, on the surface selected with them, the page's spacing between
// neighbouring girdles.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var gem = gd.createObjectList();
var paths = gd.createObjectList();
var girdleSeen = false;
for (var i = 0; i < selected.length; ++i) {
    var object = selected.item(i);
    (girdleSeen ? paths : gem).addObject(object);
    if (!girdleSeen && object.Type == 2 && object.isClosed)
        girdleSeen = true;
}
var factory = vyn.command.createFactory("arraygem");
factory.setInput(0, gem);
factory.setInput(1, paths);
factory.setInput(2, 0.5);
vyn.ui.bindUIToInput("Spacing", "value", factory.getInput(2));
factory.update();
factory.commit();
