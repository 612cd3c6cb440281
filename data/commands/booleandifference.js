// Boolean difference: the first selected object loses what the others cover.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var bases = gd.createObjectList();
var others = gd.createObjectList();
for (var i = 0; i < selected.length; ++i)
    (i == 0 ? bases : others).addObject(selected.item(i));
var factory = vyn.command.createFactory("booleandifference");
factory.setInput(0, bases);
factory.setInput(1, others);
factory.update();
factory.commit();
