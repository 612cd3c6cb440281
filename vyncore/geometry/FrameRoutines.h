// Frame and vector routines without state that the transform, array, arc and sweep code share: the angle
// of a 2D vector, the matrix that carries one frame onto another and the rotation about an axis.
#pragma once

#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

// x² + y² below 1e-24.
bool IsZeroVector2d(double x, double y);
// The angle from +X, counter-clockwise, in [0, 2π).
double AngleOfVector2d(double x, double y);
// Maps frame a onto frame b: world to a's local coordinates, then those placed in b.
Matrix4d PlaneToPlaneMatrix(const ParamPlane& a, const ParamPlane& b);
// Counter-clockwise seen from the tip of the axis; the identity for a zero axis. Radians.
Matrix4d RotationMatrixAboutAxis(const Point3d& centre, const Point3d& axis, double angle);
void TransposeMatrix(Matrix4d& matrix);
// The angle from a to b about the frame's z axis, both projected into its plane, in [0, 2π); false when
// both projections lie at the origin or b's projection does.
bool AngleBetweenPointsInFrame(const ParamPlane& frame, const Point3d& a, const Point3d& b, double& angle);
