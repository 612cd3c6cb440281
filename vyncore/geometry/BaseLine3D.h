// A line segment from start to end; its operations treat it as the infinite line through both points.
#pragma once

#include "geometry/BasePoint3D.h"

template <class T> struct BaseLine3D {
    BasePoint3D<T> start, end;

    constexpr BaseLine3D() = default;
    constexpr BaseLine3D(const BasePoint3D<T>& s, const BasePoint3D<T>& e) : start(s), end(e) {}

    constexpr BasePoint3D<T> Direction() const { return end - start; }

    // Start for t exactly 0, end for t exactly 1 (bit for bit), else start + t (end - start).
    constexpr BasePoint3D<T> PointAt(T t) const {
        if (t == 0)
            return start;
        if (t == 1)
            return end;
        return start + (end - start) * t;
    }

    // The projection of p onto the line (t not clamped); false for a degenerate line.
    bool ClosestPoint(const BasePoint3D<T>& p, BasePoint3D<T>* q) const {
        BasePoint3D<T> v = end - start;
        T len = v.Dot(v);
        if (len < kZeroLengthSquared)
            return false;
        T t = v.Dot(p - start) / len;
        if (q)
            *q = start + v * t;
        return true;
    }

    // Squared distance from p to the line; 0 for a degenerate line.
    T DistanceSquaredTo(const BasePoint3D<T>& p) const {
        BasePoint3D<T> q;
        if (!ClosestPoint(p, &q))
            return 0;
        return PointDistanceSquared(p, q);
    }

    // Parameters of the closest points of the two infinite lines; false when a c - b^2 < 1e-12.
    bool ClosestParameters(const BaseLine3D& other, T* t, T* s = nullptr) const {
        BasePoint3D<T> u = Direction(), v = other.Direction(), w = start - other.start;
        T a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
        T den = a * c - b * b;
        if (den < kParallelDeterminant)
            return false;
        if (t)
            *t = (b * e - c * d) / den;
        if (s)
            *s = (a * e - b * d) / den;
        return true;
    }

    // The lines meet within the tolerance: the point on this line, and both parameters.
    bool Intersect(const BaseLine3D& other, T tolerance, BasePoint3D<T>* point, T* t = nullptr,
                   T* s = nullptr) const {
        T tt = 0, ss = 0;
        if (!ClosestParameters(other, &tt, &ss))
            return false;
        BasePoint3D<T> p = PointAt(tt), q = other.PointAt(ss);
        if (PointDistanceSquared(p, q) > tolerance * tolerance)
            return false;
        if (point)
            *point = p;
        if (t)
            *t = tt;
        if (s)
            *s = ss;
        return true;
    }
};

using Line3d = BaseLine3D<double>;
