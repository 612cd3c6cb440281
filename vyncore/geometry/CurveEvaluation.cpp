/*
 * Answers geometric questions about kernel curves: points and tangents, closest parameters,
 * lengths, boxes, planes and orientation, plus a few frame and matrix helpers. Position queries
 * run the kernel's point or curve solver over the natural interval and read the parameter from the
 * solution. Equal-length division works in two steps: LinearizeCurveForDisplay fills a record of
 * points, parameters and running lengths, and the functions taking a LinearizedCurve then search
 * it without touching the curve again. The plane tests on control points feed one least-squares
 * fit, FitPlaneToPointSet. Failure is reported by false, zero or an empty value, and nothing is
 * remembered between calls.
 */
#include "geometry/CurveEvaluation.h"

#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "display/CurveLinearisation.h"
#include "display/ViewCamera.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The kind check is what makes the static_cast valid. Null comes back for a null curve and for one
// of another kind, so callers need a single test.
const IwBSplineCurve* AsBSpline(const IwCurve* curve) {
    return curve && curve->IsKindOf(IW_BSPLINE_CURVE) ? static_cast<const IwBSplineCurve*>(curve) : nullptr;
}

// Keeps a zero vector zero instead of dividing by its length. Callers detect a missing direction
// by testing the result with IsZeroVector.
Point3d UnitOrZero(Point3d v) {
    if (IsZeroVector(v))
        return {};
    v.Normalize();
    return v;
}

// The unit tangent of a B-spline where its first derivative vanishes: the first non-zero higher derivative,
// or the direction to the nearest distinct control point.
Point3d CurveUnitTangentAt(const IwBSplineCurve* curve, double t, int side) {
    // Holds the point and three derivatives, so the order asked for is capped at 3 whatever the
    // degree. A curve of degree 1 has no higher derivative to try and goes straight to the chord
    // below.
    IwVector3d d[4];
    long degree = std::min<long>(curve->GetDegree(), 3);
    if (degree >= 2 && curve->Evaluate(t, degree, static_cast<IwEvalSide_Type>(side), d) == IW_SUCCESS)
        for (long k = 2; k <= degree; ++k)
            if (d[k].LengthSquared() >= kZeroLengthSquared)
                return UnitOrZero(FromIwPoint(d[k]));
    // Last resort when the derivatives give nothing: a chord over a tiny parameter step, on the
    // side asked for. The step is 1e-7 of the interval length but at least 1e-7, and it is cut at
    // the interval ends. With no room left on that side, b equals a and the result is the zero
    // vector.
    IwExtent1d iv = curve->GetNaturalInterval();
    double h = 1e-7 * std::max(1.0, iv.GetLength());
    double a = side == IW_EVAL_FROM_BELOW ? std::max(iv.GetMin(), t - h) : t;
    double b = side == IW_EVAL_FROM_BELOW ? t : std::min(iv.GetMax(), t + h);
    IwPoint3d pa, pb;
    if (b > a && curve->EvaluatePoint(a, pa) == IW_SUCCESS && curve->EvaluatePoint(b, pb) == IW_SUCCESS)
        return UnitOrZero(FromIwPoint(pb - pa));
    return {};
}

std::vector<Point3d> ControlPointsOf(const IwBSplineCurve* curve) {
    return GetCurveControlPoints(curve);
}

// Jacobi eigen decomposition of a symmetric 3 × 3 matrix; the eigenvector of the smallest eigenvalue.
Point3d SmallestEigenvector(double a[3][3]) {
    // Collects the rotations. Once a is diagonal, column i of v is the eigenvector belonging to
    // a[i][i]. The input matrix is overwritten on the way.
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // One rotation clears one off-diagonal pair but partly refills the others, so the three pairs
    // are swept repeatedly until all are practically zero. The limit of 50 sweeps guarantees an
    // end.
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = std::abs(a[0][1]) + std::abs(a[0][2]) + std::abs(a[1][2]);
        if (off < 1e-300)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::abs(a[p][q]) < 1e-300)
                    continue;
                double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller of the two possible tangents, which keeps the rotation within 45
                // degrees and the iteration stable. For a[p][p] = a[q][q] = 2 and a[p][q] = 1,
                // theta is 0, t is 1, c and s are about 0.707, and the diagonal becomes 1 and 3.
                double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // The rows are rotated after the columns and read the values just written. Both
                // halves together form the similarity transform that preserves the eigenvalues;
                // one alone would not.
                for (int k = 0; k < 3; ++k) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    // The diagonal now holds the eigenvalues. On a tie the lowest index wins, so with repeated
    // smallest eigenvalues the vector is just one of many valid ones.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (a[i][i] < a[best][best])
            best = i;
    return {v[0][best], v[1][best], v[2][best]};
}

} // namespace

// A null curve gives the default point, which the caller cannot tell from a curve that really
// starts there.
Point3d GetCurveStartPoint(const IwCurve* curve) {
    IwPoint3d p;
    if (curve)
        curve->EvaluatePoint(curve->GetNaturalInterval().GetMin(), p);
    return FromIwPoint(p);
}

Point3d GetCurveEndPoint(const IwCurve* curve) {
    IwPoint3d p;
    if (curve)
        curve->EvaluatePoint(curve->GetNaturalInterval().GetMax(), p);
    return FromIwPoint(p);
}

// Returns a unit vector, or zero when no direction can be found. The candidate stays zero if the
// kernel evaluation fails, so failure and a vanishing derivative take the same path: B-splines try
// CurveUnitTangentAt, other kinds give up.
Point3d EvaluateCurveTangent(const IwCurve* curve, double t, int side) {
    if (!curve)
        return {};
    IwVector3d d[2];
    Point3d candidate;
    if (curve->EvaluateGeometric(t, 1, static_cast<IwEvalSide_Type>(side), d) == IW_SUCCESS)
        candidate = FromIwPoint(d[1]);
    if (IsZeroVector(candidate)) {
        if (const IwBSplineCurve* b = AsBSpline(curve))
            return CurveUnitTangentAt(b, t, side);
        return {};
    }
    candidate.Normalize();
    return candidate;
}

