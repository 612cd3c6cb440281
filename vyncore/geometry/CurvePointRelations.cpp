/*
 * Turns tangency and perpendicularity into scalar functions of curve parameters and finds their
 * zeros. For tangents from a point, the curve is sampled evenly: if curve and point share a plane,
 * a signed sine is bracketed where it changes sign, otherwise a squared sine is minimised around
 * its low samples. Perpendiculars from a point go to the kernel's global solver. The two-curve
 * solves each build a pair of residuals and pass them to one Newton iteration, which writes the
 * parameters back only on success.
 */
#include "geometry/CurvePointRelations.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSolution.h"

namespace {

struct CurveJet {
    Point3d p, d1, d2;
};

bool Evaluate(const IwCurve* curve, double t, CurveJet& jet) {
    IwVector3d r[3];
    // On failure the jet is left as it was, so the result must be tested before the jet is read.
    if (curve->Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r) != IW_SUCCESS)
        return false;
    jet.p = {r[0].x, r[0].y, r[0].z};
    jet.d1 = {r[1].x, r[1].y, r[1].z};
    jet.d2 = {r[2].x, r[2].y, r[2].z};
    return true;
}

// The sine squared of the angle between the tangent at t and the direction to the point (1 when either is
// zero).
double TangentMisfit(const IwCurve* curve, const Point3d& point, double t) {
    CurveJet jet;
    if (!Evaluate(curve, t, jet))
        return 1;
    const Point3d toPoint = point - jet.p;
    const double a = jet.d1.Dot(jet.d1), b = toPoint.Dot(toPoint);
    // These are squared lengths, so 1e-300 corresponds to a length of 1e-150. The returned 1 is
    // the largest possible misfit, so a point lying on the curve does not pass as a tangency.
    if (a < 1e-300 || b < 1e-300)
        return 1;
    const Point3d c = CrossProduct(jet.d1, toPoint);
    // The squared sine needs no root or arcsine, so callers compare it with the squared tolerance.
    // Tangent (1,0,0) and direction (3,4,0) give 16 / (1 * 25) = 0.64, a sine of 0.8.
    return c.Dot(c) / (a * b);
}

// The signed measure n.(C' x (P - C)) / (|C'| |P - C|) for a fixed normal.
double TangentSign(const IwCurve* curve, const Point3d& point, const Point3d& normal, double t, bool* ok) {
    CurveJet jet;
    *ok = false;
    if (!Evaluate(curve, t, jet))
        return 0;
    const Point3d toPoint = point - jet.p;
    const double a = jet.d1.Length(), b = toPoint.Length();
    if (a < 1e-150 || b < 1e-150)
        return 0;
    *ok = true;
    // The sign tells on which side of the tangent line the point lies, so it flips where the
    // tangent line sweeps across the point.
    return normal.Dot(CrossProduct(jet.d1, toPoint)) / (a * b);
}

// The sample parameters: evenly spread, dense enough to separate neighbouring solutions of a typical
// modelling curve.
std::vector<double> Samples(const IwExtent1d& interval, int count) {
    std::vector<double> t(count + 1);
    for (int i = 0; i <= count; ++i)
        t[i] = interval.GetMin() + (interval.GetMax() - interval.GetMin()) * i / count;
    // Set exactly, since rounding in the formula above could put the last sample slightly off the
    // interval end.
    t[count] = interval.GetMax();
    return t;
}

// Golden-section search: f should have a single minimum between lo and hi, otherwise some local
// minimum is returned. Each step costs one new evaluation, because the kept inner point already
// sits at the golden ratio of the smaller bracket. On [0, 1] the inner points are 0.382 and 0.618;
// if the first is lower, the bracket becomes [0, 0.618] and 0.382 serves as its upper inner point.
double GoldenMinimum(const std::function<double(double)>& f, double lo, double hi) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 200 && b - a > 1e-15 * (1 + std::fabs(a) + std::fabs(b)); ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return fc < fd ? c : d;
}

// A root of f between a and b (f(a), f(b) of opposite signs): bisection with secant steps.
double Bracketed(const std::function<double(double)>& f, double a, double b, double fa, double fb) {
    for (int i = 0; i < 200 && b - a > 1e-16 * (1 + std::fabs(a) + std::fabs(b)); ++i) {
        // The secant estimate: a = 0, b = 4, fa = -1, fb = 3 gives m = 1.
        double m = a - fa * (b - a) / (fb - fa);
        // The negated test also catches a NaN estimate. Bisecting on every third step guarantees
        // that the bracket keeps shrinking even when the secant steps crawl in from one side.
        if (!(m > a && m < b) || i % 3 == 2)
            m = (a + b) / 2;
        const double fm = f(m);
        if (fm == 0)
            return m;
        // The end whose sign matches is replaced, so f(a) and f(b) keep opposite signs.
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
            fb = fm;
        }
    }
    return std::fabs(fa) < std::fabs(fb) ? a : b;
}

