// A curve cut into its Bezier pieces, one per knot span, with homogeneous control points (x·w, y·w, z·w, w)
// and the boxes of their control polygons: the base of the closest-point and intersection searches.
#pragma once

#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwVector.h"

#include <cstddef>
#include <vector>

class IwCurve;

// Points of one Bezier piece of degree p: 4 (p + 1) doubles.
struct IwBezierView {
    const double* points = nullptr;
    int degree = 0;
    double t0 = 0, t1 = 0; // the curve's parameters at the piece's ends
};

class IwBezierSpans {
public:
    static constexpr int kMaxDegree = 25;

    // The pieces of the curve over interval (the pieces at the ends are cut to it). A B-spline curve is
    // read from its own record; other kinds go through their B-spline form, whose parameters may differ
    // from the curve's (IsExact false: callers polish results on the curve itself). Empty for an empty
    // interval or a weight that is not positive.
    IwBezierSpans(const IwCurve& curve, const IwExtent1d& interval);

    bool IsEmpty() const { return m_count == 0; }
    bool IsExact() const { return m_exact; }
    int GetDegree() const { return m_degree; }
    size_t GetCount() const { return m_count; }
    IwBezierView Get(size_t i) const {
        return {m_points.data() + i * Stride(), m_degree, m_params[i], m_params[i + 1]};
    }
    size_t Stride() const { return 4 * static_cast<size_t>(m_degree + 1); }

private:
    void Build(int degree, int count, const double* homogeneous, const double* knots,
               const IwExtent1d& interval);

    int m_degree = 0;
    size_t m_count = 0;
    bool m_exact = true;
    std::vector<double> m_points;
    std::vector<double> m_params;
};

// Point (and first and second derivatives with respect to u when given) of a piece at u in [0, 1].
void IwBezierEvaluate(const double* points, int degree, double u, IwPoint3d& point, IwVector3d* d1 = nullptr,
                      IwVector3d* d2 = nullptr);
// The piece cut at u into its two parts (each 4 (degree + 1) doubles).
void IwBezierSplit(const double* points, int degree, double u, double* left, double* right);
// The box of the dehomogenised control points.
IwExtent3d IwBezierBox(const double* points, int degree);
// The turning of the control polygon in radians (the sum of the angles between its legs).
double IwBezierTurning(const double* points, int degree);
// The dehomogenised control point i.
IwPoint3d IwBezierPoint(const double* points, int i);

// A cone that holds every tangent direction of a piece: the legs of the dehomogenised control polygon
// span all of them (rational pieces too, their weights being positive). Empty when the cone is a half
// space or wider, or the piece has no leg.
struct IwTangentCone {
    IwVector3d axis; // unit
    double halfAngle = 0;
    bool valid = false;
};
IwTangentCone IwBezierTangentCone(const double* points, int degree);
// True when no tangent of the one cone is parallel to one of the other (either way round): two pieces
// with such cones meet at most once, since the chord between two meetings would lie in both.
bool IwTangentConesApart(const IwTangentCone& a, const IwTangentCone& b);
// The largest distance of a control point from the line through the piece's end points: the piece lies
// within it of that line.
double IwBezierFlatness(const double* points, int degree);