Point3d GetCurveStartTangent(const IwCurve* curve) {
    return curve ? EvaluateCurveTangent(curve, curve->GetNaturalInterval().GetMin(), IW_EVAL_FROM_BELOW)
                 : Point3d();
}

Point3d GetCurveEndTangent(const IwCurve* curve) {
    return curve ? EvaluateCurveTangent(curve, curve->GetNaturalInterval().GetMax(), IW_EVAL_FROM_BELOW)
                 : Point3d();
}

void EvaluateCurvePointAndTangent(const IwCurve* curve, double t, int side, Point3d& point,
                                  Point3d& tangent) {
    point = {};
    tangent = {};
    if (!curve)
        return;
    // At the exact first or last knot the answer is read from the control points: the end point
    // itself and the direction of the first or last leg of the control polygon. The comparison is
    // exact, so a parameter off by rounding takes the general evaluation below.
    if (const IwBSplineCurve* b = AsBSpline(curve); b && b->GetNumberControlPoints() >= 2) {
        const std::vector<double>& knots = b->GetKnots();
        long n = b->GetNumberControlPoints();
        if (!knots.empty() && t == knots.front()) {
            point = FromIwPoint(b->GetControlPoint(0));
            tangent = UnitOrZero(FromIwPoint(b->GetControlPoint(1)) - point);
            // Two coinciding control points at the end give no direction. Control then falls
            // through to the evaluator, which may also replace the point set here.
            if (!IsZeroVector(tangent))
                return;
        } else if (!knots.empty() && t == knots.back()) {
            point = FromIwPoint(b->GetControlPoint(n - 1));
            tangent = UnitOrZero(point - FromIwPoint(b->GetControlPoint(n - 2)));
            if (!IsZeroVector(tangent))
                return;
        }
    }
    IwVector3d d[2];
    if (curve->EvaluateGeometric(t, 1, static_cast<IwEvalSide_Type>(side), d) == IW_SUCCESS) {
        point = FromIwPoint(d[0]);
        tangent = FromIwPoint(d[1]);
    }
    // Covers both a failed evaluation and a zero first derivative. The point is evaluated again on
    // its own, because it may exist where the tangent does not, and the tangent comes from the
    // fallbacks of EvaluateCurveTangent.
    if (IsZeroVector(tangent)) {
        IwPoint3d p;
        if (curve->EvaluatePoint(t, p) == IW_SUCCESS)
            point = FromIwPoint(p);
        tangent = EvaluateCurveTangent(curve, t, side);
    } else {
        tangent.Normalize();
    }
}

// Compares the unit tangents from both sides of t. A larger angle means a smaller cosine, so the
// kink test is dot product below cos(angle): with a limit of 0.5 degrees (cosine about 0.99996),
// tangents 1 degree apart (about 0.99985) are a kink. If either tangent is missing, no kink is
// reported.
bool IsCurveKinkAt(const IwCurve* curve, double t, double angleDegrees) {
    Point3d t1 = EvaluateCurveTangent(curve, t, IW_EVAL_FROM_BELOW);
    Point3d t2 = EvaluateCurveTangent(curve, t, IW_EVAL_FROM_ABOVE);
    if (IsZeroVector(t1) || IsZeroVector(t2))
        return false;
    return std::cos(angleDegrees * kPi / 180) > t1.Dot(t2);
}

// Looks for an interior knot repeated at least degree times, where a B-spline is in general only
// continuous in position. Knots are compared exactly, so nearly equal ones count as different. At
// degree 1 each interior knot qualifies.
bool CurveHasC0Knot(const IwBSplineCurve* curve) {
    if (!curve || !curve->GetGwNurbPointer())
        return false;
    const std::vector<double>& k = curve->GetKnots();
    long p = curve->GetDegree();
    long count = static_cast<long>(k.size());
    // The first and last degree + 1 knots belong to the ends; without more knots than those there
    // is no interior to search.
    if (count <= 2 * p + 2)
        return false;
    long run = 0;
    // Walks the interior knots only, counting equal neighbours. For degree 3 and knots 0 0 0 0 1 1
    // 1 2 2 2 2, i runs from 4 to 6, run reaches 3, and the result is true.
    for (long i = p + 1; i <= count - p - 2; ++i) {
        run = (i > p + 1 && k[i] == k[i - 1]) ? run + 1 : 1;
        if (run >= p)
            return true;
    }
    return false;
}

// Succeeds only when the solver reports exactly one solution. Several equally close places, such
// as those seen from the centre of a circle, count as no answer, and t is then left as it was.
bool FindClosestCurveParameter(const IwCurve* curve, const Point3d& point, double& t) {
    if (!curve)
        return false;
    IwExtent1d iv = curve->GetNaturalInterval();
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(iv, IW_SO_MINIMIZE, ToIwPoint(point), 1e-6, nullptr, nullptr, solutions) !=
            IW_SUCCESS ||
        solutions.GetSize() != 1)
        return false;
    t = solutions[0].m_vEnd[0];
    return true;
}

// Unlike FindClosestCurveParameter, accepts several solutions and takes the first isolated one
// within 1e-5 of the point, so a curve passing twice through the point still gives a parameter.
bool FindCurveParameterAtPoint(const IwCurve* curve, const Point3d& point, double& t) {
    if (!curve)
        return false;
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE, ToIwPoint(point), 1e-5, nullptr,
                                nullptr, solutions) != IW_SUCCESS)
        return false;
    for (size_t i = 0; i < solutions.GetSize(); ++i)
        if (solutions[i].m_eType == IW_ST_POINT && solutions[i].m_dDistance <= 1e-5) {
            t = solutions[i].m_vEnd[0];
            return true;
        }
    return false;
}

