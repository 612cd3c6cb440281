// The plane a x + b y + c z + d = 0.
#pragma once

#include "geometry/BaseLine3D.h"
#include "geometry/BasePoint3D.h"

struct PlaneEquation {
    double a = 0, b = 0, c = 0, d = 0;

    PlaneEquation() = default;
    // (a, b, c) is the normal as given (not normalised), d = -(normal . point).
    PlaneEquation(const Point3d& point, const Point3d& normal)
        : a(normal.x), b(normal.y), c(normal.z), d(-normal.Dot(point)) {}

    Point3d Normal() const { return {a, b, c}; }
    double Evaluate(const Point3d& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // p - (n.p + d) n.
    Point3d ProjectPoint(const Point3d& p) const { return p - Normal() * Evaluate(p); }

    // The parameter where the infinite line meets the plane; false when |n.u| < 1e-6.
    bool IntersectSegment(const Line3d& line, double* t) const {
        Point3d u = line.end - line.start;
        double nu = Normal().Dot(u);
        if ((nu < 0 ? -nu : nu) < 1e-6)
            return false;
        if (t)
            *t = -(Normal().Dot(line.start) + d) / nu;
        return true;
    }

    // For a normal exactly along an axis, puts that coordinate of the point on the plane.
    void SnapToAxisPlane(Point3d& p) const {
        if (b == 0 && c == 0 && (a == 1 || a == -1))
            p.x = -d / a;
        else if (a == 0 && c == 0 && (b == 1 || b == -1))
            p.y = -d / b;
        else if (a == 0 && b == 0 && (c == 1 || c == -1))
            p.z = -d / c;
    }

    bool IntersectLinePoint(const Line3d& line, Point3d* point) const {
        double t = 0;
        if (!IntersectSegment(line, &t))
            return false;
        Point3d p = line.PointAt(t);
        SnapToAxisPlane(p);
        if (point)
            *point = p;
        return true;
    }
};

inline double EvaluatePlaneEquation(const PlaneEquation& plane, const Point3d& p) {
    return plane.Evaluate(p);
}
