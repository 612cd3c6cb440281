// Exact rational B-spline forms of the faces of a B-rep, made in place, so that any affine map of the
// B-rep is a map of its control points.
#pragma once

class IwBrep;

// Gives every face on a cylinder, cone, sphere or torus its exact rational B-spline form over the face's
// domain (rational quadratic arcs of equal angle, at most 90 degrees each, across the turn; lines or arcs
// along the profile), and every circle or ellipse edge, with its trim curves, the parameter of its own
// rational form. Trim curves on the new surfaces are lines again. Planes, B-spline faces, lines and
// B-spline curves are left as they are (their parameters survive a map of their control points).
//
// True when the B-rep is then moved exactly by its control points (it may have been changed); false,
// with the B-rep as it was, when some face or edge has no such exact form here (a trim that is not a
// line on a curved face, arcs that do not share their breaks with the face's, other surface kinds).
bool MakeRationalFaceForms(IwBrep* brep);
