// A 4x4 transform in row-vector convention: a point is the row (x, y, z, 1) times the matrix, the
// translation stands in elements 12 to 14, and a product applies its left matrix first.
#pragma once

#include <cstddef>

#include "geometry/BasePoint3D.h"
#include "geometry/PlaneEquation.h"

// Holds sixteen elements row by row, identity by default, and builds, chains and applies
// transforms with them. Composite transforms go through Multiply, whose left factor acts first, so
// steps are written in the order they happen. A point goes through TransformPoint for x, y, z and
// TransformW for w; TransformPoint4 joins the two, and TransformPointsProjective and IsFlattening
// then divide by w. TransformPoint alone is therefore enough only while the fourth column is (0,
// 0, 0, 1).
template <class T> struct BaseMatrix {
    T m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr BaseMatrix() = default;
    constexpr BaseMatrix(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12,
                         T m13, T m14, T m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

    constexpr T& operator[](std::size_t i) { return m[i]; }
    constexpr const T& operator[](std::size_t i) const { return m[i]; }
    // Exact, element by element: matrices that differ by rounding compare unequal, and so does a
    // matrix holding a NaN with itself.
    constexpr bool operator==(const BaseMatrix& o) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }

    static constexpr BaseMatrix Identity() { return BaseMatrix(); }
    static constexpr BaseMatrix Scale(T sx, T sy, T sz) {
        BaseMatrix r;
        r.m[0] = sx;
        r.m[5] = sy;
        r.m[10] = sz;
        r.m[15] = 1;
        return r;
    }
    static constexpr BaseMatrix UniformScale(T s) { return Scale(s, s, s); }
    static constexpr BaseMatrix Translation(const BasePoint3D<T>& p) {
        BaseMatrix r;
        r.m[12] = p.x;
        r.m[13] = p.y;
        r.m[14] = p.z;
        return r;
    }
    static constexpr BaseMatrix TranslationBetween(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
        return Translation(b - a);
    }
    // Moves c to the origin, scales there and moves back, so c stays fixed. With c = (10, 0, 0)
    // and sx = 2, element 12 becomes -10 * 2 + 10 = -10, and x = 10 maps to 20 - 10 = 10.
    static constexpr BaseMatrix ScaleAboutPoint(const BasePoint3D<T>& c, T sx, T sy, T sz) {
        BaseMatrix r;
        Multiply(Translation(-c), Scale(sx, sy, sz), r);
        BaseMatrix out;
        Multiply(r, Translation(c), out);
        return out;
    }
    static constexpr BaseMatrix UniformScaleAboutPoint(const BasePoint3D<T>& c, T s) {
        return ScaleAboutPoint(c, s, s, s);
    }

    // out = a x b; out may be a or b.
    static constexpr void Multiply(const BaseMatrix& a, const BaseMatrix& b, BaseMatrix& out) {
        // The product is gathered in a local because out may be a or b; writing straight into out
        // would overwrite elements that later sums still read.
        BaseMatrix r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                T sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.m[4 * i + k] * b.m[4 * k + j];
                r.m[4 * i + j] = sum;
            }
        out = r;
    }
    // The other matrix goes on the right, so it acts after the transform already held.
    constexpr BaseMatrix operator*=(const BaseMatrix& other) {
        BaseMatrix r;
        Multiply(*this, other, r);
        *this = r;
        return *this;
    }

    // The affine part: no division by w.
    constexpr BasePoint3D<T> TransformPoint(const BasePoint3D<T>& p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    // The product with the fourth column; it is 1 for each point when that column is (0, 0, 0, 1).
    constexpr T TransformW(const BasePoint3D<T>& p) const {
        return p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    }

    // Cofactor expansion along the first row, with alternating signs. For an affine matrix a
    // negative value means that handedness flips: Scale(-1, 1, 1) gives -1.
    constexpr T Determinant() const {
        auto det3 = [](T a, T b, T c, T d, T e, T f, T g, T h, T i) {
            return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        };
        const T* a = m;
        return a[0] * det3(a[5], a[6], a[7], a[9], a[10], a[11], a[13], a[14], a[15]) -
               a[1] * det3(a[4], a[6], a[7], a[8], a[10], a[11], a[12], a[14], a[15]) +
               a[2] * det3(a[4], a[5], a[7], a[8], a[9], a[11], a[12], a[13], a[15]) -
               a[3] * det3(a[4], a[5], a[6], a[8], a[9], a[10], a[12], a[13], a[14]);
    }

    // True when the transform collapses space (a point, a line or a plane).
    bool IsFlattening() const;
};

using Matrix4d = BaseMatrix<double>;

// The homogeneous result (x', y', z', w').
struct Point4d {
    double x, y, z, w;
};
inline Point4d TransformPoint4(const Matrix4d& matrix, const Point3d& p) {
    Point3d q = matrix.TransformPoint(p);
    return {q.x, q.y, q.z, matrix.TransformW(p)};
}
// Each point divided by its w' (no test of w').
inline void TransformPointsProjective(const Matrix4d& matrix, const Point3d* points, std::size_t count,
                                      Point3d* out) {
    for (std::size_t i = 0; i < count; ++i) {
        // The point is fully computed before out[i] is written, so out may be the same array as
        // points. A w' of 0 gives infinities or NaNs, not an error.
        Point4d q = TransformPoint4(matrix, points[i]);
        double r = 1.0 / q.w;
        out[i] = {q.x * r, q.y * r, q.z * r};
    }
}

// Maps the origin and the three unit axis points and asks whether the four images still span a
// volume. The limits are absolute, so a uniform scale of 1e-13 also counts as flattening.
template <class T> bool BaseMatrix<T>::IsFlattening() const {
    auto map = [&](const Point3d& p) {
        Point4d q = TransformPoint4(*this, p);
        return Point3d(q.x / q.w, q.y / q.w, q.z / q.w);
    };
    Point3d o = map({0, 0, 0}), x = map({1, 0, 0}), y = map({0, 1, 0}), z = map({0, 0, 1});
    const double tiny = 1e-12;
    // The pair x, z is left out here; if those two coincide, z lies in the plane through o, x and
    // y, and the plane test at the end catches it.
    if (PointDistance(x, o) < tiny || PointDistance(y, o) < tiny || PointDistance(z, o) < tiny ||
        PointDistance(x, y) < tiny || PointDistance(y, z) < tiny)
        return true;
    Point3d a = x - o, b = y - o;
    // With unit vectors the cross product's length is the sine of the angle between them, so the
    // zero test detects collinear images whatever the scale.
    a.Normalize();
    b.Normalize();
    Point3d n = CrossProduct(a, b);
    if (IsZeroVector(n))
        return true;
    double dist = PlaneEquation(o, n).Evaluate(z);
    return (dist < 0 ? -dist : dist) < tiny;
}
