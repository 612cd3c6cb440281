/*
 * Cuts a curve over an interval into Bezier spans with homogeneous control points, and offers
 * tools that work on one such span. B-spline curves are read from their own record; other curves
 * go through OpenCASCADE's B-spline conversion, and both paths meet in Build. The span tools
 * evaluate, split, box and measure a span from its control points, with a local parameter from 0
 * to 1. Their bounds rest on the positive weights that Build insists on.
 */
#include "kernel/geom/IwBezierSpans.h"

#include "kernel/geom/IwBSplineCurve.h"

#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

inline void Lerp4(const double* a, const double* b, double u, double* out) {
    const double v = 1 - u;
    out[0] = v * a[0] + u * b[0];
    out[1] = v * a[1] + u * b[1];
    out[2] = v * a[2] + u * b[2];
    out[3] = v * a[3] + u * b[3];
}

} // namespace

IwBezierSpans::IwBezierSpans(const IwCurve& curve, const IwExtent1d& interval) {
    if (const auto* bspline = dynamic_cast<const IwBSplineCurve*>(&curve)) {
        const gw_curve* record = bspline->GetGwNurbPointer();
        // A degree above kMaxDegree would overrun the fixed-size work arrays used throughout, so
        // such a curve yields no spans.
        if (!record || record->degree > kMaxDegree)
            return;
        const int n = record->cpts.Count();
        std::vector<double> homogeneous(4 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double* p = record->cpts.Point(i);
            double* h = homogeneous.data() + 4 * i;
            // Marker values in the weight and z slots are not numbers to compute with; they are
            // replaced by weight 1 and z = 0.
            const bool rational = record->rational && p[3] != GW_NO_WEIGHT;
            const double w = rational ? p[3] : 1.0;
            h[0] = p[0];
            h[1] = p[1];
            h[2] = record->dim == 2 || p[2] == GW_NO_Z ? 0.0 : p[2];
            h[3] = w;
        }
        Build(record->degree, n, homogeneous.data(), record->knots.values, interval);
        return;
    }
    m_exact = false;
    try {
        Handle(Geom_Curve) geom = curve.GetGeomCurve();
        if (geom.IsNull())
            return;
        Handle(Geom_BSplineCurve) bspline = Handle(Geom_BSplineCurve)::DownCast(geom);
        const bool converted = bspline.IsNull();
        if (converted)
            bspline = GeomConvert::CurveToBSplineCurve(
                new Geom_TrimmedCurve(geom, interval.GetMin(), interval.GetMax()));
        if (bspline.IsNull() || bspline->Degree() > kMaxDegree)
            return;
        if (bspline->IsPeriodic()) {
            // The handle may refer to the curve's own geometry, so it is opened on a copy.
            bspline = Handle(Geom_BSplineCurve)::DownCast(bspline->Copy());
            bspline->SetNotPeriodic();
        }
        const int n = bspline->NbPoles();
        std::vector<double> homogeneous(4 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const gp_Pnt p = bspline->Pole(i + 1);
            const double w = bspline->Weight(i + 1);
            double* h = homogeneous.data() + 4 * i;
            h[0] = p.X() * w, h[1] = p.Y() * w, h[2] = p.Z() * w, h[3] = w;
        }
        const TColStd_Array1OfReal& flat = bspline->KnotSequence();
        std::vector<double> knots(flat.begin(), flat.end());
        // Map the converted form's domain onto the interval when they differ.
        const double k0 = knots[static_cast<size_t>(bspline->Degree())], k1 = knots[static_cast<size_t>(n)];
        const double a = interval.GetMin(), b = interval.GetMax();
        if (converted && k1 > k0 &&
            (std::abs(k0 - a) > 1e-12 * (1 + std::abs(a)) || std::abs(k1 - b) > 1e-12 * (1 + std::abs(b))))
            for (double& k : knots)
                k = a + (k - k0) * (b - a) / (k1 - k0);
        Build(bspline->Degree(), n, homogeneous.data(), knots.data(), interval);
    } catch (const Standard_Failure&) {
        // With a zero count, spans built before the exception are not reported.
        m_count = 0;
    }
}

