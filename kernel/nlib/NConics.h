// Conic arcs as rational quadratic Bezier curves, and the recognition of such pieces as ellipses.
// Status 1 is failure.
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// The weight of the middle control point (the apex p0 + t0 = p2 - t2) of the conic from p0 to p2 with
// end tangents t0 and t2 that passes through point. A negative weight means the point lies on the
// complementary branch. Fails when the three control points are collinear, the point is off their plane or
// it lies outside the wedge of the tangents.
int16_t B_makcon(const gw_point& p0, const gw_point& t0, const gw_point& p2, const gw_point& t2,
                 const gw_point& point, gw_Bracket& bracket, double* weight);
// The conic arc itself: a rational quadratic curve with knots 0, 0, 0, 1, 1, 1 and weights 1, w, 1.
// Fails where B_makcon fails or the weight is not positive.
int16_t N_conarc(const gw_point& p0, const gw_point& t0, const gw_point& p2, const gw_point& t2,
                 const gw_point& point, gw_curve*& curve, gw_Bracket& bracket);

// Conic kinds of a rational quadratic piece.
enum NConic_Type { NCONIC_DEGENERATE = 0, NCONIC_ELLIPSE = 1, NCONIC_PARABOLA = 2, NCONIC_HYPERBOLA = 3 };

// The kind of a rational (or polynomial) quadratic piece of three control points; fails for other records.
int16_t N_contyp(const gw_curve& piece, int16_t* type);
// The centre, unit major and minor axes and their radii of an elliptic piece: axis1 points at the farthest
// point of the ellipse from the centre, axis2 is turned from it in the direction the piece runs.
int16_t N_congeo(const gw_curve& piece, gw_point* centre, gw_point* axis1, gw_point* axis2, double* radius1,
                 double* radius2);
