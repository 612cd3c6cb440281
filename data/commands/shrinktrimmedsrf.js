// Shrink trimmed surface: the surfaces under the selected trimmed faces are cut down to their trims.
var factory = vyn.command.createFactory("shrinktrimmedsrf");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
