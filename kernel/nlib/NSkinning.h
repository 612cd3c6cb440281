// Compatibility of curves and surfaces (common degree and knots) and skinning of compatible section
// curves into a surface. Status 1 is failure.
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// True when curves[0 .. last] share degree, knot count and knots (within 1e-12 of the domain length).
bool U_arecco(gw_curve* const* curves, int32_t last);

// Makes curves[0 .. last] compatible: every curve is raised to the highest degree, mapped linearly onto the
// first curve's domain, and gets the union of all knots (knots within 1e-10 of the domain length count as
// one). The shapes do not change. tolerance is the geometric tolerance (used by N_tooatc).
int16_t N_tooacc(gw_curve** curves, int32_t last, double tolerance, gw_Bracket& bracket);
// As N_tooacc, after first removing from every curve the interior knots whose removal moves it by at most
// tolerance, so that the common knot vector stays short. method, continuity and flag are not used.
int16_t N_tooatc(gw_curve** curves, int32_t last, double tolerance, int16_t method, int16_t continuity,
                 int16_t flag, gw_Bracket& bracket);

// Makes surfaces[0 .. last] compatible in u (code 1), v (2) or both (3): degrees raised, domains mapped onto
// the first surface's, knots united.
int16_t N_toosco(gw_surface** surfaces, int32_t last, int16_t code, gw_Bracket& bracket);

// Parameters for sections[0 .. lastSection], each of (lastPoint + 1) control points stored one section after
// the other: the parameters of the kind (NFitting.h) across the sections, averaged over the control-point
// indices whose points do not all coincide.
int16_t N_fitspr(const gw_point* points, int32_t lastSection, int32_t lastPoint, int16_t dimFlag,
                 int16_t kind, int16_t flag, double* params);

// Skins compatible curves[0 .. last] at params with the degree over knots (last + degree + 2 values):
// direction 1 puts the sections along v at the u values (skinning in u), 2 along u at the v values. The
// surface contains every section curve. curve and surface flags are not used.
int16_t N_ascgsu(gw_curve* const* curves, int32_t last, int16_t flag1, int16_t flag2, int16_t degree,
                 int16_t direction, const double* params, const gw_knots& knots, gw_surface*& surface,
                 gw_Bracket& bracket);

// Combines two points: out = a·wa + b·wb on the three coordinates.
void A_circpt(const double* a, double wa, const double* b, double wb, double* out);

// The Gordon surface of two skins s1, s2 and their tensor-product interpolant s3 over the same parameters:
// the three are made compatible and the result's control points are s1 + s2 - s3. Rational inputs fail.
int16_t N_gordon(gw_surface* s1, gw_surface* s2, gw_surface* s3, gw_surface*& result, gw_Bracket& bracket);

// Skins a closed ring of compatible curves[0 .. last] (curves[last] repeats curves[0] and is not read) by
// periodic interpolation at params (params[last] - params[0] is the period), direction as N_ascgsu. The
// surface contains every section and is smooth across its seam; it is clamped to the parameter span.
int16_t N_ascgpu(gw_curve* const* curves, int32_t last, int16_t degree, int16_t direction,
                 const double* params, gw_surface*& surface, gw_Bracket& bracket);
