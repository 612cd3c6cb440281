/*
 * Reads, builds and edits kernel B-spline curves through their poles and knots. Most structural
 * edits read the homogeneous points and knots into vectors, change them and write the whole curve
 * back through SetCurveData. Knot vectors here have an outer knot at both ends, one more than the
 * curve needs on each side; the periodic code strips these two, works on the rest and adds them
 * back with ExtendKnotsByOneSpan. Periodic curves follow one rule throughout: the last poles, as
 * many as the degree, repeat the first, and the knot spacings at the end repeat those at the
 * start. Functions that take a pointer by reference may replace the curve object and delete the
 * old one.
 */
#include "geometry/CurveEditing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwTransform.h"
#include "kernel/nlib/NBasis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rewrites the whole curve from degree, knots and homogeneous points (4 values each, w last).
bool SetCurveData(IwBSplineCurve* curve, long dim, long degree, const std::vector<double>& knots,
                  bool rational, const std::vector<HomogeneousPoint>& points) {
    // Flattens the points to the layout given by perPoint: x, y, z, plus the weight if rational,
    // with z left out in two dimensions. A rational curve in two dimensions thus passes 3 values
    // per point.
    std::vector<double> values;
    values.reserve(points.size() * 4);
    for (const HomogeneousPoint& p : points) {
        double w = rational ? p[3] : 1;
        if (dim == 2) {
            values.insert(values.end(), {p[0], p[1]});
            if (rational)
                values.push_back(w);
        } else {
            values.insert(values.end(), {p[0], p[1], p[2]});
            if (rational)
                values.push_back(w);
        }
    }
    long perPoint = (dim == 2 ? 2 : 3) + (rational ? 1 : 0);
    return curve->SetExpert(dim, degree, 5, 0, static_cast<long>(knots.size()), knots.data(), rational,
                            perPoint, values.data()) == IW_SUCCESS;
}

IwBSplineCurve* NewCurveFromData(int degree, const std::vector<double>& knots, bool rational,
                                 const std::vector<HomogeneousPoint>& points) {
    // The copy of null serves as a fresh curve to fill, and the owner frees it if the kernel
    // refuses the data.
    std::unique_ptr<IwBSplineCurve> curve(CopyBSplineCurve(nullptr));
    if (!curve || !SetCurveData(curve.get(), 3, degree, knots, rational, points))
        return nullptr;
    return curve.release();
}

// A uniform unclamped curve restricted to its periodic domain (clamped there).
IwBSplineCurve* RestrictToPeriodicDomain(IwBSplineCurve* curve) {
    // Takes over the curve it is given: on failure it is deleted and null returned, so the
    // builders can pass a new curve straight in.
    if (!curve)
        return nullptr;
    if (!NLibIgesCopyCurve(curve)) {
        delete curve;
        return nullptr;
    }
    return curve;
}

// Compares the exact type, so a curve of a type derived from the B-spline class counts as analytic
// here although IsKindOf would accept it as a B-spline.
bool IsAnalyticCurve(const IwCurve* curve) {
    return curve && curve->GetType() != IW_BSPLINE_CURVE;
}

} // namespace

// Returns an empty list for dimensions other than 2 and 3. Weights are not part of the result; use
// the homogeneous form when a rational curve must be rebuilt.
std::vector<Point3d> GetCurveControlPoints(const IwBSplineCurve* curve) {
    std::vector<Point3d> out;
    if (!curve || (curve->GetDim() != 2 && curve->GetDim() != 3))
        return out;
    for (long i = 0; i < curve->GetNumberControlPoints(); ++i)
        out.push_back(FromIwPoint(curve->GetControlPoint(i)));
    return out;
}

std::vector<Point3d> GetCurveControlPoints2d(const IwBSplineCurve* curve) {
    std::vector<Point3d> out = GetCurveControlPoints(curve);
    for (Point3d& p : out)
        p.z = 0;
    return out;
}

std::vector<HomogeneousPoint> GetCurveControlPointsHomogeneous(const IwBSplineCurve* curve) {
    std::vector<HomogeneousPoint> out;
    if (!curve)
        return out;
    for (long i = 0; i < curve->GetNumberControlPoints(); ++i) {
        HomogeneousPoint p;
        curve->GetHomogeneousControlPoint(i, p.data());
        out.push_back(p);
    }
    return out;
}

std::vector<double> GetCurveNaturalKnots(const IwBSplineCurve* curve) {
    return curve ? curve->GetKnots() : std::vector<double>();
}

