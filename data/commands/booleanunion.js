// Boolean union: the selected solids and surfaces joined into one.
var factory = vyn.command.createFactory("booleanunion");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
