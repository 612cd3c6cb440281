// Interpolation of points by B-spline curves and surfaces: parameters, knots and the fits.
//
// Parameter kinds: 1 uniform, 2 chord length, 3 centripetal (square root of the chord length). Computed
// parameters run from 0 to 1. Point grids hold (lastU + 1) points along u for each of (lastV + 1) rows,
// row by row. Status 1 is failure.
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// A knot array of count values (zeroed) in the bracket; null on failure.
gw_knots* S_getknt(int32_t count, gw_Bracket& bracket);

// Parameters of points[0 .. last] of the kind into params[0 .. last]. Fails for last < 1, an unknown kind or
// points that all coincide (any kind but uniform).
int16_t N_fitcpa(const gw_point* points, int32_t last, int16_t dimFlag, int16_t kind, double* params);

// Knots by averaging for interpolation of last + 1 points at degree: count last + degree + 2.
int16_t N_fitkni(const double* params, int32_t last, int16_t degree, gw_knots& knots);
// Knots for interpolation of points and first derivatives at every parameter (degree 2 or 3): count
// 2 (last + 1) + degree + 1.
int16_t N_fitkad(const double* params, int32_t last, int16_t degree, gw_knots& knots);

// Knots of the piecewise Hermite cubic for points and first derivatives at every parameter: each interior
// parameter doubled (C1 joins, every span fixed by its own end data); count 2 (last + 1) + 4.
int16_t N_fitkdh(const double* params, int32_t last, gw_knots& knots);

// The curve of the degree over the knots through points[i] at params[i]. curve receives a new record in
// the bracket.
int16_t N_fitciu(const gw_point* points, int32_t last, int16_t dimFlag, const double* params,
                 const gw_knots& knots, int16_t degree, gw_curve*& curve, gw_Bracket& bracket);
// The same through points with first derivatives (with respect to the parameter) at every parameter; the
// knots as N_fitkad makes them.
int16_t N_fitcfu(const gw_point* points, const gw_point* derivatives, int32_t last, int16_t dimFlag,
                 const double* params, const gw_knots& knots, int16_t degree, gw_curve*& curve,
                 gw_Bracket& bracket);
// Interpolation with end tangents: a non-null start or end direction (its length is ignored; a zero
// vector counts as none) fixes the end derivative to that direction scaled by the chord length of the
// points over the parameter span. Knots are averaged over the parameters with each constrained end
// doubled; when knotsOut is given it receives them (it must hold the count). shapeValue is not used.
int16_t N_fitcik(const gw_point* points, int32_t last, const double* params, const gw_point* startTangent,
                 const gw_point* endTangent, int16_t dimFlag, gw_knots* knotsOut, double shapeValue,
                 int16_t degree, gw_curve*& curve, gw_Bracket& bracket);

// Parameters of a grid in u and v, each averaged over the rows (columns) that are not degenerate.
int16_t N_fitspa(const gw_point* grid, int32_t lastU, int32_t lastV, int16_t dimFlag, int16_t kind,
                 double* uParams, double* vParams);
// The surface through the grid (point (i, j) at (uParams[i], vParams[j])).
int16_t N_fitsiu(const gw_point* grid, int32_t lastU, int32_t lastV, int16_t dimFlag, const double* uParams,
                 const double* vParams, const gw_knots& uKnots, const gw_knots& vKnots, int16_t udegree,
                 int16_t vdegree, gw_surface*& surface, gw_Bracket& bracket);

// Periodic interpolation of m = last values per column (rhs: m rows of cols values, row i taken at
// params[i]; params[last] - params[0] is the period). Knots: the parameters (odd degree) or their
// midpoints (even degree), repeated with the period. Gives the unclamped knots and control rows
// (row k = solution (k + offset) mod m) of a form whose domain covers [params[0], params[last]].
// degree must be below m. False when singular.
bool NPeriodicFit(const double* params, int32_t last, int degree, const std::vector<double>& rhs, int cols,
                  std::vector<double>& knots, std::vector<double>& rows);

// A closed curve through points[0 .. last] (points[last] repeats points[0]) at params: periodic
// interpolation, clamped to [params[0], params[last]] and smooth to degree - 1 across the seam.
int16_t N_fitcpu(const gw_point* points, int32_t last, const double* params, int16_t degree, gw_curve*& curve,
                 gw_Bracket& bracket);

// The surface through a grid (as N_fitsiu) where a closed direction interpolates periodically: its last
// column (row) repeats the first and is not read, and the surface is smooth across that seam. Open
// directions take averaged knots. Both directions end clamped to their parameter spans.
int16_t N_fitsic(const gw_point* grid, int32_t lastU, int32_t lastV, const double* uParams,
                 const double* vParams, int16_t udegree, int16_t vdegree, bool closedU, bool closedV,
                 gw_surface*& surface, gw_Bracket& bracket);

// One direction of a tensor fit: solves values (count rows of cols values at params) in that direction,
// open (averaged knots) or periodic (count - 1 distinct rows). Gives the knots and the control rows.
bool NFitDirection(const double* params, int count, int degree, bool closed,
                   const std::vector<double>& values, int cols, std::vector<double>& knots,
                   std::vector<double>& rows);
