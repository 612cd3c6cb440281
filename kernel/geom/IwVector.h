// Points and vectors of the kernel, in 2D and 3D.
#pragma once

#include <cmath>

#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>
#include <gp_XYZ.hxx>

// Value type for 3D points and vectors alike, as IwPoint3d is an alias of it: three public doubles
// that start at zero, with arithmetic that returns new values. Length, distance and normalising go
// back to Dot, and the To and From functions are where a value passes between the kernel and
// OpenCASCADE's gp types. Since the alias adds no type of its own, the compiler won't catch a
// point passed where a direction is meant.
class IwVector3d {
public:
    double x = 0, y = 0, z = 0;

    constexpr IwVector3d() = default;
    constexpr IwVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    void Set(double ax, double ay, double az) { x = ax, y = ay, z = az; }
    IwVector3d operator+(const IwVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    IwVector3d operator-(const IwVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    IwVector3d operator-() const { return {-x, -y, -z}; }
    IwVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    IwVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    IwVector3d& operator+=(const IwVector3d& o) { return *this = *this + o; }
    IwVector3d& operator-=(const IwVector3d& o) { return *this = *this - o; }
    IwVector3d& operator*=(double s) { return *this = *this * s; }
    // Compares the components exactly, with no tolerance: 0.1 + 0.2 does not match 0.3, and a NaN
    // component makes a vector unequal even to itself.
    bool operator==(const IwVector3d& o) const = default;

    double Dot(const IwVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
    // sign.
    IwVector3d Cross(const IwVector3d& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double LengthSquared() const { return Dot(*this); }
    double Length() const { return std::sqrt(LengthSquared()); }
    double DistanceBetween(const IwVector3d& o) const { return (*this - o).Length(); }
    // Unit vector; a vector of zero length is returned unchanged.
    IwVector3d Unit() const {
        double l = Length();
        return l > 0 ? *this / l : *this;
    }
    bool Unitize() {
        double l = Length();
        // Written as a negation so that a NaN length is refused along with zero. The vector then
        // keeps its value, and the caller learns of it from the result, which Unit() does not
        // report.
        if (!(l > 0))
            return false;
        *this = *this / l;
        return true;
    }

    gp_Pnt ToPnt() const { return gp_Pnt(x, y, z); }
    gp_Vec ToVec() const { return gp_Vec(x, y, z); }
    gp_XYZ ToXYZ() const { return gp_XYZ(x, y, z); }
    static IwVector3d From(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }
    static IwVector3d From(const gp_Vec& v) { return {v.X(), v.Y(), v.Z()}; }
    static IwVector3d From(const gp_XYZ& v) { return {v.X(), v.Y(), v.Z()}; }
};

inline IwVector3d operator*(double s, const IwVector3d& v) {
    return v * s;
}

using IwPoint3d = IwVector3d;

// The 2D counterpart, also used for points as IwPoint2d. It has no compound assignment and no
// normalising.
class IwVector2d {
public:
    double x = 0, y = 0;

    constexpr IwVector2d() = default;
    constexpr IwVector2d(double ax, double ay) : x(ax), y(ay) {}

    void Set(double ax, double ay) { x = ax, y = ay; }
    IwVector2d operator+(const IwVector2d& o) const { return {x + o.x, y + o.y}; }
    IwVector2d operator-(const IwVector2d& o) const { return {x - o.x, y - o.y}; }
    IwVector2d operator-() const { return {-x, -y}; }
    IwVector2d operator*(double s) const { return {x * s, y * s}; }
    IwVector2d operator/(double s) const { return {x / s, y / s}; }
    bool operator==(const IwVector2d& o) const = default;

    double Dot(const IwVector2d& o) const { return x * o.x + y * o.y; }
    // The z component of the 3D cross product: (1, 0) x (0, 1) = 1, positive when o lies
    // counterclockwise of this vector, and zero for parallel ones.
    double Cross(const IwVector2d& o) const { return x * o.y - y * o.x; }
    double Length() const { return std::sqrt(Dot(*this)); }
    double DistanceBetween(const IwVector2d& o) const { return (*this - o).Length(); }

    gp_Pnt2d ToPnt() const { return gp_Pnt2d(x, y); }
    gp_Vec2d ToVec() const { return gp_Vec2d(x, y); }
    static IwVector2d From(const gp_Pnt2d& p) { return {p.X(), p.Y()}; }
    static IwVector2d From(const gp_Vec2d& v) { return {v.X(), v.Y()}; }
};

using IwPoint2d = IwVector2d;