// Only entries from index from onwards are compared, so values the caller already had in out
// neither block a new root nor get merged with it.
void AddDistinct(std::vector<double>& out, std::size_t from, double t, double gap) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (std::fabs(out[i] - t) <= gap)
            return;
    out.push_back(t);
}

// The normal of the plane holding the curve's control points and the point, when there is one.
bool CommonPlaneNormal(const IwCurve* curve, const Point3d& point, Point3d& normal) {
    const IwExtent1d interval = curve->GetNaturalInterval();
    std::vector<Point3d> points{point};
    for (double t : Samples(interval, 16)) {
        IwPoint3d p;
        if (curve->EvaluatePoint(t, p) != IW_SUCCESS)
            return false;
        points.push_back({p.x, p.y, p.z});
    }
    Point3d best;
    double bestLength = 0;
    // Every pair of samples is tried and the longest cross product wins, because nearly collinear
    // pairs would give a poorly determined normal.
    for (std::size_t i = 1; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const Point3d n = CrossProduct(points[i] - points[0], points[j] - points[0]);
            const double length = n.Length();
            if (length > bestLength) {
                bestLength = length;
                best = n;
            }
        }
    // All samples lie on one line through the point, so no single plane is defined.
    if (bestLength < 1e-200)
        return false;
    best = best * (1 / bestLength);
    double scale = 0;
    for (const Point3d& p : points)
        scale = std::max(scale, (p - points[0]).Length());
    // The flatness limit is absolute for small shapes and grows with the largest distance from the
    // point for big ones.
    for (const Point3d& p : points)
        if (std::fabs((p - points[0]).Dot(best)) > 1e-10 * (1 + scale))
            return false;
    normal = best;
    return true;
}

// Newton iteration on two unknowns with a Jacobian from finite differences. The residual callback
// returns false where it is undefined, which ends the solve. ta and tb are changed only when true
// is returned.
bool Newton2(const std::function<bool(double, double, double*)>& residual, const IwCurve* a, const IwCurve* b,
             double tolerance, double& ta, double& tb) {
    const IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    double x = ta, y = tb;
    const double ha = 1e-7 * std::max(1.0, ia.GetLength()), hb = 1e-7 * std::max(1.0, ib.GetLength());
    for (int iteration = 0; iteration < 60; ++iteration) {
        double f[2], fx[2], fy[2];
        if (!residual(x, y, f))
            return false;
        // The early exit asks for a millionth of the tolerance; the full tolerance is accepted
        // only once the steps stall or the iterations run out.
        if (std::fabs(f[0]) <= tolerance * 1e-6 && std::fabs(f[1]) <= tolerance * 1e-6) {
            ta = x;
            tb = y;
            return true;
        }
        // The difference step turns backwards near the upper end so that the curves are not
        // evaluated beyond their intervals.
        const double xs = x + ha <= ia.GetMax() ? ha : -ha, ys = y + hb <= ib.GetMax() ? hb : -hb;
        if (!residual(x + xs, y, fx) || !residual(x, y + ys, fy))
            return false;
        const double j00 = (fx[0] - f[0]) / xs, j10 = (fx[1] - f[1]) / xs;
        const double j01 = (fy[0] - f[0]) / ys, j11 = (fy[1] - f[1]) / ys;
        const double det = j00 * j11 - j01 * j10;
        // A singular Jacobian gives no direction to step in, for example when both residuals
        // respond to the parameters in the same proportion.
        if (!std::isfinite(det) || std::fabs(det) < 1e-300)
            return false;
        double dx = -(j11 * f[0] - j01 * f[1]) / det, dy = -(-j10 * f[0] + j00 * f[1]) / det;
        // Steps are limited to a quarter of each interval so the solve stays near its start.
        const double maxA = ia.GetLength() / 4, maxB = ib.GetLength() / 4;
        if (std::fabs(dx) > maxA)
            dx = std::copysign(maxA, dx);
        if (std::fabs(dy) > maxB)
            dy = std::copysign(maxB, dy);
        // Clamping keeps the iterate on the curves. At an interval end the computed step may stay
        // large without any movement, and the test after the loop then decides.
        x = std::clamp(x + dx, ia.GetMin(), ia.GetMax());
        y = std::clamp(y + dy, ib.GetMin(), ib.GetMax());
        if (std::fabs(dx) < 1e-15 * (1 + std::fabs(x)) && std::fabs(dy) < 1e-15 * (1 + std::fabs(y))) {
            if (!residual(x, y, f))
                return false;
            if (std::fabs(f[0]) <= tolerance && std::fabs(f[1]) <= tolerance) {
                ta = x;
                tb = y;
                return true;
            }
            return false;
        }
    }
    double f[2];
    if (residual(x, y, f) && std::fabs(f[0]) <= tolerance && std::fabs(f[1]) <= tolerance) {
        ta = x;
        tb = y;
        return true;
    }
    return false;
}

} // namespace

