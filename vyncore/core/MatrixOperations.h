// Small matrix and vector helpers over the geometry value types.
#pragma once

#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

// b - a, component-wise.
inline Point3d VectorDifference(const Point3d& a, const Point3d& b) {
    return b - a;
}
inline Point3d VectorNegate(const Point3d& v) {
    return -v;
}
// The Euclidean distance of the (x, y) parts.
double PointDistance2D(const Point3d& p, const Point3d& q);

// The mirror through the plane with the given point and normal: points on the plane stay, the normal
// direction is reversed. Built as world-to-frame, then scale(1, 1, -1), then frame-to-world (row vectors:
// the left matrix applies first).
Matrix4d MakeMirrorMatrix(const Point3d& pointOnPlane, const Point3d& normal);
