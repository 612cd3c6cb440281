// A 3D point or free vector, and the free functions on points and vectors.
#pragma once

#include <cmath>

template <class T> struct BasePoint3D {
    T x = 0, y = 0, z = 0;

    constexpr BasePoint3D() = default;
    constexpr BasePoint3D(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr BasePoint3D operator+(const BasePoint3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr BasePoint3D operator-(const BasePoint3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr BasePoint3D operator-() const { return {-x, -y, -z}; }
    constexpr BasePoint3D operator*(T s) const { return {x * s, y * s, z * s}; }
    friend constexpr BasePoint3D operator*(T s, const BasePoint3D& p) { return p * s; }
    constexpr BasePoint3D& operator+=(const BasePoint3D& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr BasePoint3D& operator-=(const BasePoint3D& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr BasePoint3D& operator*=(T s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Multiplies by 1/s.
    constexpr BasePoint3D& operator/=(T s) {
        T r = T(1) / s;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }
    constexpr bool operator==(const BasePoint3D& o) const { return x == o.x && y == o.y && z == o.z; }

    constexpr T Dot(const BasePoint3D& o) const { return x * o.x + y * o.y + z * o.z; }
    T Length() const { return std::sqrt(Dot(*this)); }
    // Scales to unit length when the length is above 0; returns the length it had.
    T Normalize() {
        T len = Length();
        if (len > 0)
            *this /= len;
        return len;
    }
};

using Point3d = BasePoint3D<double>;

// Tolerances shared by the value types.
inline constexpr double kZeroLengthSquared = 1e-24;
inline constexpr double kParallelDeterminant = 1e-12;
inline constexpr double kCosOneDegree = 0.9998476951563913;

template <class T> constexpr T VectorLengthSquared(const BasePoint3D<T>& v) {
    return v.Dot(v);
}
template <class T> constexpr T PointDistanceSquared(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return VectorLengthSquared(a - b);
}
template <class T> T PointDistance(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return std::sqrt(PointDistanceSquared(a, b));
}
// Squared distance of the (x, y) parts.
template <class T> constexpr T PointDistanceSquared2D(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
template <class T> constexpr BasePoint3D<T> MidPoint(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}
// Midpoint of the (x, y) parts; z is 0.
template <class T> constexpr BasePoint3D<T> Midpoint2d(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
}
template <class T> constexpr BasePoint3D<T> CrossProduct(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class T> constexpr BasePoint3D<T> VectorSubtract(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return a - b;
}
template <class T> constexpr bool IsZeroVector(const BasePoint3D<T>& v) {
    return v.Dot(v) < kZeroLengthSquared;
}
// a + t (b - a), per coordinate.
template <class T>
constexpr BasePoint3D<T> InterpolatePoints(T t, const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}
// A unit vector perpendicular to v: v x Z, or (0, 1, 0) x v when v lies along Z.
template <class T> BasePoint3D<T> PerpendicularUnitVector(const BasePoint3D<T>& v) {
    BasePoint3D<T> p = CrossProduct(v, BasePoint3D<T>(0, 0, 1));
    if (IsZeroVector(p))
        p = CrossProduct(BasePoint3D<T>(0, 1, 0), v);
    p.Normalize();
    return p;
}
// Unit vectors within 1 degree of parallel (either direction).
template <class T> constexpr bool VectorsParallel(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    T d = a.Dot(b);
    return (d < 0 ? -d : d) > kCosOneDegree;
}
// Unit vectors within 1 degree of the same direction.
template <class T> constexpr bool VectorsCodirectional(const BasePoint3D<T>& a, const BasePoint3D<T>& b) {
    return a.Dot(b) > kCosOneDegree;
}
