// Extend: two selected open curves are lengthened until they meet; otherwise the curve selected last is
// lengthened to the nearest of the other selected objects.
var selected = gd.getSelectedObjects();
selected.sortBySelectionOrder();
var curves = gd.createObjectList();
var boundaries = gd.createObjectList();
var twoOpen = selected.length == 2 && selected.item(0).Type == 2 && selected.item(1).Type == 2 &&
              !selected.item(0).isClosed && !selected.item(1).isClosed;
for (var i = 0; i < selected.length; ++i)
    (twoOpen || i == selected.length - 1 ? curves : boundaries).addObject(selected.item(i));
var factory = vyn.command.createFactory("extend");
factory.setInput(0, curves);
factory.setInput(1, boundaries);
factory.update();
factory.commit();