// A list of the wrong length changes nothing and is not reported. SetCurveControlPointsFromArray
// does report it, but accepts curves of dimension 3 only.
void SetCurveControlPoints(IwBSplineCurve* curve, const std::vector<Point3d>& points) {
    if (curve && static_cast<long>(points.size()) == curve->GetNumberControlPoints())
        for (size_t i = 0; i < points.size(); ++i)
            curve->SetControlPoint(static_cast<long>(i), ToIwPoint(points[i]));
}

bool SetCurveControlPointsFromArray(IwBSplineCurve* curve, const Point3d* points, size_t count) {
    if (!curve || !points || curve->GetDim() != 3 ||
        static_cast<long>(count) != curve->GetNumberControlPoints())
        return false;
    for (size_t i = 0; i < count; ++i)
        curve->SetControlPoint(static_cast<long>(i), ToIwPoint(points[i]));
    return true;
}

bool SetCurveControlPointsHomogeneous(IwBSplineCurve* curve, const HomogeneousPoint* points, size_t count) {
    if (!curve || !points || curve->GetDim() != 3 ||
        static_cast<long>(count) != curve->GetNumberControlPoints())
        return false;
    for (size_t i = 0; i < count; ++i) {
        // For a curve without weights the fourth value is ignored and the first three are taken as
        // the position, with no division.
        if (curve->IsRational()) {
            curve->SetHomogeneousControlPoint(static_cast<long>(i), points[i].data());
        } else {
            curve->SetControlPoint(static_cast<long>(i), IwPoint3d(points[i][0], points[i][1], points[i][2]));
        }
    }
    return true;
}

void SetCurveKnots(IwBSplineCurve* curve, const std::vector<double>& knots) {
    // The knot count must stay the same, because the poles and degree are written back unchanged
    // and the three have to fit together.
    if (!curve || knots.size() != curve->GetKnots().size())
        return;
    std::vector<HomogeneousPoint> points = GetCurveControlPointsHomogeneous(curve);
    SetCurveData(curve, curve->GetDim(), curve->GetDegree(), knots, curve->IsRational(), points);
}

void MakeCurveRational(IwBSplineCurve* curve) {
    if (curve && !curve->IsRational())
        curve->MakeRational();
}

// Swaps an analytic curve for a B-spline copy and deletes the original, so other pointers to the
// old object must not be used afterwards. If the copy fails, the analytic curve stays in place.
void EnsureBSplineCurve(IwBSplineCurve*& curve) {
    if (!curve || !IsAnalyticCurve(curve))
        return;
    IwBSplineCurve* copy = CopyBSplineCurve(curve);
    if (!copy)
        return;
    delete curve;
    curve = copy;
}

// Gives n + degree + 1 knots with one unit per span. For 6 poles at degree 3 that is 0 0 0 0 1 2 3
// 3 3 3.
std::vector<double> MakeClampedUniformKnots(int n, int degree) {
    std::vector<double> knots(static_cast<size_t>(degree + 1), 0.0);
    for (int i = 1; i <= n - degree - 1; ++i)
        knots.push_back(i);
    knots.insert(knots.end(), static_cast<size_t>(degree + 1), static_cast<double>(n - degree));
    return knots;
}

// Starts at -degree so that the usable domain begins at 0. For 7 poles at degree 3 the knots run
// from -3 to 7 and the domain from 0 to 4.
std::vector<double> MakeUniformKnots(int count, int degree) {
    std::vector<double> knots;
    for (int i = 0; i <= count + degree; ++i)
        knots.push_back(i - degree);
    return knots;
}

IwBSplineCurve* CurveFromControlPoints(const Point3d* points, int n, int degree) {
    if (!points || n < 2 || degree < 1)
        return nullptr;
    std::vector<HomogeneousPoint> h;
    for (int i = 0; i < n; ++i)
        h.push_back({points[i].x, points[i].y, points[i].z, 1});
    return CurveFromHomogeneousControlPoints(h.data(), n, degree, true);
}

IwBSplineCurve* CurveFromHomogeneousControlPoints(const HomogeneousPoint* points, int n, int degree,
                                                  bool allWeightsOne) {
    if (!points || n < 2 || degree < 1)
        return nullptr;
    // The degree is lowered when there are too few points for it: 3 points asked for degree 5 give
    // degree 2.
    degree = std::min(degree, n - 1);
    std::vector<HomogeneousPoint> h(points, points + n);
    return NewCurveFromData(degree, MakeClampedUniformKnots(n, degree), !allWeightsOne, h);
}

