// Planar surface: the selected closed planar curves are filled, and the planar openings of the selected
// surfaces are capped.
var factory = vyn.command.createFactory("planarsrf");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
