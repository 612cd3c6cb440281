// Surfaces of revolution and the circular arcs they are built from (polynomial approximations).
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// The foot of point on the line through a and b; fails when a and b coincide.
int16_t G_prjpab(const gw_point& point, const gw_point& a, const gw_point& b, gw_point* foot);

// A polynomial approximation of the arc centre + r (cos θ x + sin θ y) for θ from startAngle to endAngle
// (radians): of the degree (2 or 3) with lastSpan + 1 spans (more when a span would exceed a quarter
// turn), through the arc's points and tangents at the
// span ends and exactly through start and end (which the caller gives); cubic spans join with C1
// continuity, Hermite pieces of about 1e-7 r deviation at 24 degrees a span. Parameter: the angle.
int16_t N_appcu2(const gw_point& centre, const gw_point& x, const gw_point& y, double r, double startAngle,
                 double endAngle, const gw_point& start, const gw_point& end, int16_t degree,
                 int32_t lastSpan, gw_curve*& arc, gw_Bracket& bracket);

// Revolves a polynomial profile about the axis through axisPoint along axisDirection by angleDegrees in
// (0, 360] with the given number of spans along the arc. The surface has the profile along u and the arc
// along v (parameter: the angle in radians); a profile control point on the axis gives a pole. Fails (error
// 14, status 1) for a rational profile, an angle out of range or a profile lying wholly on the axis.
int16_t N_APPREV2(const gw_curve& profile, const gw_point& axisPoint, const gw_point& axisDirection,
                  double angleDegrees, int32_t spans, gw_surface*& surface, gw_Bracket& bracket);