IwBSplineCurve* PeriodicCurveFromControlPoints(const Point3d* points, int n, int degree) {
    if (!points || n < 3)
        return nullptr;
    std::vector<HomogeneousPoint> h;
    for (int i = 0; i < n; ++i)
        h.push_back({points[i].x, points[i].y, points[i].z, 1});
    return PeriodicCurveFromHomogeneousControlPoints(h.data(), n, degree, true);
}

IwBSplineCurve* PeriodicCurveFromHomogeneousControlPoints(const HomogeneousPoint* points, int n, int degree,
                                                          bool allWeightsOne) {
    if (!points || n < 3 || degree < 1)
        return nullptr;
    // Appending the first points again closes the curve smoothly. Four points at degree 3 become 7
    // poles over a domain of 0 to 4, one span per distinct point; the modulo covers a degree
    // larger than the number of points.
    std::vector<HomogeneousPoint> h(points, points + n);
    for (int i = 0; i < degree; ++i)
        h.push_back(points[i % n]);
    int count = n + degree;
    return RestrictToPeriodicDomain(
        NewCurveFromData(degree, MakeUniformKnots(count, degree), !allWeightsOne, h));
}

// Tests whether knots 1 to p are equal. Knot 0 is left out because it has no influence inside the
// domain. Degree 1 and below count as clamped, and callers read a false result as periodic.
bool IsStartClamped(const IwBSplineCurve* curve) {
    if (!curve)
        return false;
    long p = curve->GetDegree();
    if (p <= 1)
        return true;
    const std::vector<double>& k = curve->GetKnots();
    if (static_cast<long>(k.size()) <= p)
        return false;
    for (long i = 2; i <= p; ++i)
        if (std::abs(k[i] - k[1]) > 1e-12)
            return false;
    return true;
}

// Judges the spacing of the knots that separate spans and ignores repeats at clamped ends. Vectors
// too short to show unequal spacing count as uniform, except that fewer than 4 knots give false.
bool HasUniformKnots(const IwBSplineCurve* curve) {
    if (!curve)
        return false;
    std::vector<double> k = curve->GetKnots();
    if (k.size() < 4)
        return false;
    k.erase(k.begin());
    k.pop_back();
    if (k.size() == 2)
        return true;
    if (IsStartClamped(curve)) {
        // Removes the remaining repeats so that one knot stays at each end. The cubic 0 0 0 0 1 2
        // 3 3 3 3 has already lost its outer knots, and dropping 2 more per side leaves 0 1 2 3.
        // The end is assumed to be clamped like the start.
        size_t drop = static_cast<size_t>(std::max<long>(curve->GetDegree() - 1, 0));
        if (k.size() <= 2 * drop + 1)
            return true;
        k.erase(k.begin(), k.begin() + static_cast<long>(drop));
        k.erase(k.end() - static_cast<long>(drop), k.end());
    }
    if (k.size() < 2)
        return true;
    double first = k[1] - k[0];
    for (size_t i = 2; i < k.size(); ++i)
        if (std::abs((k[i] - k[i - 1]) - first) > 1e-6)
            return false;
    return true;
}

// Adds a knot at both ends by repeating the neighbouring spacing: 0 1 3 becomes -1 0 1 3 5. Both
// values are computed first, since the insertion shifts the indices.
void ExtendKnotsByOneSpan(std::vector<double>& k) {
    if (k.size() < 2)
        return;
    double front = k[0] - (k[1] - k[0]);
    double back = k.back() + (k.back() - k[k.size() - 2]);
    k.insert(k.begin(), front);
    k.push_back(back);
}

// Makes the last 2 * degree - 2 spacings equal to the first ones, the knot half of the periodic
// rule. The outer knots are dropped first and rebuilt from the corrected spacing at the end.
void CompletePeriodicKnots(std::vector<double>& k, int degree) {
    if (k.empty())
        return;
    k.erase(k.begin());
    if (!k.empty())
        k.pop_back();
    int m = static_cast<int>(k.size());
    // Each knot builds on the one just written, so the loop must run upwards. At degree 2, inner
    // knots 0 1 3 4 6 6.5 become 0 1 3 4 5 7: the first spacings 1 and 2 are laid on after 4.
    // Positions outside a short vector are skipped, and degree 1 changes nothing.
    for (int i = 0; i <= 2 * degree - 3; ++i) {
        int pos = m - 2 * degree + 2 + i;
        if (pos < 1 || pos >= m || i + 1 >= m)
            continue;
        k[static_cast<size_t>(pos)] =
            k[static_cast<size_t>(pos - 1)] + (k[static_cast<size_t>(i + 1)] - k[static_cast<size_t>(i)]);
    }
    ExtendKnotsByOneSpan(k);
}