// Finds the Bezier points of each non-empty knot span clipped to the interval, by evaluating the
// span's blossom. Bad degrees, too few points, a weight that is not positive or an interval
// outside the domain add no spans.
void IwBezierSpans::Build(int degree, int count, const double* homogeneous, const double* knots,
                          const IwExtent1d& interval) {
    const int p = degree;
    if (p < 1 || count <= p)
        return;
    // The convex hull of the control points bounds the curve only for positive weights.
    for (int i = 0; i < count; ++i)
        if (!(homogeneous[4 * i + 3] > 0))
            return;
    m_degree = p;
    const double a = std::max(interval.GetMin(), knots[p]), b = std::min(interval.GetMax(), knots[count]);
    if (!(a < b))
        return;
    m_points.reserve(static_cast<size_t>(count) * Stride());
    double d[4 * (kMaxDegree + 1)];
    double args[kMaxDegree];
    for (int s = p; s < count; ++s) {
        // Clipping to [a, b] happens here, so the first and last spans may cover part of a knot
        // span. Repeated knots give lo = hi and are skipped.
        const double lo = std::max(knots[s], a), hi = std::min(knots[s + 1], b);
        if (!(lo < hi))
            continue;
        for (int j = 0; j <= p; ++j) {
            // The blossom of the span at (lo × (p − j), hi × j) is Bezier point j.
            for (int r = 0; r < p; ++r)
                args[r] = r < p - j ? lo : hi;
            // Span s depends on control points s − p to s alone. They are copied afresh for each
            // Bezier point because the recursion overwrites them.
            std::copy(homogeneous + 4 * (s - p), homogeneous + 4 * (s + 1), d);
            for (int r = 1; r <= p; ++r)
                for (int k = p; k >= r; --k) {
                    const int i = s - p + k;
                    const double span = knots[i + p + 1 - r] - knots[i];
                    const double alpha = span > 0 ? (args[r - 1] - knots[i]) / span : 0.0;
                    Lerp4(d + 4 * (k - 1), d + 4 * k, alpha, d + 4 * k);
                }
            m_points.insert(m_points.end(), d + 4 * p, d + 4 * p + 4);
        }
        // The start is stored once and each span adds its end, so n spans have n + 1 parameters
        // and neighbours share one.
        if (m_params.empty())
            m_params.push_back(lo);
        m_params.push_back(hi);
        ++m_count;
    }
}

// Gives the position and, on request, the first and second derivatives with respect to the local
// parameter u, not the curve's own. The degree must lie between 1 and kMaxDegree.
void IwBezierEvaluate(const double* points, int degree, double u, IwPoint3d& point, IwVector3d* d1,
                      IwVector3d* d2) {
    const int p = degree;
    double work[4 * (IwBezierSpans::kMaxDegree + 1)];
    std::copy(points, points + 4 * (p + 1), work);
    // De Casteljau down to three points (or two for a line).
    const int stop = std::max(p - 2, 0);
    for (int level = 0; level < stop; ++level)
        for (int k = 0; k < p - level; ++k)
            Lerp4(work + 4 * k, work + 4 * (k + 1), u, work + 4 * k);
    double h[4], h1[4] = {0, 0, 0, 0}, h2[4] = {0, 0, 0, 0};
    if (p == 1) {
        Lerp4(work, work + 4, u, h);
        for (int c = 0; c < 4; ++c)
            h1[c] = work[4 + c] - work[c];
    } else {
        const double* q0 = work;
        const double* q1 = work + 4;
        const double* q2 = work + 8;
        double r0[4], r1[4];
        Lerp4(q0, q1, u, r0);
        Lerp4(q1, q2, u, r1);
        Lerp4(r0, r1, u, h);
        for (int c = 0; c < 4; ++c) {
            // The last two de Casteljau levels already hold the differences that the derivatives
            // need, scaled by p and p(p − 1).
            h1[c] = p * (r1[c] - r0[c]);
            h2[c] = p * (p - 1) * (q2[c] - 2 * q1[c] + q0[c]);
        }
    }
    const double w = h[3];
    point.Set(h[0] / w, h[1] / w, h[2] / w);
    if (!d1 && !d2)
        return;
    // Quotient rule for C = A / w: C' = (A' − w'C) / w, and below C'' = (A'' − 2w'C' − w''C) / w.
    // The second derivative therefore needs c1 even when d1 is null.
    const IwVector3d c1 = (IwVector3d(h1[0], h1[1], h1[2]) - point * h1[3]) / w;
    if (d1)
        *d1 = c1;
    if (d2)
        *d2 = (IwVector3d(h2[0], h2[1], h2[2]) - c1 * (2 * h1[3]) - point * h2[3]) / w;
}

