// The point fitting that the curve factories and the compatible refitting of curve sets build on: point
// parameters, fits through sample points with corners and end tangents, closed curves on a control polygon
// and the periodic wrap of a curve's control points. Results are new kernel curves in the calling thread's
// kernel context, owned by the caller; null on failure.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/BasePoint3D.h"

class IwBSplineCurve;

// Parameters of the points from 0 to 1: mode 0 uniform, 1 chord length, 2 centripetal. False on failure
// (fewer than 2 points, all points coincident).
bool ChordParameters(const Point3d* points, std::size_t count, int mode, std::vector<double>& parameters);
// A curve of the degree through the points, at the given parameters (or those of the mode). corners, one
// flag per point, lets the curve kink at interior points; periodic fits a list that repeats its first point
// at its end smoothly across the seam; endTangents (start, end) are imposed on an open fit.
IwBSplineCurve* FitCurveToPoints(const Point3d* points, const unsigned char* corners,
                                 const double* parameters, int count, int degree, bool periodic, int mode,
                                 const Point3d* endTangents);
// The closed smooth curve whose control polygon is the points followed by the first degree points again,
// on uniform knots, clamped over its periodic domain; null for fewer than 3 points.
IwBSplineCurve* ClosedCurveFromControlPoints(const Point3d* points, int count, int degree);
// The last degree control points made equal to the first ones (the first to the last with fromEnd) and the
// knot spacings repeated cyclically at both ends.
void MakeCurvePeriodic(IwBSplineCurve* curve, bool fromEnd);
