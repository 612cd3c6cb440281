// In-place edits of curve and surface records: unclamping, clamping to a domain and shaping a curve
// through a point. Status 1 is failure.
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// Unclamps a curve clamped at both ends: the end knots take the spacing of the knots at the other end
// (the periodic spacing) and the control points change so that the curve over its domain stays the same.
// An end that is not clamped, or a curve of degree 1, is left as it is.
int16_t N_curunc(gw_curve& curve);
// The same for a surface: code 1 the u direction, 2 v, 3 both.
int16_t N_surunc(gw_surface& surface, int16_t code);

// Clamps the curve to domain [domain[0], domain[1]] inside its own (knots of full multiplicity at both
// ends; the shape over the domain is kept). Arrays are replaced from the bracket when their sizes change.
int16_t N_igsccp(gw_curve& curve, const double domain[2], gw_Bracket& bracket);
int16_t N_igsscp(gw_surface& surface, const double uDomain[2], const double vDomain[2], gw_Bracket& bracket);

// Moves the curve's point at parameter *t by displacement, changing only the control points whose flag is
// non-zero (all when flags is null), by the least change of those points (weights kept). order must be 0
// (a point condition) and count 1. residual (may be null) receives the distance left between the moved
// point and its target, spare (may be null) 0; scratch is not used. Fails when no movable control point
// influences the point.
int16_t N_shacca(gw_curve& curve, const double* t, int16_t order, const int16_t* flags,
                 const gw_point* displacement, double* residual, double* spare, int16_t count,
                 double* scratch, gw_Bracket& bracket);

// Translates the control points by v, or scales them about centre by factor.
int16_t N_curtrn(gw_curve& curve, const gw_point& v);
int16_t N_cursca(gw_curve& curve, const gw_point& centre, double factor);