namespace {

// The seam move on the curve itself; on false the curve may be left half edited (callers pass a copy).
bool MoveSeamInPlace(IwBSplineCurve* curve, double t) {
    if (!curve || curve->IsEmpty())
        return false;
    IwExtent1d iv = curve->GetNaturalInterval();
    double a = iv.GetMin(), b = iv.GetMax();
    // The ends are the present seam, so a parameter there or outside the interval leaves nothing
    // to move.
    if (std::abs(t - a) < 1e-10 || std::abs(t - b) < 1e-10 || t < a || t > b)
        return false;
    // Taking the exact value of a nearby knot avoids inserting a second knot almost on top of it.
    bool onKnot = false;
    for (double k : curve->GetKnots())
        if (std::abs(k - t) < 1e-10) {
            t = k;
            onKnot = true;
            break;
        }
    if (!IsCurvePeriodicSmooth(curve)) {
        // Only a periodic structure can be rotated; any other closed curve is split at t and rejoined.
        IwBSplineCurve* moved = nullptr;
        if (curve->CreateBySplitAndJoinClosed(GetKernelContext(), t, moved) != IW_SUCCESS || !moved)
            return false;
        std::unique_ptr<IwBSplineCurve> owner(moved);
        // The new curve starts at t and keeps the old parameter length.
        moved->EditParameterization(IwExtent1d(t, t + (b - a)));
        // The record belongs to moved, so it is copied into the curve while owner still holds that
        // object.
        const gw_curve* record = moved->GetGwNurbPointer();
        return record && curve->SetFromGwNurbs(*record) == IW_SUCCESS;
    }
    // The seam can sit only where a span begins, so t must be a knot before the spans are rotated.
    if (!onKnot && curve->InsertOneKnot(t) != IW_SUCCESS)
        return false;
    if (!ApplyNLibCurunc(curve))
        return false;
    const long p = curve->GetDegree();
    std::vector<double> knots = curve->GetKnots();
    if (knots.size() < 2)
        return false;
    // Without the outer knots, the periodic domain starts at index p - 1, which is where the
    // search below begins.
    knots.erase(knots.begin());
    knots.pop_back();
    std::vector<HomogeneousPoint> points = GetCurveControlPointsHomogeneous(curve);
    // Steps until the knot that starts the periodic domain is t; each step wraps one span to the end.
    size_t m = 0;
    bool found = false;
    for (size_t f = 0; static_cast<size_t>(p) - 1 + f < knots.size(); ++f)
        if (std::abs(knots[static_cast<size_t>(p) - 1 + f] - t) < 1e-10) {
            m = f;
            found = true;
            break;
        }
    if (!found)
        m = 0;
    for (size_t f = 0; f < m; ++f) {
        // The first 2p - 2 spacings and the first p poles are already repeated at the end, so the
        // next ones to append are spacing 2p - 2 and pole p. At degree 3 the first step repeats
        // the spacing from knot 4 to 5 and pole 3.
        size_t i = static_cast<size_t>(2 * p - 2) + f;
        if (i + 1 >= knots.size() || static_cast<size_t>(p) + f >= points.size())
            return false;
        knots.push_back(knots.back() + (knots[i + 1] - knots[i]));
        points.push_back(points[static_cast<size_t>(p) + f]);
    }
    // As many entries leave the front as were added at the back, so the counts are unchanged and
    // the domain now starts at t.
    knots.erase(knots.begin(), knots.begin() + static_cast<long>(m));
    points.erase(points.begin(), points.begin() + static_cast<long>(m));
    ExtendKnotsByOneSpan(knots);
    if (!SetCurveData(curve, curve->GetDim(), p, knots, curve->IsRational(), points))
        return false;
    return NLibIgesCopyCurve(curve);
}

} // namespace

// Works on a copy and writes back once the move has succeeded, so a failed attempt does not leave
// the caller's curve half edited.
bool MoveCurveSeam(IwBSplineCurve* curve, double t) {
    if (!curve || curve->IsEmpty())
        return false;
    std::unique_ptr<IwBSplineCurve> work(CopyBSplineCurve(curve));
    if (!work || !MoveSeamInPlace(work.get(), t))
        return false;
    const gw_curve* record = work->GetGwNurbPointer();
    return record && curve->SetFromGwNurbs(*record) == IW_SUCCESS;
}