// Each de Casteljau level supplies one point to each half: its first to left, its last to right.
// In one coordinate, 0, 2, 2 at u = 0.5 gives left 0, 1, 1.5 and right 1.5, 2, 2. The input is
// copied first, so an output may overwrite it.
void IwBezierSplit(const double* points, int degree, double u, double* left, double* right) {
    const int p = degree;
    double work[4 * (IwBezierSpans::kMaxDegree + 1)];
    std::copy(points, points + 4 * (p + 1), work);
    std::copy(work, work + 4, left);
    std::copy(work + 4 * p, work + 4 * p + 4, right + 4 * p);
    for (int level = 1; level <= p; ++level) {
        for (int k = 0; k <= p - level; ++k)
            Lerp4(work + 4 * k, work + 4 * (k + 1), u, work + 4 * k);
        std::copy(work, work + 4, left + 4 * level);
        std::copy(work + 4 * (p - level), work + 4 * (p - level) + 4, right + 4 * (p - level));
    }
}

IwPoint3d IwBezierPoint(const double* points, int i) {
    const double* h = points + 4 * i;
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// With positive weights the curve lies in the hull of its control points, so this box contains it,
// though it may be larger than needed.
IwExtent3d IwBezierBox(const double* points, int degree) {
    IwExtent3d box;
    for (int i = 0; i <= degree; ++i)
        box.Union(IwBezierPoint(points, i));
    return box;
}

// Sums the angles between successive legs of the control polygon, in radians. A polygon with two
// right-angle corners gives π, a straight one 0.
double IwBezierTurning(const double* points, int degree) {
    double turning = 0;
    IwVector3d previous;
    bool havePrevious = false;
    IwPoint3d from = IwBezierPoint(points, 0);
    for (int i = 1; i <= degree; ++i) {
        const IwPoint3d to = IwBezierPoint(points, i);
        const IwVector3d leg = to - from;
        const double length = leg.Length();
        // Coinciding points have no direction; skipping them compares the legs on either side with
        // each other.
        if (length <= 0)
            continue;
        const IwVector3d unit = leg / length;
        // Rounding can push the dot product of unit vectors just past 1, where acos would return
        // NaN.
        if (havePrevious)
            turning += std::acos(std::clamp(unit.Dot(previous), -1.0, 1.0));
        previous = unit;
        havePrevious = true;
        from = to;
    }
    return turning;
}

// The axis is the mean direction of the control legs and the half-angle reaches the leg farthest
// from it. With positive weights, tangents are non-negative combinations of these legs, so they
// stay in the cone while it is narrower than a half-space; valid records that.
IwTangentCone IwBezierTangentCone(const double* points, int degree) {
    IwTangentCone cone;
    IwVector3d legs[IwBezierSpans::kMaxDegree];
    int count = 0;
    IwVector3d sum;
    for (int i = 0; i < degree; ++i) {
        const IwVector3d leg = IwBezierPoint(points, i + 1) - IwBezierPoint(points, i);
        const double length = leg.Length();
        if (!(length > 0))
            continue;
        legs[count++] = leg / length;
        sum = sum + leg / length;
    }
    const double length = sum.Length();
    // Legs that cancel out, as in a closed polygon, leave no usable axis, so the default cone is
    // returned.
    if (count == 0 || !(length > 1e-12 * count))
        return cone;
    cone.axis = sum / length;
    double widest = 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, std::acos(std::clamp(legs[i].Dot(cone.axis), -1.0, 1.0)));
    cone.halfAngle = widest;
    cone.valid = widest < 0.5 * M_PI - 1e-9;
    return cone;
}

bool IwTangentConesApart(const IwTangentCone& a, const IwTangentCone& b) {
    if (!a.valid || !b.valid)
        return false;
    // The absolute value treats opposite directions as the same line. Half-angles 0.2 and 0.3 need
    // axes more than 0.5 apart, and then no tangent of one is parallel to a tangent of the other.
    // An invalid cone proves nothing, hence false.
    const double between = std::acos(std::clamp(std::abs(a.axis.Dot(b.axis)), 0.0, 1.0));
    return between > a.halfAngle + b.halfAngle + 1e-9;
}

// Largest distance of an inner control point from the line through the end points. For (0, 0), (1,
// 2), (4, 0) the point projects at 4 / 16 = 0.25 of the chord and the result is 2. A line has no
// inner points and gives 0.
double IwBezierFlatness(const double* points, int degree) {
    const IwPoint3d p0 = IwBezierPoint(points, 0), p1 = IwBezierPoint(points, degree);
    const IwVector3d chord = p1 - p0;
    const double length2 = chord.Dot(chord);
    double flatness = 0;
    for (int i = 1; i < degree; ++i) {
        const IwVector3d r = IwBezierPoint(points, i) - p0;
        // When the ends coincide there is no chord direction, so the distance is taken from the
        // start point.
        const double along = length2 > 0 ? r.Dot(chord) / length2 : 0;
        flatness = std::max(flatness, (r - chord * along).Length());
    }
    return flatness;
}
