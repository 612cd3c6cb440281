// Network: a surface through the selected curves, sorted into two crossing directions by the factory (three
// or four curves bounding a region make a patch).
var curves = gd.getSelectedObjects();
curves.sortBySelectionOrder();
var factory = vyn.command.createFactory("network");
factory.setInput(0, curves);
factory.update();
factory.commit();