// A stricter form of FindCurveParameterAtPoint: the curve is evaluated at the parameter found and
// must lie within 1e-12 of the point (1e-24 squared). t is written only after that check.
bool FindCurveParameterOfPoint(const IwCurve* curve, const Point3d& point, double& t) {
    double s = 0;
    if (!FindCurveParameterAtPoint(curve, point, s))
        return false;
    IwPoint3d p;
    if (curve->EvaluatePoint(s, p) != IW_SUCCESS || PointDistanceSquared(FromIwPoint(p), point) > 1e-24)
        return false;
    t = s;
    return true;
}

bool ClosestCurvePointToRay(const IwCurve* curve, const Point3d& rayPoint, const Point3d& rayDirection,
                            double& t, Point3d& curvePoint) {
    if (!curve)
        return false;
    Point3d d = UnitOrZero(rayDirection);
    // Distance to the whole line through rayPoint, not just the half in front of it: the part of v
    // along d is removed and the rest measured. With a zero direction nothing is removed, and this
    // becomes the distance to rayPoint.
    auto distance = [&](const Point3d& q) {
        Point3d v = q - rayPoint;
        return (v - d * v.Dot(d)).Length();
    };
    // The knots, or the two interval ends for other kinds of curve, are measured first. They
    // provide a result even when the solver finds nothing, and a solver solution must be strictly
    // closer to replace them.
    double best = DBL_MAX, bestT = 0;
    std::vector<double> params;
    if (const IwBSplineCurve* b = AsBSpline(curve))
        params = b->GetKnots();
    else
        params = {curve->GetNaturalInterval().GetMin(), curve->GetNaturalInterval().GetMax()};
    for (double k : params) {
        IwPoint3d p;
        if (curve->EvaluatePoint(k, p) != IW_SUCCESS)
            return false;
        double dist = distance(FromIwPoint(p));
        if (dist < best)
            best = dist, bestT = k;
    }
    IwSolutionArray solutions;
    IwVector3d dir = ToIwPoint(d);
    // A flat minimum may come back as several solutions of nearly one distance: the nearest of them counts
    // (ignoring them all would leave only the knots).
    if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE_TO_LINE, ToIwPoint(rayPoint),
                                1e-5, nullptr, &dir, solutions) == IW_SUCCESS)
        for (const IwSolution& solution : solutions) {
            IwPoint3d p;
            if (curve->EvaluatePoint(solution.m_vEnd[0], p) == IW_SUCCESS && distance(FromIwPoint(p)) < best)
                best = distance(FromIwPoint(p)), bestT = solution.m_vEnd[0];
        }
    if (best == DBL_MAX)
        return false;
    IwPoint3d p;
    if (curve->EvaluatePoint(bestT, p) != IW_SUCCESS)
        return false;
    t = bestT;
    curvePoint = FromIwPoint(p);
    return true;
}

bool ClosestCurvePointToScreenRay(const IwCurve* curve, const ViewCamera& camera, double x, double y,
                                  double& t, Point3d& curvePoint) {
    Point3d origin, direction;
    camera.ScreenToWorldRay(x, y, &origin, &direction);
    // Written as a negated comparison so that a direction containing NaN is rejected together with
    // one that is too short.
    if (!(direction.Dot(direction) >= 1e-24))
        return false;
    return ClosestCurvePointToRay(curve, origin, direction, t, curvePoint);
}

// Runs the kernel's local search from the seeds sA and sB and keeps its first solution. If nothing
// is found and a curve is closed or periodic, it tries again from the other end of that curve's
// interval, since a solution just across the seam is near in space but far in parameter. A kernel
// failure ends the attempts at once.
bool SolveCurveCurveLocal(const IwCurve* a, const IwCurve* b, long kind, double tolerance,
                          const LocalCurveSolveOptions& options, double sA, double sB, IwSolution& solution) {
    if (!a || !b)
        return false;
    const IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    // 1: found; 0: nothing found; -1: the kernel failed.
    auto solve = [&](double seedA, double seedB) {
        IwSolutionArray found;
        if (a->LocalCurveSolve(ia, *b, ib, kind, tolerance, seedA, seedB, options.maxIterations,
                               options.radius, options.normal, found) != IW_SUCCESS)
            return -1;
        if (found.IsEmpty())
            return 0;
        solution = found[0];
        return 1;
    };
    int result = solve(sA, sB);
    if (result != 0)
        return result > 0;
    // The interval end farther from the seed. On [0, 10] a seed of 9.8 gives 0, the same place on
    // a closed curve approached from the other side; a seed in the exact middle gives the minimum.
    auto farEnd = [](const IwExtent1d& interval, double seed) {
        return std::fabs(seed - interval.GetMin()) >= std::fabs(seed - interval.GetMax()) ? interval.GetMin()
                                                                                          : interval.GetMax();
    };
    const double fA = farEnd(ia, sA), fB = farEnd(ib, sB);
    // Closed within the kernel's own closure tolerance: a circle's ends differ by rounding.
    const bool periodicA = a->IsClosed() || a->IsPeriodic(), periodicB = b->IsClosed() || b->IsPeriodic();
    // The retries move one seed first and both only at the end. Result 0 is the only one that
    // continues to the next attempt; -1 leaves with false.
    if (periodicA && (result = solve(fA, sB)) != 0)
        return result > 0;
    if (periodicB && (result = solve(sA, fB)) != 0)
        return result > 0;
    if (periodicA && periodicB && (result = solve(fA, fB)) != 0)
        return result > 0;
    return false;
}

