// Local solves of one curve against another from two seed parameters: the nearest local minimum of their
// distance (and so a meeting point), and the circle of a given radius touching both.
#include "kernel/geom/IwCurve.h"

#include <algorithm>
#include <cmath>

namespace {

struct CurvePoint {
    IwVector3d d[3]; // point, first and second derivative
};

bool EvaluateAt(const IwCurve& curve, double t, CurvePoint& out) {
    if (curve.Evaluate(t, 2, IW_EVAL_FROM_ABOVE, out.d) != IW_SUCCESS)
        return false;
    if (curve.GetDim() == 2)
        for (IwVector3d& v : out.d)
            v.z = 0;
    return std::isfinite(out.d[0].x) && std::isfinite(out.d[0].y) && std::isfinite(out.d[0].z);
}

// The smallest parameter step that still counts as a move inside the interval.
double NegligibleStep(const IwExtent1d& interval) {
    return 1e-15 * std::max({1.0, std::fabs(interval.GetMin()), std::fabs(interval.GetMax())}) +
           1e-13 * interval.GetLength();
}

// Solves the 2 × 2 system [a b; c d] x = r; false when it is singular.
bool Solve2(double a, double b, double c, double d, double r0, double r1, double& x0, double& x1) {
    const double det = a * d - b * c;
    const double scale = std::max({std::fabs(a * d), std::fabs(b * c), 1e-300});
    if (!(std::fabs(det) > 1e-14 * scale))
        return false;
    x0 = (r0 * d - b * r1) / det;
    x1 = (a * r1 - c * r0) / det;
    return std::isfinite(x0) && std::isfinite(x1);
}

// Damped Newton descent of half the squared distance |A(s) - B(t)|² / 2 from (s, t), kept in the
// intervals. A parameter held at an end of its interval by the slope is fixed there and the other one
// descends alone. Where the Hessian is not positive the Gauss-Newton matrix (with a touch of damping for
// parallel tangents) is used instead, and a step that does not lower the distance falls back to the
// steepest descent.
bool DescendDistance(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                     double& s, double& t, long iterations, double& distance) {
    CurvePoint pa, pb;
    if (!EvaluateAt(a, s, pa) || !EvaluateAt(b, t, pb))
        return false;
    const double stepA = NegligibleStep(ia), stepB = NegligibleStep(ib);
    double f = 0.5 * (pa.d[0] - pb.d[0]).LengthSquared();
    // Tries the step (ds, dt), halving it until the distance drops; false when it never does.
    auto tryStep = [&](double ds, double dt) {
        for (int halving = 0; halving < 60; ++halving) {
            const double ns = std::clamp(s + ds, ia.GetMin(), ia.GetMax());
            const double nt = std::clamp(t + dt, ib.GetMin(), ib.GetMax());
            if (std::fabs(ns - s) <= stepA && std::fabs(nt - t) <= stepB)
                return false;
            CurvePoint qa, qb;
            if (!EvaluateAt(a, ns, qa) || !EvaluateAt(b, nt, qb))
                return false;
            const double nf = 0.5 * (qa.d[0] - qb.d[0]).LengthSquared();
            if (nf < f) {
                s = ns, t = nt, pa = qa, pb = qb, f = nf;
                return true;
            }
            ds *= 0.5, dt *= 0.5;
        }
        return false;
    };
    for (long iteration = 0; iteration < iterations && f > 0; ++iteration) {
        const IwVector3d d = pa.d[0] - pb.d[0];
        const double g0 = d.Dot(pa.d[1]), g1 = -d.Dot(pb.d[1]);
        const double aa = pa.d[1].LengthSquared(), bb = pb.d[1].LengthSquared(), ab = -pa.d[1].Dot(pb.d[1]);
        const double h00 = aa + d.Dot(pa.d[2]), h11 = bb - d.Dot(pb.d[2]), h01 = ab;
        const bool heldA = (s <= ia.GetMin() && g0 > 0) || (s >= ia.GetMax() && g0 < 0);
        const bool heldB = (t <= ib.GetMin() && g1 > 0) || (t >= ib.GetMax() && g1 < 0);
        if (heldA && heldB)
            break;
        const double damping = 1e-9 * (aa + bb) + 1e-300;
        double ds = 0, dt = 0;
        if (heldA) {
            dt = -g1 / (h11 > 0 ? h11 : bb + damping);
        } else if (heldB) {
            ds = -g0 / (h00 > 0 ? h00 : aa + damping);
        } else {
            const bool positive = h00 > 0 && h11 > 0 && h00 * h11 - h01 * h01 > 1e-14 * h00 * h11;
            if ((!positive || !Solve2(h00, h01, h01, h11, -g0, -g1, ds, dt)) &&
                !Solve2(aa + damping, h01, h01, bb + damping, -g0, -g1, ds, dt))
                ds = dt = 0;
        }
        const double oldS = s, oldT = t;
        if (!(std::isfinite(ds) && std::isfinite(dt) && tryStep(ds, dt))) {
            // Steepest descent, scaled to the step that would reach zero distance on the tangent model.
            const double gg = (heldA ? 0 : g0 * g0) + (heldB ? 0 : g1 * g1);
            if (!(gg > 0))
                break;
            const double scale = f / gg;
            if (!tryStep(heldA ? 0 : -g0 * scale, heldB ? 0 : -g1 * scale))
                break;
        }
        if (std::fabs(s - oldS) <= 1e3 * stepA && std::fabs(t - oldT) <= 1e3 * stepB)
            break;
    }
    distance = std::sqrt(2 * f);
    return std::isfinite(distance);
}

// The centre of the circle of radius r touching the curve at a point: along the curve's unit normal in the
// plane (n × tangent), on the given side; with its derivative along the curve.
bool OffsetPoint(const CurvePoint& p, const IwVector3d& normal, double radius, double side,
                 IwVector3d& centre, IwVector3d& derivative) {
    const IwVector3d w = normal.Cross(p.d[1]), dw = normal.Cross(p.d[2]);
    const double length = w.Length();
    if (!(length > 1e-12 * std::max(1.0, p.d[1].Length())))
        return false;
    const IwVector3d n = w * (1 / length);
    const IwVector3d dn = (dw - n * n.Dot(dw)) * (1 / length);
    centre = p.d[0] + n * (side * radius);
    derivative = p.d[1] + dn * (side * radius);
    return true;
}

bool SolveTangentCircle(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                        double radius, const IwVector3d* givenNormal, double tolerance, long iterations,
                        double& s, double& t, IwVector3d& centre) {
    CurvePoint pa, pb;
    if (!EvaluateAt(a, s, pa) || !EvaluateAt(b, t, pb))
        return false;
    IwVector3d normal = givenNormal ? *givenNormal : pa.d[1].Cross(pb.d[1]);
    if (!givenNormal && normal.LengthSquared() < 1e-20 * pa.d[1].LengthSquared() * pb.d[1].LengthSquared())
        normal = (pb.d[0] - pa.d[0]).Cross(pa.d[1]);
    if (!(normal.LengthSquared() > 1e-24))
        return false;
    normal = normal.Unit();
    // The sides: the pair of candidate centres nearest each other at the seeds.
    double sideA = 1, sideB = 1, best = HUGE_VAL;
    for (double sa : {1.0, -1.0})
        for (double sb : {1.0, -1.0}) {
            IwVector3d ca, cb, da, db;
            if (!OffsetPoint(pa, normal, radius, sa, ca, da) || !OffsetPoint(pb, normal, radius, sb, cb, db))
                return false;
            const double gap = (ca - cb).LengthSquared();
            if (gap < best)
                best = gap, sideA = sa, sideB = sb;
        }
    // Two in-plane axes: the gap's component along the normal is left out.
    IwVector3d x = std::fabs(normal.x) < 0.9 ? IwVector3d(1, 0, 0) : IwVector3d(0, 1, 0);
    x = (x - normal * normal.Dot(x)).Unit();
    const IwVector3d y = normal.Cross(x);
    auto gapOf = [&](const CurvePoint& qa, const CurvePoint& qb, IwVector3d& ca, IwVector3d& da,
                     IwVector3d& cb, IwVector3d& db, double& size) {
        if (!OffsetPoint(qa, normal, radius, sideA, ca, da) ||
            !OffsetPoint(qb, normal, radius, sideB, cb, db))
            return false;
        const IwVector3d g = ca - cb;
        size = std::hypot(g.Dot(x), g.Dot(y));
        return std::isfinite(size);
    };
    IwVector3d ca, da, cb, db;
    double gap = 0;
    if (!gapOf(pa, pb, ca, da, cb, db, gap))
        return false;
    const double stepA = NegligibleStep(ia), stepB = NegligibleStep(ib);
    for (long iteration = 0; iteration < iterations && gap > tolerance; ++iteration) {
        const IwVector3d g = ca - cb;
        double ds = 0, dt = 0;
        if (!Solve2(da.Dot(x), -db.Dot(x), da.Dot(y), -db.Dot(y), -g.Dot(x), -g.Dot(y), ds, dt))
            return false;
        double ns = std::clamp(s + ds, ia.GetMin(), ia.GetMax());
        double nt = std::clamp(t + dt, ib.GetMin(), ib.GetMax());
        bool moved = false;
        for (int halving = 0; halving < 40; ++halving) {
            if (std::fabs(ns - s) <= stepA && std::fabs(nt - t) <= stepB)
                break;
            CurvePoint qa, qb;
            IwVector3d nca, nda, ncb, ndb;
            double ngap = 0;
            if (!EvaluateAt(a, ns, qa) || !EvaluateAt(b, nt, qb))
                return false;
            if (gapOf(qa, qb, nca, nda, ncb, ndb, ngap) && ngap < gap) {
                s = ns, t = nt, ca = nca, da = nda, cb = ncb, db = ndb, gap = ngap;
                moved = true;
                break;
            }
            ns = s + 0.5 * (ns - s);
            nt = t + 0.5 * (nt - t);
        }
        if (!moved)
            break;
    }
    if (!(gap <= tolerance))
        return false;
    centre = (ca + cb) * 0.5;
    return true;
}

bool ValidInterval(const IwExtent1d& interval) {
    return std::isfinite(interval.GetMin()) && std::isfinite(interval.GetMax()) &&
           interval.GetMin() <= interval.GetMax();
}

} // namespace

