// Flip: the selected curves run the other way and the selected open surfaces and polysurfaces turn their
// normals round; closed solids stay as they are.
var factory = vyn.command.createFactory("flip");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