// A single solution from the kernel is taken as it is. Otherwise two B-splines are compared as
// polylines, piece against piece, so the parameters are then approximate and the work grows with
// the product of the two point counts. Curves of other kinds fail at that stage.
bool FindClosestCurveParameters(const IwCurve* a, const IwCurve* b, double& ta, double& tb) {
    if (!a || !b)
        return false;
    IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    IwSolutionArray solutions;
    if (a->GlobalCurveSolve(ia, *b, ib, IW_SO_MINIMIZE, 1e-6, solutions) == IW_SUCCESS &&
        solutions.GetSize() == 1) {
        ta = solutions[0].m_vEnd[0];
        tb = solutions[0].m_vEnd[1];
        return true;
    }
    const IwBSplineCurve* ba = AsBSpline(a);
    const IwBSplineCurve* bb = AsBSpline(b);
    if (!ba || !bb)
        return false;
    LinearizedCurve la, lb;
    LinearizeCurveForDisplay(ba, la);
    LinearizeCurveForDisplay(bb, lb);
    double best = DBL_MAX;
    for (size_t i = 0; i + 1 < la.points.size(); ++i)
        for (size_t j = 0; j + 1 < lb.points.size(); ++j) {
            Line3d sa(la.points[i], la.points[i + 1]), sb(lb.points[j], lb.points[j + 1]);
            double u = 0, v = 0;
            if (!sa.ClosestParameters(sb, &u, &v))
                continue;
            // The closest parameters belong to the infinite lines, so they are limited to the
            // pieces before the distance is measured.
            u = std::clamp(u, 0.0, 1.0);
            v = std::clamp(v, 0.0, 1.0);
            double d2 = PointDistanceSquared(InterpolatePoints(u, sa.start, sa.end),
                                             InterpolatePoints(v, sb.start, sb.end));
            if (d2 < best) {
                best = d2;
                // Carries the position on the piece over to the curve's parameter linearly: u =
                // 0.25 between parameters 2 and 4 gives 2.5.
                ta = la.parameters[i] + u * (la.parameters[i + 1] - la.parameters[i]);
                tb = lb.parameters[j] + v * (lb.parameters[j + 1] - lb.parameters[j]);
            }
        }
    if (best < DBL_MAX)
        return true;
    // Parallel pieces give the polylines no single pair: any of the kernel's equally close ones will do.
    if (solutions.GetSize() == 0)
        return false;
    ta = solutions[0].m_vEnd[0];
    tb = solutions[0].m_vEnd[1];
    return true;
}

// Tests in the XY plane whether q lies to the left (side 1) or to the right (any other side) of
// the curve in its direction of travel. False does not imply the opposite side: it is also
// returned for a point outside the curve's box, for a closest point that is not unique, and for a
// point on the curve.
bool IsPointOnSideOfCurve2d(const IwCurve* curve, int side, const Point3d& q) {
    if (!curve)
        return false;
    IwExtent3d box = curve->CalculateBoundingBox();
    if (!box.IsInitialized() || q.x < box.GetMin().x - 1e-12 || q.x > box.GetMax().x + 1e-12 ||
        q.y < box.GetMin().y - 1e-12 || q.y > box.GetMax().y + 1e-12)
        return false;
    IwExtent1d iv = curve->GetNaturalInterval();
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(iv, IW_SO_MINIMIZE, IwPoint3d(q.x, q.y, 0), 1e-6, nullptr, nullptr,
                                solutions) != IW_SUCCESS ||
        solutions.GetSize() != 1)
        return false;
    double t = solutions[0].m_vEnd[0];
    IwVector3d e1[2], e2[2];
    bool atEnd = std::abs(t - iv.GetMin()) < 1e-12 || std::abs(t - iv.GetMax()) < 1e-12;
    // At either end of the interval the incoming tangent is taken at the maximum and the outgoing
    // one at the minimum, which treats the ends as the two sides of a closed curve's seam.
    // Elsewhere both are taken at t and differ only at a corner.
    double tb = atEnd ? iv.GetMax() : t, ta = atEnd ? iv.GetMin() : t;
    if (curve->Evaluate(tb, 1, IW_EVAL_FROM_BELOW, e1) != IW_SUCCESS ||
        curve->Evaluate(ta, 1, IW_EVAL_FROM_ABOVE, e2) != IW_SUCCESS)
        return false;
    Point3d p(e1[0].x, e1[0].y, 0);
    Point3d t1(e1[1].x, e1[1].y, 0), t2(e2[1].x, e2[1].y, 0);
    if (IsZeroVector(t1) || IsZeroVector(t2))
        return false;
    t1.Normalize();
    t2.Normalize();
    auto turn = [side](const Point3d& v) {
        // A quarter turn: for side 1 the direction (1, 0) becomes (0, 1), its left; otherwise it
        // becomes (0, -1).
        return side == 1 ? Point3d(-v.y, v.x, 0) : Point3d(v.y, -v.x, 0);
    };
    Point3d dir;
    if (PointDistanceSquared(t1, t2) >= 1e-24) {
        // At a corner neither tangent alone separates the sides, so their bisector is turned
        // instead. Tangents (1, 0) and (0, 1) give the left direction (-0.707, 0.707). Exactly
        // opposite tangents have no bisector, and the incoming tangent itself is used.
        Point3d s = t1 + t2;
        if (IsZeroVector(s))
            dir = t1;
        else {
            s.Normalize();
            dir = turn(s);
        }
    } else {
        dir = turn(t1);
    }
    return dir.Dot(Point3d(q.x, q.y, 0) - p) > 1e-12;
}

// Sums the legs between consecutive control points. With an interval the measurement is made on a
// trimmed copy, leaving the caller's curve untouched; a failed copy or trim gives 0.
double ControlPolygonLength(const IwBSplineCurve* curve, const IwExtent1d* interval) {
    if (!curve)
        return 0;
    if (interval) {
        std::unique_ptr<IwBSplineCurve> copy(CopyBSplineCurve(curve));
        if (!copy || copy->Trim(*interval) != IW_SUCCESS)
            return 0;
        return ControlPolygonLength(copy.get(), nullptr);
    }
    if (!curve->GetGwNurbPointer())
        return 0;
    double length = 0;
    for (long i = 1; i < curve->GetNumberControlPoints(); ++i)
        length += (curve->GetControlPoint(i) - curve->GetControlPoint(i - 1)).Length();
    return length;
}