// Forces the periodic rule by copying poles, without fitting the shape. With 8 poles at degree 3
// and fromEnd set, poles 0 to 2 take the values of 5 to 7; otherwise 5 to 7 take those of 0 to 2.
// The knots are then completed to match.
void WrapPeriodicControlPoints(IwBSplineCurve* curve, bool fromEnd) {
    if (!curve || curve->IsEmpty())
        return;
    std::vector<HomogeneousPoint> points = GetCurveControlPointsHomogeneous(curve);
    const size_t n = points.size(), p = static_cast<size_t>(curve->GetDegree());
    if (n < p)
        return;
    for (size_t i = 0; i < p; ++i) {
        if (fromEnd)
            points[i] = points[n - p + i];
        else
            points[n - p + i] = points[i];
    }
    SetCurveControlPointsHomogeneous(curve, points.data(), n);
    std::vector<double> knots = curve->GetKnots();
    CompletePeriodicKnots(knots, static_cast<int>(p));
    SetCurveKnots(curve, knots);
}

// Finds the periodic poles that come closest to the present curve in the least-squares sense,
// instead of overwriting some as WrapPeriodicControlPoints does. The curve is written after the
// equations are solved, so the early failures leave it untouched.
bool WrapPeriodicControlPointsFitted(IwBSplineCurve* curve) {
    if (!curve || curve->IsEmpty() || curve->IsRational())
        return false;
    const int p = static_cast<int>(curve->GetDegree()), n = static_cast<int>(curve->GetNumberControlPoints());
    const int m = n - p; // distinct control points of the periodic curve
    if (p < 1 || m < p + 1)
        return false;
    std::vector<double> knots = curve->GetKnots();
    CompletePeriodicKnots(knots, p);
    if (knots.size() != static_cast<size_t>(n + p + 1))
        return false;
    const IwExtent1d iv = curve->GetNaturalInterval();
    // Twelve samples per unknown pole give more equations than unknowns. They lie at the middle of
    // equal steps, so neither end of the interval is sampled.
    const int samples = 12 * m;
    std::vector<double> normal(static_cast<size_t>(m * m), 0.0), rhs(static_cast<size_t>(m * 3), 0.0);
    std::vector<std::vector<double>> basis;
    for (int s = 0; s < samples; ++s) {
        const double t = iv.Evaluate((s + 0.5) / samples);
        IwPoint3d target;
        if (curve->EvaluatePoint(t, target) != IW_SUCCESS)
            return false;
        // The target comes from the old curve, while the basis values come from the completed
        // periodic knots, so the solution fits the new knots.
        const int first = NEvalBasis(knots, p, n, t, 0, basis);
        for (int a = 0; a <= p; ++a) {
            // The modulo sends a repeated pole to the unknown it repeats. With 8 poles at degree 3
            // there are 5 unknowns, and pole 6 adds to unknown 1, so the repeats agree by
            // construction.
            const int ia = (first + a) % m;
            const double va = basis[0][static_cast<size_t>(a)];
            for (int b = 0; b <= p; ++b)
                normal[static_cast<size_t>(ia * m + (first + b) % m)] +=
                    va * basis[0][static_cast<size_t>(b)];
            rhs[static_cast<size_t>(ia * 3)] += va * target.x;
            rhs[static_cast<size_t>(ia * 3 + 1)] += va * target.y;
            rhs[static_cast<size_t>(ia * 3 + 2)] += va * target.z;
        }
    }
    // The solution replaces the right-hand side, three coordinates per unknown.
    if (!NSolveDense(normal, m, rhs, 3))
        return false;
    std::vector<HomogeneousPoint> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t j = static_cast<size_t>(i % m);
        points[static_cast<size_t>(i)] = {rhs[j * 3], rhs[j * 3 + 1], rhs[j * 3 + 2], 1.0};
    }
    SetCurveControlPointsHomogeneous(curve, points.data(), points.size());
    SetCurveKnots(curve, knots);
    return true;
}

