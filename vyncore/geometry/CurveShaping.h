// The shape-change solve: moves the curve point at a parameter onto a target by changing control points,
// each by its weight in that point (the least change that puts the point there). Control points may be
// tied in groups that move together (the wrapped copies of a periodic curve).
#pragma once

#include <vector>

#include "geometry/BasePoint3D.h"

class IwBSplineCurve;

// Null groups: every control point moves on its own. False (the curve unchanged) when no given control
// point has any weight at the parameter.
bool ShapeCurveToPoint(IwBSplineCurve* curve, double t, const Point3d& target,
                       const std::vector<std::vector<long>>* groups = nullptr);
