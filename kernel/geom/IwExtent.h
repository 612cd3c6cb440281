// Parameter intervals and boxes.
#pragma once

#include "kernel/geom/IwVector.h"

#include <algorithm>
#include <limits>

// A closed interval [min, max]; empty when min > max.
class IwExtent1d {
public:
    // A default interval is empty, and the first Union gives it both ends.
    constexpr IwExtent1d() = default;
    constexpr IwExtent1d(double min, double max) : m_min(min), m_max(max) {}

    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    // Negative for an empty interval, so check IsEmpty before using it as a size.
    double GetLength() const { return m_max - m_min; }
    double GetMid() const { return 0.5 * (m_min + m_max); }
    void SetMinMax(double min, double max) { m_min = min, m_max = max; }
    // A single point, min == max, is not empty and has length 0.
    bool IsEmpty() const { return m_min > m_max; }
    // The tolerance widens both ends: [0, 1] with tolerance 0.1 accepts 1.05.
    bool Contains(double t, double tolerance = 0) const {
        return t >= m_min - tolerance && t <= m_max + tolerance;
    }
    // The parameter at normalised position s (0 at min, 1 at max) and back.
    double Evaluate(double s) const { return m_min + s * (m_max - m_min); }
    // An interval of zero length gives 0 instead of dividing by zero. On [2, 6], Normalize(3) is
    // 0.25 and Evaluate(0.25) is 3 again.
    double Normalize(double t) const { return m_max > m_min ? (t - m_min) / (m_max - m_min) : 0; }
    void Union(double t) { m_min = std::min(m_min, t), m_max = std::max(m_max, t); }
    // Compares the ends exactly, so two empty intervals with different ends are unequal.
    bool operator==(const IwExtent1d& o) const = default;

private:
    // The ends start crossed at the extremes of double, so any ordinary value replaces both:
    // Union(5) gives [5, 5].
    double m_min = std::numeric_limits<double>::max();
    double m_max = -std::numeric_limits<double>::max();
};

// A rectangle in the (u, v) plane of a surface.
class IwExtent2d {
public:
    constexpr IwExtent2d() = default;
    constexpr IwExtent2d(const IwExtent1d& u, const IwExtent1d& v) : m_u(u), m_v(v) {}
    // Takes the low corner, then the high corner: (0, 1, 2, 3) is u in [0, 2] and v in [1, 3].
    IwExtent2d(double umin, double vmin, double umax, double vmax) : m_u(umin, umax), m_v(vmin, vmax) {}

    const IwExtent1d& GetUInterval() const { return m_u; }
    const IwExtent1d& GetVInterval() const { return m_v; }
    void SetUInterval(const IwExtent1d& u) { m_u = u; }
    void SetVInterval(const IwExtent1d& v) { m_v = v; }
    IwPoint2d GetMin() const { return {m_u.GetMin(), m_v.GetMin()}; }
    IwPoint2d GetMax() const { return {m_u.GetMax(), m_v.GetMax()}; }
    bool IsEmpty() const { return m_u.IsEmpty() || m_v.IsEmpty(); }
    bool Contains(const IwPoint2d& uv, double tolerance = 0) const {
        return m_u.Contains(uv.x, tolerance) && m_v.Contains(uv.y, tolerance);
    }
    void Union(const IwPoint2d& uv) { m_u.Union(uv.x), m_v.Union(uv.y); }
    bool operator==(const IwExtent2d& o) const = default;

private:
    IwExtent1d m_u, m_v;
};

// An axis-aligned box.
class IwExtent3d {
public:
    IwExtent3d() = default;
    IwExtent3d(const IwPoint3d& min, const IwPoint3d& max) : m_min(min), m_max(max) {}

    const IwPoint3d& GetMin() const { return m_min; }
    const IwPoint3d& GetMax() const { return m_max; }
    // Testing x alone is enough for a box grown by Union, which updates the three axes together.
    bool IsInitialized() const { return m_min.x <= m_max.x; }
    void Union(const IwPoint3d& p) {
        m_min.Set(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
        m_max.Set(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
    }
    void Union(const IwExtent3d& box) {
        // The crossed corners of an empty box would otherwise stretch this one to the limits of
        // double.
        if (box.IsInitialized())
            Union(box.m_min), Union(box.m_max);
    }
    // Moves each face out by d, so every side grows by 2d.
    void ExpandAbsolute(double d) {
        m_min -= IwVector3d(d, d, d);
        m_max += IwVector3d(d, d, d);
    }
    // The tolerance applies to each axis separately, so the accepted region is a larger box with
    // square corners.
    bool Contains(const IwPoint3d& p, double tolerance = 0) const {
        return p.x >= m_min.x - tolerance && p.x <= m_max.x + tolerance && p.y >= m_min.y - tolerance &&
               p.y <= m_max.y + tolerance && p.z >= m_min.z - tolerance && p.z <= m_max.z + tolerance;
    }

private:
    static constexpr double kBig = std::numeric_limits<double>::max();
    IwPoint3d m_min{kBig, kBig, kBig};
    IwPoint3d m_max{-kBig, -kBig, -kBig};
};