// Removes a pole and one matching knot, so that the knot count stays at poles + degree + 1. Two
// poles or a bad index leave the curve as it is, without a report to the caller.
void RemoveCurveControlPoint(IwBSplineCurve* curve, int index) {
    if (!curve)
        return;
    long n = curve->GetNumberControlPoints();
    if (n == 2 || index < 0 || index >= n)
        return;
    std::vector<double> knots = curve->GetKnots();
    bool rational = curve->IsRational();
    long p = curve->GetDegree();
    bool clamped = IsStartClamped(curve);
    IwExtent1d iv = curve->GetNaturalInterval();
    std::vector<HomogeneousPoint> points = GetCurveControlPointsHomogeneous(curve);
    points.erase(points.begin() + index);
    long degree = p;
    // A single span has no inner knot to give up, so the degree drops instead. A cubic with 4
    // poles becomes a quadratic with 3 over the knots 0 0 0 1 1 1.
    if (n == p + 1) {
        degree = p - 1;
        knots.assign(static_cast<size_t>(p), 0.0);
        knots.insert(knots.end(), static_cast<size_t>(p), 1.0);
    } else {
        long k = static_cast<long>(knots.size());
        if (index == 0)
            knots.erase(knots.begin());
        else if (index == n - 1)
            knots.pop_back();
        else {
            // Chooses the knot at about the same relative place as the pole. With 6 poles and 10
            // knots, pole 2 gives 2 / 5 * 7 = 2.8, rounded to 3, so knot 4 goes, the first inner
            // knot of a cubic.
            long r = std::lround(static_cast<double>(index) / static_cast<double>(n - 1) *
                                 static_cast<double>(k - 3));
            long pos = std::min(r + 1, k - 1);
            knots.erase(knots.begin() + pos);
        }
    }
    if (degree < 1)
        return;
    // The removed knot may have been one of the repeats at an end, so both ends are filled again.
    // In the cubic 0 0 0 0 1 2 3 3 3 3, pole 1 takes out a zero; the refill turns the 1 into 0,
    // and the end stays clamped.
    if (clamped) {
        double lo = n == p + 1 ? 0.0 : iv.GetMin(), hi = n == p + 1 ? 1.0 : iv.GetMax();
        for (long i = 0; i <= degree && i < static_cast<long>(knots.size()); ++i) {
            knots[static_cast<size_t>(i)] = lo;
            knots[knots.size() - 1 - static_cast<size_t>(i)] = hi;
        }
    }
    if (!SetCurveData(curve, curve->GetDim(), degree, knots, rational, points))
        return;
    // The old interval is put back, which also undoes the 0 to 1 range used for a single span.
    if (clamped)
        curve->EditParameterization(iv);
}

// Decides whether MoveSeamInPlace may rotate the curve. The ends must agree in position and
// derivatives, the unclamped form must follow the periodic rule in poles and knots, and no inner
// knot may be repeated so often that a corner is possible there.
bool IsCurvePeriodicSmooth(const IwBSplineCurve* curve) {
    if (!curve || curve->IsEmpty())
        return false;
    long p = curve->GetDegree();
    if (p == 1 || curve->GetNumberControlPoints() - p <= 2)
        return false;
    // The number of values compared at the ends: position, first and second derivative from degree
    // 3 up, position and first derivative at degree 2.
    long b = std::min<long>(p, 3);
    IwExtent1d iv = curve->GetNaturalInterval();
    IwVector3d s[4], e[4];
    // The derivatives are taken from inside the curve at both ends, from above at the start and
    // from below at the end.
    if (curve->Evaluate(iv.GetMin(), b - 1, IW_EVAL_FROM_ABOVE, s) != IW_SUCCESS ||
        curve->Evaluate(iv.GetMax(), b - 1, IW_EVAL_FROM_BELOW, e) != IW_SUCCESS)
        return false;
    // Derivatives compare per unit of the interval so that the parameter scale does not matter.
    for (long k = 0; k < b; ++k) {
        IwVector3d d = s[k] - e[k];
        if (std::abs(d.x) > 1e-5 || std::abs(d.y) > 1e-5 || std::abs(d.z) > 1e-5)
            return false;
    }
    // The periodic form repeats its first p control points at its end.
    std::unique_ptr<IwBSplineCurve> periodic(CopyBSplineCurve(curve));
    if (!periodic)
        return false;
    if (!ApplyNLibCurunc(periodic.get()))
        return false;
    std::vector<HomogeneousPoint> h = GetCurveControlPointsHomogeneous(periodic.get());
    const size_t n = h.size(), pp = static_cast<size_t>(p);
    if (n < 2 * pp)
        return false;
    // Compares the weights along with the coordinates, since a repeated pole with another weight
    // would change the shape at the seam.
    for (size_t i = 0; i < pp; ++i)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(h[i][c] - h[n - pp + i][c]) > 1e-5)
                return false;
    // Its interior knot spacings repeat at both ends.
    const std::vector<double>& pk = periodic->GetKnots();
    if (pk.size() >= 2) {
        std::vector<double> inner(pk.begin() + 1, pk.end() - 1);
        // The same number of spacings that CompletePeriodicKnots copies and the rotation in
        // MoveSeamInPlace takes as repeated.
        const size_t s = 2 * pp - 2;
        if (inner.size() < s + 1)
            return false;
        for (size_t i = 0; i < s; ++i) {
            double first = inner[i + 1] - inner[i];
            double last = inner[inner.size() - s - 1 + i + 1] - inner[inner.size() - s - 1 + i];
            if (std::abs(first - last) > 1e-5)
                return false;
        }
    }
    const std::vector<double>& knots = curve->GetKnots();
    // Counts equal neighbours among the inner knots. A knot repeated p times lets the curve have a
    // corner: at degree 3, the knots 1 1 1 reach a run of 3 and fail the test.
    long run = 1;
    for (size_t i = static_cast<size_t>(p) + 2; i + static_cast<size_t>(p) < knots.size(); ++i) {
        run = std::abs(knots[i] - knots[i - 1]) <= 1e-12 ? run + 1 : 1;
        if (run >= p)
            return false;
    }
    return true;
}

