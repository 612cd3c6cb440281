// Blend: between the two selected edges a surface that meets their faces smoothly, or between two curves a
// curve joining their picked (else nearest) ends; "Continuity" and "Bulge" on the page.
var objects = gd.getSelectedObjects();
objects.sortBySelectionOrder();
var factory = vyn.command.createFactory("blend");
factory.setInput(0, objects);
vyn.ui.bindUIToInput("Continuity", "value", factory.getInput(2));
vyn.ui.bindUIToInput("Bulge", "value", factory.getInput(3));
factory.update();
factory.commit();