// Integrates the length over the natural interval to the given tolerance. Open CASCADE reports
// trouble by throwing, so the exception is turned into false here, and length is written only for
// a finite, non-negative result.
bool ComputeCurveLength(const IwCurve* curve, double tolerance, double& length) {
    if (!curve)
        return false;
    try {
        Handle(Geom_Curve) geom = curve->GetGeomCurve();
        if (geom.IsNull())
            return false;
        GeomAdaptor_Curve adaptor(geom);
        IwExtent1d iv = curve->GetNaturalInterval();
        const double measured = GCPnts_AbscissaPoint::Length(adaptor, iv.GetMin(), iv.GetMax(), tolerance);
        if (!std::isfinite(measured) || measured < 0)
            return false;
        length = measured;
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Refills the record from scratch. A total length of 0 marks it as unusable, and the functions
// that read it check for that; t0 and t1 are not set when there is no curve to sample.
void LinearizeCurveForDisplay(const IwBSplineCurve* curve, LinearizedCurve& record) {
    record.points.clear();
    record.parameters.clear();
    record.cumulativeLengths.clear();
    record.totalLength = 0;
    if (!curve || !curve->GetGwNurbPointer())
        return;
    Point3dArray* points = nullptr;
    DoubleArray* parameters = nullptr;
    // The chord tolerance is 1% of the control polygon's length, so the sampling scales with the
    // curve: a polygon 50 long allows 0.5.
    LinearizeCurve(curve, 0, 0.01 * ControlPolygonLength(curve), 0.5, &points, &parameters);
    if (points && parameters)
        for (uint32_t i = 0; i < points->GetCount() && i < parameters->GetCount(); ++i) {
            record.points.push_back((*points)[i]);
            record.parameters.push_back((*parameters)[i]);
        }
    // Entry i is the polyline length from the start to point i. The first is 0 and the values
    // never decrease for finite points, which the searches by length depend on.
    double sum = 0;
    for (size_t i = 0; i < record.points.size(); ++i) {
        if (i > 0)
            sum += PointDistance(record.points[i - 1], record.points[i]);
        record.cumulativeLengths.push_back(sum);
    }
    // A sum that overflowed or became NaN is stored as 0, so that readers refuse the record
    // instead of dividing by it.
    record.totalLength = std::isfinite(sum) ? sum : 0;
    IwExtent1d iv = curve->GetNaturalInterval();
    record.t0 = iv.GetMin();
    record.t1 = iv.GetMax();
}

// Length of the display polyline. Chords cut corners, so it tends to fall slightly below the
// integral of ComputeCurveLength, but no integration is needed.
double ApproximateCurveLength(const IwBSplineCurve* curve) {
    LinearizedCurve record;
    LinearizeCurveForDisplay(curve, record);
    return record.totalLength;
}

namespace {
double InterpolateAtLength(const LinearizedCurve& r, size_t i, double length) {
    // i: first index with cumulative length ≥ length (i ≥ 1).
    double l0 = r.cumulativeLengths[i - 1], l1 = r.cumulativeLengths[i];
    // A piece of zero length yields its first parameter instead of a division by zero. For running
    // lengths 2 and 6 with parameters 0.2 and 0.4, a length of 3 gives u = 0.25 and the parameter
    // 0.25.
    double u = l1 > l0 ? (length - l0) / (l1 - l0) : 0;
    return r.parameters[i - 1] + u * (r.parameters[i] - r.parameters[i - 1]);
}
} // namespace

// Appends n + 1 parameters bounding n pieces of equal polyline length and does not clear out
// first. For a total of 10 and n = 4 the targets are 2.5, 5 and 7.5, placed between t0 and t1,
// which are copied exactly rather than interpolated.
bool DivideLinearizedCurveByCount(const LinearizedCurve& record, int n, std::vector<double>& out) {
    if (record.totalLength == 0 || record.points.size() < 2 || n < 1)
        return false;
    out.push_back(record.t0);
    const std::vector<double>& c = record.cumulativeLengths;
    size_t hit = 1;
    for (int i = 1; i < n; ++i) {
        double target = (static_cast<double>(i) / n) * record.totalLength;
        // Many divisions walk along the record once, since the targets only grow; few divisions
        // use a binary search each. With 30 points, n = 10 walks and n = 9 searches. Both leave
        // hit at 1 or more, as InterpolateAtLength needs an entry before it.
        if (static_cast<size_t>(n) >= record.points.size() / 3) {
            while (hit < c.size() - 1 && c[hit] < target)
                ++hit;
        } else {
            auto it = std::lower_bound(c.begin() + 1, c.end(), target);
            hit = it == c.end() ? c.size() - 1 : static_cast<size_t>(it - c.begin());
        }
        out.push_back(InterpolateAtLength(record, hit, target));
    }
    out.push_back(record.t1);
    return true;
}

// The fractions must be in ascending order, because the index i only moves forward; a smaller one
// after a larger one would be extrapolated from the wrong piece. Results are appended to out.
bool LinearizedCurveParametersAtFractions(const LinearizedCurve& record, const std::vector<double>& fractions,
                                          std::vector<double>& out) {
    if (record.totalLength == 0 || record.points.size() < 2)
        return false;
    size_t i = 1;
    for (double f : fractions) {
        double target = f * record.totalLength;
        while (i < record.points.size() - 1 && record.cumulativeLengths[i] < target)
            ++i;
        out.push_back(InterpolateAtLength(record, i, target));
    }
    return true;
}

// The inverse of LinearizedCurveParametersAtFractions, with the same need for ascending input.
// Parameters outside the sampled range are clamped, giving 0 before the start and 1 beyond the
// end.
bool LinearizedCurveFractionsAtParameters(const LinearizedCurve& record,
                                          const std::vector<double>& parameters, std::vector<double>& out) {
    if (record.totalLength == 0 || record.points.size() < 2)
        return false;
    size_t i = 1;
    for (double t : parameters) {
        while (i < record.parameters.size() - 1 && record.parameters[i] < t)
            ++i;
        double p0 = record.parameters[i - 1], p1 = record.parameters[i];
        double u = p1 > p0 ? std::clamp((t - p0) / (p1 - p0), 0.0, 1.0) : 0;
        double length = record.cumulativeLengths[i - 1] +
                        u * (record.cumulativeLengths[i] - record.cumulativeLengths[i - 1]);
        out.push_back(length / record.totalLength);
    }
    return true;
}

bool LinearizedCurveFractionAt(const LinearizedCurve& record, double t, double& fraction) {
    std::vector<double> out;
    if (!LinearizedCurveFractionsAtParameters(record, {t}, out) || out.size() != 1)
        return false;
    fraction = out[0];
    return true;
}

// Clears out before anything can fail, so after false it is empty and not left with an earlier
// result.
bool DivideCurveEqualLength(const IwBSplineCurve* curve, int n, std::vector<double>& out) {
    out.clear();
    LinearizedCurve record;
    LinearizeCurveForDisplay(curve, record);
    return DivideLinearizedCurveByCount(record, n, out);
}

BoundingBox3d ComputeObjectBoundingBox(const IwCurve* curve) {
    if (!curve)
        return {};
    IwExtent3d box;
    if (curve->CalculateBoundingBox(curve->GetNaturalInterval(), box) != IW_SUCCESS || !box.IsInitialized())
        return {};
    return BoundingBox3d(FromIwPoint(box.GetMin()), FromIwPoint(box.GetMax()));
}

// The box spans the tessellation points only, so it can be slightly tighter than the curve between
// them. The chord tolerance is 1% of the control polygon's length for a B-spline and 0 for other
// kinds, as ControlPolygonLength returns 0 for null.
BoundingBox3d TessellatedCurveBoundingBox(const IwCurve* curve) {
    BoundingBox3d box;
    if (!curve)
        return box;
    IwTArray<IwPoint3d> points;
    double chord = 0.01 * ControlPolygonLength(AsBSpline(curve));
    if (curve->TessellateByBisection(curve->GetNaturalInterval(), chord, 5, 0, nullptr, &points) !=
        IW_SUCCESS)
        return box;
    std::vector<Point3d> pts;
    for (size_t i = 0; i < points.GetSize(); ++i)
        pts.push_back(FromIwPoint(points[i]));
    box.SetFromPoints(pts.data(), pts.size());
    box.UpdateCorners();
    return box;
}

// Finds the curve's extent along the frame's six axis directions with the point solver, then
// builds the box in frame coordinates. The box is reset before the search, so a false return may
// leave it holding only some of the six points.
bool KernelCurveBoxInFrame(const IwCurve* curve, BoundingBox3d& box, const ParamPlane& frame) {
    if (!curve)
        return false;
    IwExtent3d kbox;
    if (curve->CalculateBoundingBox(curve->GetNaturalInterval(), kbox) != IW_SUCCESS || !kbox.IsInitialized())
        return false;
    Point3d c = MidPoint(FromIwPoint(kbox.GetMin()), FromIwPoint(kbox.GetMax()));
    // Ten box diagonals away, the sphere around the target point is nearly flat across the curve,
    // so closest to the target is nearly the same as farthest along the axis. A curve shrunk to a
    // point has no diagonal and uses 1.
    double r = 10 * PointDistance(FromIwPoint(kbox.GetMin()), FromIwPoint(kbox.GetMax()));
    if (r <= 0)
        r = 1;
    box = BoundingBox3d();
    // The farthest point towards each axis direction is the point closest to a far-away point there.
    const Point3d dirs[6] = {frame.xAxis, -frame.xAxis, frame.yAxis, -frame.yAxis, frame.zAxis, -frame.zAxis};
    for (const Point3d& d : dirs) {
        IwSolutionArray solutions;
        if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE, ToIwPoint(c + d * r), 1e-6,
                                    nullptr, nullptr, solutions) != IW_SUCCESS ||
            solutions.GetSize() < 1)
            return false;
        IwPoint3d p;
        curve->EvaluatePoint(solutions[0].m_vEnd[0], p);
        box.AddPoint(frame.ToLocal(FromIwPoint(p)));
    }
    box.UpdateCorners();
    return box.valid;
}

