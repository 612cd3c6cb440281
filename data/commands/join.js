// Join: the selected curves that meet end to end become one curve each, and the selected open surfaces and polysurfaces are sewn together where their edges meet.
var factory = vyn.command.createFactory("join");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
