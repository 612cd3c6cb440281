// Loft: a surface through the selected curves in the order they were picked; "Style", "Cap ends" (offered
// when the sections can be capped) and "Closed" on the page.
var sections = gd.getSelectedObjects();
sections.sortBySelectionOrder();
var factory = vyn.command.createFactory("loft");
factory.setInput(0, sections);
vyn.ui.bindUIToInput("Style", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Closed", "checked", factory.getInput(4));
if (factory.canHaveCaps)
    vyn.ui.bindUIToInput("CapEnds", "checked", factory.getInput(3));
factory.update();
factory.commit();