// The smaller tolerance governs when both boxes are valid; without a valid box it is 0.001. For
// 0.01 and 0.004 the result is 0.004, or 0.00804 when widened.
double ToleranceOfTwoBoxes(const BoundingBox3d& a, const BoundingBox3d& b, bool widen) {
    double tol = 0.001;
    if (a.valid && b.valid)
        tol = std::min(ToleranceFromBoundingBox(a), ToleranceFromBoundingBox(b));
    else if (a.valid)
        tol = ToleranceFromBoundingBox(a);
    else if (b.valid)
        tol = ToleranceFromBoundingBox(b);
    return widen ? tol * 2.01 : tol;
}

double ToleranceOfTwoObjects(const GeomObjectBase* a, const GeomObjectBase* b) {
    BoundingBox3d ba, bb;
    if (a)
        a->GetBoundingBox(&ba);
    if (b)
        b->GetBoundingBox(&bb);
    return ToleranceOfTwoBoxes(ba, bb, true);
}

// Maps the a range linearly to the b range, and RemapParameter maps back. With a = [0, 10] and b =
// [2, 4], 5 becomes 3 and 3 returns to 5. Values outside the range are extrapolated, and an empty
// source range gives the start of the target range.
double RemapParameterInRanges(double x, const ParameterRanges& r) {
    double w = r.a1 - r.a0;
    return w != 0 ? r.b0 + (x - r.a0) / w * (r.b1 - r.b0) : r.b0;
}

