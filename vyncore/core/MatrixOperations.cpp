/*
 * Computes a flat distance and a mirror matrix, the latter by reversing z in a frame that has the
 * plane's point as origin and its normal.
 */
#include "core/MatrixOperations.h"

#include <cmath>

double PointDistance2D(const Point3d& p, const Point3d& q) {
    return std::sqrt(PointDistanceSquared2D(p, q));
}

Matrix4d MakeMirrorMatrix(const Point3d& pointOnPlane, const Point3d& normal) {
    ParamPlane frame;
    frame.SetOriginAndNormal(pointOnPlane, normal);
    Matrix4d toFrame = frame.GetInverse().ToMatrix();
    Matrix4d result;
    Matrix4d::Multiply(toFrame, Matrix4d::Scale(1, 1, -1), result);
    Matrix4d::Multiply(result, frame.ToMatrix(), result);
    return result;
}