// An analytic curve is converted first, so the caller's pointer may refer to a new object
// afterwards.
void MoveCurveStartPoint(IwBSplineCurve*& curve, const Point3d& point) {
    EnsureBSplineCurve(curve);
    if (curve)
        curve->EditEndPoint(ToIwPoint(point), true);
}

void MoveCurveEndPoint(IwBSplineCurve*& curve, const Point3d& point) {
    EnsureBSplineCurve(curve);
    if (curve)
        curve->EditEndPoint(ToIwPoint(point), false);
}

namespace {
// Turns the end tangent by moving the pole next to the end, whose distance is kept; the end point
// itself stays. Poles at (0,0,0) and (3,4,0) with direction (1,0,0) put the second pole at
// (5,0,0). A zero direction changes nothing.
void SetEndDirection(IwBSplineCurve*& curve, Point3d d, bool atStart) {
    if (!curve || IsZeroVector(d))
        return;
    EnsureBSplineCurve(curve);
    d.Normalize();
    // At degree 1 the second pole lies on the curve as a corner or the far end, so the degree is
    // raised to get a pole that steers the tangent alone.
    if (curve->GetDegree() == 1)
        curve->DegreeElevate(2);
    long n = curve->GetNumberControlPoints();
    if (n < 2)
        return;
    if (atStart) {
        Point3d p0 = FromIwPoint(curve->GetControlPoint(0)), p1 = FromIwPoint(curve->GetControlPoint(1));
        curve->SetControlPoint(1, ToIwPoint(p0 + d * PointDistance(p0, p1)));
    } else {
        Point3d pl = FromIwPoint(curve->GetControlPoint(n - 1)),
                pm = FromIwPoint(curve->GetControlPoint(n - 2));
        // The direction points along travel, so the pole before the end lies backwards from it.
        curve->SetControlPoint(n - 2, ToIwPoint(pl - d * PointDistance(pl, pm)));
    }
}
} // namespace

void SetCurveStartDirection(IwBSplineCurve*& curve, const Point3d& direction) {
    SetEndDirection(curve, direction, true);
}

void SetCurveEndDirection(IwBSplineCurve*& curve, const Point3d& direction) {
    SetEndDirection(curve, direction, false);
}

