// Curve array: the selected objects repeated along the curve selected last, the page's number of items
// spread evenly from the objects' place on the curve.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var objects = gd.createObjectList();
for (var i = 0; i + 1 < selected.length; ++i)
    objects.addObject(selected.item(i));
var factory = vyn.command.createFactory("arraycurve");
factory.setInput(0, objects);
if (selected.length > 1)
    factory.setInput(1, selected.item(selected.length - 1));
factory.setInput(2, "count");
factory.setInput(3, 5);
vyn.ui.bindUIToInput("NumItems", "value", factory.getInput(3));
factory.update();
factory.commit();
