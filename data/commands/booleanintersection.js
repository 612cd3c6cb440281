// Boolean intersection: what the first selected object shares with the others.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var bases = gd.createObjectList();
var others = gd.createObjectList();
for (var i = 0; i < selected.length; ++i)
    (i == 0 ? bases : others).addObject(selected.item(i));
var factory = vyn.command.createFactory("booleanintersection");
factory.setInput(0, bases);
factory.setInput(1, others);
factory.update();
factory.commit();
