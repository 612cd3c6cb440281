// Intersect: the curves and points where the selected objects meet, pair by pair; two planar curves drawn
// in different planes give the 3-D curve they both describe.
var factory = vyn.command.createFactory("intersect");
factory.setInput(0, gd.getSelectedObjects());
factory.update();
factory.commit();