// Makes the end of a and the start of b coincide, then smooths a slight kink between them. Both
// pointers may be replaced, because moving an end converts an analytic curve.
void MatchCurveEnds(IwBSplineCurve*& a, IwBSplineCurve*& b) {
    if (!a || !b)
        return;
    Point3d e = GetCurveEndPoint(a), s = GetCurveStartPoint(b), m = MidPoint(e, s);
    // Tangents are read before the ends move, since moving an end can turn the curve there.
    Point3d ta = GetCurveEndTangent(a), tb = GetCurveStartTangent(b);
    bool fixedA = IsAnalyticCurve(a), fixedB = IsAnalyticCurve(b);
    // A lone analytic curve stays as it is and the other one comes to it. Otherwise two curves
    // that are both rational or both not meet halfway, and in a mixed pair the rational one stays
    // put.
    if (fixedA && !fixedB)
        MoveCurveStartPoint(b, e);
    else if (fixedB && !fixedA)
        MoveCurveEndPoint(a, s);
    else if (a->IsRational() == b->IsRational()) {
        MoveCurveEndPoint(a, m);
        MoveCurveStartPoint(b, m);
    } else if (a->IsRational())
        MoveCurveStartPoint(b, e);
    else
        MoveCurveEndPoint(a, s);
    if (IsZeroVector(ta) || IsZeroVector(tb))
        return;
    double dot = ta.Dot(tb);
    // Leaves directions that already agree alone, and also angles of half a degree or more, which
    // are kept as real corners.
    if (dot >= 0.999999999999 || !(dot > std::cos(0.5 * kPi / 180)))
        return;
    long pa = a->GetDegree(), pb = b->GetDegree();
    // A curve of degree 2 or less keeps its direction and the higher one adapts to it. If both are
    // above 2, they share the bisector: a kink of 0.3 degrees turns each by 0.15. If neither is,
    // the kink stays.
    if (pa > 2 && pb <= 2)
        SetCurveEndDirection(a, tb);
    else if (pa > 2 && pb > 2) {
        Point3d d = ta + tb;
        if (IsZeroVector(d))
            return;
        d.Normalize();
        SetCurveEndDirection(a, d);
        SetCurveStartDirection(b, d);
    } else if (pa <= 2 && pb > 2)
        SetCurveStartDirection(b, ta);
}

void ReverseCurveParameterization(IwCurve* curve) {
    if (curve && curve->IsKindOf(IW_BSPLINE_CURVE))
        static_cast<IwBSplineCurve*>(curve)->ReverseParameterization();
}

// Cuts the curve to the part between a and b and labels it with exactly that interval. An empty or
// reversed range, or one that misses the curve, changes nothing.
void TrimCurveToInterval(double a, double b, IwBSplineCurve* curve) {
    if (!curve || !(b > a))
        return;
    // Ends close to a knot move onto it, which avoids tiny leftover spans. For a = 0.00001, b = 5
    // and a knot at 0, the tolerance is about 0.00005, so the cut starts at 0.
    double tol = (b - a) * 1e-5, a2 = a, b2 = b;
    for (double k : curve->GetKnots()) {
        if (std::abs(k - a) <= tol)
            a2 = k;
        if (std::abs(k - b) <= tol)
            b2 = k;
    }
    IwExtent1d iv = curve->GetNaturalInterval();
    a2 = std::max(a2, iv.GetMin());
    b2 = std::min(b2, iv.GetMax());
    if (!(b2 > a2))
        return;
    if (a2 > iv.GetMin() || b2 < iv.GetMax())
        curve->Trim(IwExtent1d(a2, b2));
    // Applied even when nothing was trimmed, so the caller gets a to b although snapping or
    // clamping shifted the actual cut.
    curve->EditParameterization(IwExtent1d(a, b));
}

void ParameterizeByControlPolygonLength(IwBSplineCurve* curve) {
    if (!curve || curve->IsEmpty())
        return;
    // The lower limit keeps the interval from being empty when the poles all coincide.
    double length = std::max(ControlPolygonLength(curve), 1e-10);
    curve->EditParameterization(IwExtent1d(0, length));
}

void TransformIwCurve(IwCurve* curve, const Matrix4d& m) {
    if (!curve)
        return;
    if (IsProjectiveMatrix(m) && curve->IsKindOf(IW_BSPLINE_CURVE)) {
        auto* b = static_cast<IwBSplineCurve*>(curve);
        // A projective matrix gives poles differing weights, so the curve must be able to hold
        // weights before its points are transformed.
        MakeCurveRational(b);
        for (long i = 0; i < b->GetNumberControlPoints(); ++i) {
            double h[4];
            b->GetHomogeneousControlPoint(i, h);
            TransformHomogeneousPoint(m, h, h);
            b->SetHomogeneousControlPoint(i, h);
        }
        return;
    }
    // Row-vector matrix to the kernel's column-vector form: the transpose.
    std::array<double, 16> t;
    // Translation shows the change of layout: it sits in elements 12 to 14 of the row-vector
    // matrix and lands in 3, 7 and 11 here.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[static_cast<size_t>(4 * r + c)] = m[static_cast<size_t>(4 * c + r)];
    curve->Transform(IwTransform(t));
}
