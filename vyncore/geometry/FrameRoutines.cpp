/*
 * Builds frame changes and rotations as products of row-vector matrices, in which the first factor
 * acts first. The 2D angle routine serves the 3D one, which projects its points into the frame's
 * plane and passes on two coordinates.
 */
#include "geometry/FrameRoutines.h"

#include <cmath>
#include <numbers>
#include <utility>

bool IsZeroVector2d(double x, double y) {
    return x * x + y * y < kZeroLengthSquared;
}

double AngleOfVector2d(double x, double y) {
    const double length = std::sqrt(x * x + y * y);
    // Written as a negation so that a NaN length also gives 0.
    if (!(length > 0))
        return 0;
    double c = x / length;
    // Rounding can carry the quotient just past 1, where acos gives NaN.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    const double angle = std::acos(c);
    // acos covers only [0, π]: (0, -1) gives π/2, turned into 3π/2 here.
    return y < 0 ? 2 * std::numbers::pi - angle : angle;
}

Matrix4d PlaneToPlaneMatrix(const ParamPlane& a, const ParamPlane& b) {
    Matrix4d out;
    Matrix4d::Multiply(a.GetInverse().ToMatrix(), b.ToMatrix(), out);
    return out;
}

Matrix4d RotationMatrixAboutAxis(const Point3d& centre, const Point3d& axis, double angle) {
    if (IsZeroVector(axis))
        return Matrix4d::Identity();
    Point3d unit = axis;
    unit.Normalize();
    ParamPlane frame;
    frame.SetOriginAndNormal(centre, unit);
    const double c = std::cos(angle), s = std::sin(angle);
    // Row-vector form of x' = x cos a - y sin a, y' = x sin a + y cos a.
    const Matrix4d turn(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4d step;
    Matrix4d::Multiply(frame.GetInverse().ToMatrix(), turn, step);
    Matrix4d out;
    Matrix4d::Multiply(step, frame.ToMatrix(), out);
    return out;
}

void TransposeMatrix(Matrix4d& matrix) {
    // Starting at i + 1 swaps each pair once; a second swap would undo it.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(matrix.m[4 * i + j], matrix.m[4 * j + i]);
}

bool AngleBetweenPointsInFrame(const ParamPlane& frame, const Point3d& a, const Point3d& b, double& angle) {
    const Point3d pa = frame.ProjectPoint(a);
    const Point3d pb = frame.ProjectPoint(b);
    if (PointDistanceSquared(pa, frame.origin) <= kZeroLengthSquared &&
        PointDistanceSquared(pb, frame.origin) <= kZeroLengthSquared)
        return false;
    Point3d x = pa - frame.origin;
    x.Normalize();
    // z × x completes a right-handed frame, so angles grow counter-clockwise about z.
    Point3d y = CrossProduct(frame.zAxis, x);
    y.Normalize();
    const Point3d d = pb - frame.origin;
    const double u = d.Dot(x), v = d.Dot(y);
    if (IsZeroVector2d(u, v))
        return false;
    angle = AngleOfVector2d(u, v);
    return true;
}