double RemapParameter(double x, const ParameterRanges& r) {
    double w = r.b1 - r.b0;
    return w != 0 ? r.a0 + (x - r.b0) / w * (r.a1 - r.a0) : r.a0;
}

// In the row-vector layout used by TransformHomogeneousPoint these four entries produce the new
// weight. Unless they are exactly 0, 0, 0, 1, the weight may change. A uniform scale kept in m[15]
// therefore counts as projective too.
bool IsProjectiveMatrix(const Matrix4d& m) {
    return m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1;
}

void TransformHomogeneousPoint(const Matrix4d& m, const double v[4], double out[4]) {
    // The result is collected in a local array first, so out may be the same array as v.
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i] + v[3] * m[12 + i];
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

// Scales about the frame's origin along its own axes, which leaves that origin fixed. With world
// axes, origin (5, 0, 0) and sx = 2, x = 7 is 2 in the frame, becomes 4, and returns as 9.
Matrix4d ScaleInFrame(const ParamPlane& frame, double sx, double sy, double sz) {
    Matrix4d toWorld = frame.ToMatrix();
    // World to frame: the transpose of the rotation and the origin moved back.
    const Point3d& o = frame.origin;
    // The transpose undoes the rotation only if the axes are unit length and mutually
    // perpendicular. The translation sits in the last row because points are multiplied as row
    // vectors.
    Matrix4d toFrame(frame.xAxis.x, frame.yAxis.x, frame.zAxis.x, 0, frame.xAxis.y, frame.yAxis.y,
                     frame.zAxis.y, 0, frame.xAxis.z, frame.yAxis.z, frame.zAxis.z, 0, -o.Dot(frame.xAxis),
                     -o.Dot(frame.yAxis), -o.Dot(frame.zAxis), 1);
    Matrix4d a, out;
    // With row vectors the leftmost matrix acts first, so the order is into the frame, scale, back
    // to the world.
    Matrix4d::Multiply(toFrame, Matrix4d::Scale(sx, sy, sz), a);
    Matrix4d::Multiply(a, toWorld, out);
    return out;
}

void TransformCurveToFrame(IwCurve* curve, const ParamPlane& frame) {
    if (!curve)
        return;
    const Point3d& o = frame.origin;
    // The same world-to-frame mapping as in ScaleInFrame, but transposed: here the translation is
    // the fourth entry of each row, the layout passed to IwTransform. Again the axes must be
    // orthonormal. The curve is changed in place.
    std::array<double, 16> m = {frame.xAxis.x,
                                frame.xAxis.y,
                                frame.xAxis.z,
                                -o.Dot(frame.xAxis),
                                frame.yAxis.x,
                                frame.yAxis.y,
                                frame.yAxis.z,
                                -o.Dot(frame.yAxis),
                                frame.zAxis.x,
                                frame.zAxis.y,
                                frame.zAxis.z,
                                -o.Dot(frame.zAxis),
                                0,
                                0,
                                0,
                                1};
    curve->Transform(IwTransform(m));
}

// Least-squares plane: the origin is the mean of the points and the normal is the direction in
// which they scatter least. Each point must then lie within the tolerance, where zero or less
// selects half the geometry tolerance. The normal's sign is arbitrary, and the outputs are written
// only on success.
bool FitPlaneToPointSet(const std::vector<Point3d>& points, double tolerance, Point3d& origin,
                        Point3d& normal) {
    if (points.size() < 3)
        return false;
    if (tolerance <= 0)
        tolerance = 0.5 * GetGeometryTolerance();
    Point3d c;
    for (const Point3d& p : points)
        c += p;
    c *= 1.0 / static_cast<double>(points.size());
    // Sums of products of the offsets from the mean. The eigenvalue for a direction is the sum of
    // squared distances along it, so the smallest one belongs to the plane's normal.
    double a[3][3] = {};
    for (const Point3d& p : points) {
        double d[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] += d[i] * d[j];
    }
    Point3d n = SmallestEigenvector(a);
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    // Points all on one line: no plane.
    Point3d span;
    // Points on one line would still yield an eigenvector, merely an arbitrary perpendicular. The
    // vector from the first point to the one farthest from it serves as the test line, and some
    // point must lie more than 1e-12 off it. If all points coincide, span stays zero and the fit
    // fails.
    for (const Point3d& p : points)
        if (PointDistanceSquared(p, points[0]) > VectorLengthSquared(span))
            span = p - points[0];
    bool offLine = false;
    if (!IsZeroVector(span)) {
        Point3d u = span;
        u.Normalize();
        for (const Point3d& p : points) {
            Point3d v = p - points[0];
            if ((v - u * v.Dot(u)).Length() > 1e-12)
                offLine = true;
        }
    }
    if (!offLine)
        return false;
    for (const Point3d& p : points)
        if (std::abs((p - c).Dot(n)) > tolerance)
            return false;
    origin = c;
    normal = n;
    return true;
}

bool PointsLieInPlane(const std::vector<Point3d>& points, const PlaneEquation& plane, double tolerance) {
    if (tolerance <= 0)
        tolerance = 0.5 * GetGeometryTolerance();
    // Dividing by the normal's length turns the equation's value into a distance, so the plane
    // need not be normalised. A zero normal is rejected; an empty point list passes.
    double len = plane.Normal().Length();
    if (len <= 0)
        return false;
    for (const Point3d& p : points)
        if (std::abs(plane.Evaluate(p)) / len > tolerance)
            return false;
    return true;
}

