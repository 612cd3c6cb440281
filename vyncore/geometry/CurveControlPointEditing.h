// Curve edits through control points (grips) and the lengthening of open curves with lines. Every
// operation returns a new curve with the source's properties, or null; the source never changes.
#pragma once

#include <vector>

#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"

class Curve;

// The curve rebuilt with new grip positions (one per grip of GetControlPoints); null when the count differs.
Curve* CreateCurveWithControlPointList(const Curve* curve, const std::vector<Point3d>& grips);
// The selected grips transformed; null when no grip or every grip is selected.
Curve* TransformSelectedControlPoints(const Curve* curve, const Matrix4d& matrix);
// The curve without one grip; null when it cannot be removed (a curve keeps at least 2 grips).
Curve* DeleteCurveControlPoint(const Curve* curve, int grip);
// Lines of the given length added at the chosen ends of an open curve, outside its domain.
Curve* ExtendCurveEndsWithLines(const Curve* curve, bool atStart, bool atEnd, double length);
