// Boolean merge: the selected bodies split where they meet, every piece kept.
var factory = vyn.command.createFactory("booleanmerge");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
