// The quadrant points of circles, arcs and ellipses: where a segment is extreme along the axes of its frame.
#pragma once

#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

class CurveSegment;

// The quadrant points of a circle, arc or ellipse segment, in the order +x, +y, -x, -y of its frame (for
// circles the construction plane's x axis projected into the circle's plane); an arc keeps the ones on
// its side of the chord, away from its ends.
void CollectQuadrantPoints(const CurveSegment* segment, const ParamPlane& cplane, std::vector<Point3d>& out);