// A curve whose control points lie in a plane lies in it as well, so no sampling is needed.
// Straight control polygons have no unique plane and give false, which makes
// IsCurveControlPolygonPlanar false for a straight line too.
bool GetCurveControlPointPlane(const IwBSplineCurve* curve, Point3d& origin, Point3d& normal) {
    return FitPlaneToPointSet(ControlPointsOf(curve), 0, origin, normal);
}

bool IsCurveControlPolygonPlanar(const IwBSplineCurve* curve) {
    Point3d o, n;
    return GetCurveControlPointPlane(curve, o, n);
}

bool IsCurveInPlane(const IwBSplineCurve* curve, const PlaneEquation& plane) {
    return curve && PointsLieInPlane(ControlPointsOf(curve), plane, 0);
}

bool IsPolygonCounterClockwise2d(const std::vector<Point3d>& points) {
    if (points.size() < 3)
        return false;
    // Twice the signed area by the shoelace sum, ignoring z; the modulo adds the edge from the
    // last point to the first. (0, 0), (1, 0), (1, 1) gives 1, counter-clockwise. An area of
    // exactly 0 also counts as counter-clockwise, but fewer than three points do not.
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point3d& a = points[i];
        const Point3d& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area >= 0;
}

bool IsCurveControlPolygonCounterClockwise2d(const IwBSplineCurve* curve) {
    return IsPolygonCounterClockwise2d(ControlPointsOf(curve));
}

namespace {
// Reduces an object to points that determine its plane: the ends of a construction line or the
// control points of a curve. The casts rely on GetKind matching the actual class. Null and other
// kinds give an empty list, which the caller rejects.
std::vector<Point3d> PointsOfObject(const GeomObjectBase* object) {
    if (!object)
        return {};
    switch (object->GetKind()) {
    case GeomObject_ConstructionLine: {
        const Line3d& l = static_cast<const ConstructionLine*>(object)->GetLine();
        return {l.start, l.end};
    }
    case GeomObject_CurveSegment:
        return static_cast<const CurveSegment*>(object)->GetKernelControlPoints();
    case GeomObject_Curve:
        return static_cast<const Curve*>(object)->GetControlPolygon();
    default:
        return {};
    }
}
} // namespace

// Fits one plane through the points of both objects together. Two parallel or crossing lines
// succeed, while skew lines fail the tolerance and collinear ones have no plane.
bool GetCommonPlaneOfTwoObjects(const GeomObjectBase* a, const GeomObjectBase* b, Point3d& origin,
                                Point3d& normal) {
    std::vector<Point3d> pa = PointsOfObject(a), pb = PointsOfObject(b);
    if (pa.size() < 2 || pb.size() < 2)
        return false;
    if (PointDistanceSquared(pa.front(), pb.front()) < 1e-24)
        std::reverse(pa.begin(), pa.end());
    pa.insert(pa.end(), pb.begin(), pb.end());
    return FitPlaneToPointSet(pa, 0, origin, normal);
}

bool PlanarPointsCentroid(const std::vector<Point3d>& points, Point3d& centroid) {
    Point3d o, n;
    // The huge tolerance makes the fit reject only degenerate sets; passing 0 would select the
    // default tolerance instead. The loop below then applies its own limit of 1e-12 from the
    // plane.
    if (!FitPlaneToPointSet(points, 1e300, o, n))
        return false;
    for (const Point3d& p : points)
        if ((p - o).Dot(n) > 1e-12 || (p - o).Dot(n) < -1e-12)
            return false;
    // The mean of the points, not the centroid of the area they enclose: points crowded on one
    // side pull it that way.
    Point3d sum;
    for (const Point3d& p : points)
        sum += p;
    centroid = sum * (1.0 / static_cast<double>(points.size()));
    return true;
}

// Strict, unlike IsPolygonCounterClockwise2d: three points on a line give false. z is ignored.
bool IsCounterClockwise2d(const Point3d& a, const Point3d& b, const Point3d& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
}

// Inner corner radius of the star formed by joining every second corner of a regular n-gon with
// circumradius r. It is where the chords from corner 0 to 2 and from 1 to 3 cross: about 0.382 r
// for n = 5 and 0.577 r for n = 6. At n = 4 these chords meet in the centre and the radius would
// be 0, so r / 4 is used up to there.
double StarPolygonInnerRadius(double r, int n) {
    if (n <= 4)
        return r / 4;
    Point3d p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = Point3d(r * std::cos(2 * kPi * k / n), r * std::sin(2 * kPi * k / n), 0);
    Line3d l02(p[0], p[2]), l13(p[1], p[3]);
    Point3d x;
    if (!l02.Intersect(l13, 1e-5, &x))
        return r / 4;
    return x.Length();
}

// Returns 0 for failure as well as for an empty range. Without an interval curves of any kind are
// measured; with one, only B-splines are, since the part is cut from a trimmed copy.
double GetCurveLength(const IwCurve* curve, const IwExtent1d* interval) {
    if (!curve)
        return 0;
    double length = 0;
    if (!interval)
        return ComputeCurveLength(curve, 1e-8, length) ? length : 0;
    const IwExtent1d natural = curve->GetNaturalInterval();
    // The interval's ends may come in either order and are cut to the natural interval: (8, -2) on
    // a curve over [0, 5] measures 0 to 5. The negated test below also stops on NaN.
    const double t0 = std::max(natural.GetMin(), std::min(interval->GetMin(), interval->GetMax()));
    const double t1 = std::min(natural.GetMax(), std::max(interval->GetMin(), interval->GetMax()));
    if (!(t1 > t0))
        return 0;
    auto* bspline = dynamic_cast<const IwBSplineCurve*>(curve);
    std::unique_ptr<IwBSplineCurve> part(bspline ? CopyBSplineCurve(bspline) : nullptr);
    if (!part || part->Trim(IwExtent1d(t0, t1)) != IW_SUCCESS)
        return 0;
    return ComputeCurveLength(part.get(), 1e-8, length) ? length : 0;
}