void FindTangentParametersFromPoint(const IwCurve* curve, const Point3d& point, double tolerance,
                                    std::vector<double>& out) {
    if (!curve)
        return;
    const IwExtent1d interval = curve->GetNaturalInterval();
    if (!(interval.GetLength() > 0))
        return;
    // Marks where this call's results begin, as out may already hold entries.
    const std::size_t first = out.size();
    const double gap = 1e-9 * interval.GetLength();
    const std::vector<double> t = Samples(interval, 512);
    Point3d normal;
    // In a common plane the sine has a sign, so tangencies are crossings that can be bracketed; in
    // space only its magnitude is meaningful.
    if (CommonPlaneNormal(curve, point, normal)) {
        std::vector<double> g(t.size());
        std::vector<bool> ok(t.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            bool valid = false;
            g[i] = TangentSign(curve, point, normal, t[i], &valid);
            ok[i] = valid;
        }
        auto f = [&](double s) {
            bool valid = false;
            return TangentSign(curve, point, normal, s, &valid);
        };
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (!ok[i])
                continue;
            // A root exactly on a sample is taken here. The bracket branch requires non-zero
            // values at both ends, so the same root is not found again from the neighbouring span.
            if (g[i] == 0) {
                AddDistinct(out, first, t[i], gap);
            } else if (i + 1 < t.size() && ok[i + 1] && g[i + 1] != 0 && (g[i] < 0) != (g[i + 1] < 0)) {
                const double root = Bracketed(f, t[i], t[i + 1], g[i], g[i + 1]);
                // A sign change through a pole (the point lies on the curve) is no tangency.
                if (TangentMisfit(curve, point, root) <= tolerance * tolerance)
                    AddDistinct(out, first, root, gap);
            }
        }
        return;
    }
    std::vector<double> m(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        m[i] = TangentMisfit(curve, point, t[i]);
    auto f = [&](double s) { return TangentMisfit(curve, point, s); };
    // The squared sine touches zero without crossing it, so the search starts from samples no
    // higher than their neighbours. An end sample has just one neighbour to beat. Equal neighbours
    // may both qualify, and AddDistinct merges what they converge to.
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool left = i == 0 || m[i] <= m[i - 1], right = i + 1 == t.size() || m[i] <= m[i + 1];
        if (!left || !right)
            continue;
        const double lo = t[i == 0 ? 0 : i - 1], hi = t[i + 1 == t.size() ? i : i + 1];
        const double s = GoldenMinimum(f, lo, hi);
        // A local minimum need not be a tangency; it counts only if the angle is small enough.
        if (f(s) <= tolerance * tolerance)
            AddDistinct(out, first, s, gap);
    }
}

void FindPerpendicularParametersFromPoint(const IwCurve* curve, const Point3d& point, double tolerance,
                                          std::vector<double>& out) {
    if (!curve)
        return;
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_EXTREMA, {point.x, point.y, point.z},
                                tolerance, nullptr, nullptr, solutions) != IW_SUCCESS)
        return;
    // The first entry of each solution is the curve parameter. A failed solve has already returned
    // with out unchanged.
    for (std::size_t i = 0; i < solutions.GetSize(); ++i)
        if (!solutions[i].m_vEnd.empty())
            out.push_back(solutions[i].m_vEnd[0]);
}

bool SolveTwoCurveTangency(const IwCurve* a, const IwCurve* b, const Point3d& planeNormal, double tolerance,
                           double& ta, double& tb) {
    if (!a || !b)
        return false;
    auto residual = [&](double x, double y, double* f) {
        CurveJet ja, jb;
        if (!Evaluate(a, x, ja) || !Evaluate(b, y, jb))
            return false;
        const Point3d d = jb.p - ja.p;
        const double ld = d.Length(), la = ja.d1.Length(), lb = jb.d1.Length();
        // The direction between the points is undefined where the curves meet, so the solve stops
        // there.
        if (ld < 1e-150 || la < 1e-150 || lb < 1e-150)
            return false;
        // With a unit plane normal both residuals are sines, so the tolerance acts as an angle.
        f[0] = planeNormal.Dot(CrossProduct(ja.d1, d)) / (la * ld);
        f[1] = planeNormal.Dot(CrossProduct(jb.d1, d)) / (lb * ld);
        return true;
    };
    return Newton2(residual, a, b, tolerance, ta, tb);
}

bool SolveTwoCurvePerpendicularity(const IwCurve* a, const IwCurve* b, double tolerance, double& ta,
                                   double& tb) {
    if (!a || !b)
        return false;
    auto residual = [&](double x, double y, double* f) {
        CurveJet ja, jb;
        if (!Evaluate(a, x, ja) || !Evaluate(b, y, jb))
            return false;
        const Point3d d = jb.p - ja.p;
        const double la = ja.d1.Length(), lb = jb.d1.Length();
        if (la < 1e-150 || lb < 1e-150)
            return false;
        // The connecting vector projected on the unit tangent is a length, so here the tolerance
        // is a distance. Curves that meet give zero for both residuals, so an intersection counts
        // as a solution.
        f[0] = d.Dot(ja.d1) / la;
        f[1] = d.Dot(jb.d1) / lb;
        return true;
    };
    return Newton2(residual, a, b, tolerance, ta, tb);
}
