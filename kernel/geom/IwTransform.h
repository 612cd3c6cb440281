// A 4 × 4 transform in column-vector convention: p' = M · (x, y, z, 1), translation in column 3.
#pragma once

#include "kernel/geom/IwVector.h"

#include <array>

class IwTransform {
public:
    // Identity.
    IwTransform();
    // From 16 values row by row (m[row][col]).
    explicit IwTransform(const std::array<double, 16>& rowMajor);

    double& operator()(int row, int col) { return m_m[row][col]; }
    double operator()(int row, int col) const { return m_m[row][col]; }

    static IwTransform Translation(const IwVector3d& t);
    static IwTransform Scaling(double s, const IwPoint3d& centre = {});
    // Rotation by angle (radians) about the axis through point.
    static IwTransform Rotation(const IwPoint3d& point, const IwVector3d& axis, double angle);

    IwTransform operator*(const IwTransform& o) const;
    // Point (w = 1), divided by the resulting w when the matrix is projective.
    IwPoint3d TransformPoint(const IwPoint3d& p) const;
    // Vector (w = 0).
    IwVector3d TransformVector(const IwVector3d& v) const;
    // Homogeneous point (x·w, y·w, z·w, w) in place.
    void TransformHomogeneous(double p[4]) const;

    // True when the bottom row is not (0, 0, 0, 1).
    bool IsProjective() const;
    // True for a rotation, reflection, uniform scale and translation (angles are kept); scale gets the
    // factor.
    bool IsSimilarity(double* scale = nullptr) const;
    double Determinant3() const;

private:
    double m_m[4][4];
};