IwStatus IwCurve::LocalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                                  const IwExtent1d& otherInterval, long operation, double tolerance,
                                  double startThis, double startOther, long maxIterations, double radius,
                                  const IwVector3d* normal, IwSolutionArray& solutions) const {
    if (operation != IW_SO_MINIMIZE && operation != IW_SO_INTERSECT && operation != IW_SO_TANGENT_CIRCLE)
        return IW_ERR_NOT_SUPPORTED;
    if (!ValidInterval(interval) || !ValidInterval(otherInterval) || !std::isfinite(startThis) ||
        !std::isfinite(startOther) || !(tolerance >= 0))
        return IW_ERR_BAD_ARGUMENT;
    if (operation == IW_SO_TANGENT_CIRCLE && (!(radius > 0) || !std::isfinite(radius)))
        return IW_ERR_BAD_ARGUMENT;
    const long iterations = maxIterations > 0 ? maxIterations : 100;
    double s = std::clamp(startThis, interval.GetMin(), interval.GetMax());
    double t = std::clamp(startOther, otherInterval.GetMin(), otherInterval.GetMax());
    CurvePoint seedA, seedB;
    if (!EvaluateAt(*this, s, seedA) || !EvaluateAt(other, t, seedB))
        return IW_ERR_EMPTY_OBJECT;
    IwVector3d point;
    double distance = 0;
    if (operation == IW_SO_TANGENT_CIRCLE) {
        if (!SolveTangentCircle(*this, interval, other, otherInterval, radius, normal, tolerance, iterations,
                                s, t, point))
            return IW_SUCCESS;
    } else {
        if (!DescendDistance(*this, interval, other, otherInterval, s, t, iterations, distance))
            return IW_SUCCESS;
        if (operation == IW_SO_INTERSECT && distance > tolerance)
            return IW_SUCCESS;
        if (EvaluatePoint(s, point) != IW_SUCCESS)
            return IW_SUCCESS;
    }
    IwSolution solution(const_cast<IwCurve*>(this), {s, t, point.x, point.y, point.z}, distance);
    solution.m_pObject2 = const_cast<IwCurve*>(&other);
    solutions.Add(solution);
    return IW_SUCCESS;
}
