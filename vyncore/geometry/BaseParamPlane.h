// A coordinate frame: origin and x, y, z axes. The axes are expected to be unit and orthogonal; nothing
// enforces it. The z axis is the plane normal.
#pragma once

#include <cfloat>
#include <cstring>

#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"

template <class T> struct BaseParamPlane {
    BasePoint3D<T> origin{0, 0, 0};
    BasePoint3D<T> xAxis{1, 0, 0};
    BasePoint3D<T> yAxis{0, 1, 0};
    BasePoint3D<T> zAxis{0, 0, 1};

    // The world frame.
    constexpr BaseParamPlane() = default;
    // z = x cross y.
    constexpr BaseParamPlane(const BasePoint3D<T>& o, const BasePoint3D<T>& x, const BasePoint3D<T>& y)
        : origin(o), xAxis(x), yAxis(y), zAxis(CrossProduct(x, y)) {}

    constexpr void Set(const BasePoint3D<T>& o, const BasePoint3D<T>& x, const BasePoint3D<T>& y,
                       const BasePoint3D<T>& z) {
        origin = o;
        xAxis = x;
        yAxis = y;
        zAxis = z;
    }
    // Exact comparison of the twelve numbers.
    constexpr bool operator==(const BaseParamPlane& o) const {
        return origin == o.origin && xAxis == o.xAxis && yAxis == o.yAxis && zAxis == o.zAxis;
    }

    constexpr void UpdateZAxis() { zAxis = CrossProduct(xAxis, yAxis); }
    void SetOriginAndNormal(const BasePoint3D<T>& p, const BasePoint3D<T>& n) {
        origin = p;
        zAxis = n;
        zAxis.Normalize();
        xAxis = PerpendicularUnitVector(zAxis);
        yAxis = CrossProduct(zAxis, xAxis);
    }
    // Normalises x, z along x cross y, then y = z cross x.
    void MakeOrthonormal() {
        xAxis.Normalize();
        zAxis = CrossProduct(xAxis, yAxis);
        zAxis.Normalize();
        yAxis = CrossProduct(zAxis, xAxis);
        yAxis.Normalize();
    }

    constexpr BasePoint3D<T> PointAt(T x, T y, T z) const {
        return origin + xAxis * x + yAxis * y + zAxis * z;
    }
    constexpr BasePoint3D<T> PointAtUV(T u, T v) const { return PointAt(u, v, 0); }
    // The frame's point at the 2D point (x, y): (x, y, 0) in the frame.
    constexpr BasePoint3D<T> PointAt2d(T x, T y) const { return PointAt(x, y, 0); }
    template <class P> constexpr BasePoint3D<T> PointAt2d(const P& p) const { return PointAt(p.x, p.y, 0); }
    constexpr BasePoint3D<T> PointAtVector(const BasePoint3D<T>& v) const { return PointAt(v.x, v.y, v.z); }
    constexpr BasePoint3D<T> LocalToWorldDirection(const BasePoint3D<T>& v) const {
        return xAxis * v.x + yAxis * v.y + zAxis * v.z;
    }
    constexpr BasePoint3D<T> ToLocal(const BasePoint3D<T>& p) const {
        BasePoint3D<T> d = p - origin;
        return {d.Dot(xAxis), d.Dot(yAxis), d.Dot(zAxis)};
    }
    constexpr BasePoint3D<T> ToLocalDirection(const BasePoint3D<T>& v) const {
        return {v.Dot(xAxis), v.Dot(yAxis), v.Dot(zAxis)};
    }
    // The first two local coordinates (z is 0).
    constexpr BasePoint3D<T> ToPlaneXY(const BasePoint3D<T>& p) const {
        BasePoint3D<T> l = ToLocal(p);
        return {l.x, l.y, 0};
    }
    constexpr T LocalX(const BasePoint3D<T>& p) const { return (p - origin).Dot(xAxis); }
    constexpr T LocalY(const BasePoint3D<T>& p) const { return (p - origin).Dot(yAxis); }
    constexpr T LocalZ(const BasePoint3D<T>& p) const { return (p - origin).Dot(zAxis); }
    constexpr BasePoint3D<T> ProjectPoint(const BasePoint3D<T>& p) const {
        return p - zAxis * (p - origin).Dot(zAxis);
    }
    // Local to world: rows (x, 0), (y, 0), (z, 0), (origin, 1).
    constexpr BaseMatrix<T> ToMatrix() const {
        return BaseMatrix<T>(xAxis.x, xAxis.y, xAxis.z, 0, yAxis.x, yAxis.y, yAxis.z, 0, zAxis.x, zAxis.y,
                             zAxis.z, 0, origin.x, origin.y, origin.z, 1);
    }
    constexpr BaseParamPlane GetXYPlane() const { return *this; }
    constexpr BaseParamPlane GetXZPlane() const { return Make(origin, xAxis, zAxis, -yAxis); }
    constexpr BaseParamPlane GetYZPlane() const { return Make(origin, yAxis, zAxis, xAxis); }
    constexpr void GetOrthoPlanes(BaseParamPlane* xy, BaseParamPlane* xz, BaseParamPlane* yz) const {
        if (xy)
            *xy = GetXYPlane();
        if (xz)
            *xz = GetXZPlane();
        if (yz)
            *yz = GetYZPlane();
    }
    // The other frame expressed in this one.
    constexpr BaseParamPlane RelativeFrame(const BaseParamPlane& other) const {
        BasePoint3D<T> x = ToLocalDirection(other.xAxis), y = ToLocalDirection(other.yAxis);
        return Make(ToLocal(other.origin), x, y, CrossProduct(x, y));
    }
    // The world expressed in this frame.
    constexpr BaseParamPlane GetInverse() const { return RelativeFrame(BaseParamPlane()); }
    constexpr void Flip() {
        xAxis = -xAxis;
        zAxis = -zAxis;
    }
    // One of the frame's four quarter turns about its z axis: x along world X and y along world Y when one
    // has that; otherwise the one whose y points most upwards.
    constexpr BaseParamPlane AlignRotationToWorld() const {
        BaseParamPlane f[4];
        f[0] = *this;
        for (int k = 0; k < 3; ++k)
            f[k + 1] = Make(f[k].origin, f[k].yAxis, -f[k].xAxis, f[k].zAxis);
        const BasePoint3D<T> worldX(1, 0, 0), worldY(0, 1, 0);
        int kept[4];
        int keptCount = 0;
        for (int k = 0; k < 4; ++k)
            if (VectorsParallel(f[k].xAxis, worldX))
                kept[keptCount++] = k;
        for (int i = 0; i < keptCount; ++i)
            if (VectorsCodirectional(f[kept[i]].yAxis, worldY))
                return f[kept[i]];
        if (keptCount == 0) {
            for (int k = 0; k < 4; ++k)
                kept[k] = k;
            keptCount = 4;
        }
        T best = -DBL_MAX;
        int bestIndex = kept[0];
        for (int i = 0; i < keptCount; ++i)
            if (f[kept[i]].yAxis.z > best) {
                best = f[kept[i]].yAxis.z;
                bestIndex = kept[i];
            }
        return f[bestIndex];
    }

    // The 96-byte form: twelve little-endian doubles, origin, x, y, z axes.
    void ToBytes(unsigned char out[96]) const {
        const T values[12] = {origin.x, origin.y, origin.z, xAxis.x, xAxis.y, xAxis.z,
                              yAxis.x,  yAxis.y,  yAxis.z,  zAxis.x, zAxis.y, zAxis.z};
        static_assert(sizeof(T) == 8, "the byte form holds doubles");
        std::memcpy(out, values, 96); // this platform is little-endian
    }
    static BaseParamPlane FromBytes(const unsigned char in[96]) {
        T v[12];
        std::memcpy(v, in, 96);
        return Make({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, {v[9], v[10], v[11]});
    }

private:
    static constexpr BaseParamPlane Make(const BasePoint3D<T>& o, const BasePoint3D<T>& x,
                                         const BasePoint3D<T>& y, const BasePoint3D<T>& z) {
        BaseParamPlane p;
        p.Set(o, x, y, z);
        return p;
    }
};

using ParamPlane = BaseParamPlane<double>;

inline ParamPlane MakeWorldFrame() {
    return ParamPlane();
}
