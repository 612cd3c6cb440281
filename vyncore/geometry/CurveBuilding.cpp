/*
 * Makes kernel B-spline curves by interpolation, blending, splitting and projection, and holds the
 * circle, line and polyline calculations around them. Interpolation goes through
 * FitCurveThroughPoints and then RaiseToDegree; with corners, the pieces are fitted separately on
 * one shared parameter list and joined. The three-point arc builds on the three-point circle, and
 * the blend functions all lead to CreateBlendCurveBetween, which matches arc-length derivatives at
 * both ends. Curves returned or appended to a list are new and belong to the caller, while
 * SmoothPolyline changes its points in place.
 */
#include "geometry/CurveBuilding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/CurveEditing.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The centre of the circle through three 2D points; false when they are collinear.
bool CircleCentre2d(const Point3d& a, const Point3d& b, const Point3d& c, Point3d& centre) {
    // Four times the signed area of the triangle, so near zero means collinear or coinciding
    // points. For (0, 0), (2, 0) and (0, 2) it is 8, and the centre comes out as (1, 1).
    double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::abs(d) < 1e-24)
        return false;
    double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    centre = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
              (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, 0};
    return true;
}

} // namespace

namespace {

// Raises a curve below the degree; the curve is returned either way.
IwBSplineCurve* RaiseToDegree(IwBSplineCurve* curve, int degree) {
    // Degree elevation keeps the shape. A null curve passes through, so the result of a fit can be
    // handed in directly.
    if (curve && curve->GetDegree() < degree)
        curve->DegreeElevate(degree);
    return curve;
}

// An open piece through points[from … to] at the given parameters, trimmed to exactly its range.
IwBSplineCurve* InterpolatePiece(const std::vector<Point3d>& points, const std::vector<double>& parameters,
                                 int degree, const Point3d* startTangent, const Point3d* endTangent) {
    IwBSplineCurve* piece = FitCurveThroughPoints(points.data(), nullptr, points.size(), degree, false, 1,
                                                  parameters.data(), startTangent, endTangent);
    if (!piece)
        return nullptr;
    double a = parameters.front(), b = parameters.back();
    TrimCurveToInterval(a, b, piece);
    // Sets the range to the given numbers themselves, so that neighbouring pieces carry the
    // identical value at their shared corner, free of any rounding from the trim.
    piece->EditParameterization(IwExtent1d(a, b));
    return piece;
}

} // namespace

IwBSplineCurve* CurveThroughPoints(const Point3d* points, int n, int degree, bool closed,
                                   int parameterisation) {
    // A closed curve needs at least four points. Two points of an open one skip the fit and give a
    // straight line, raised to the asked degree.
    if (!points || n < 2 || (closed && n < 4))
        return nullptr;
    if (n > 2)
        return RaiseToDegree(FitCurveThroughPoints(points, nullptr, static_cast<size_t>(n), degree, closed,
                                                   parameterisation, nullptr, nullptr, nullptr),
                             degree);
    return RaiseToDegree(CreateLineSegmentCurve(points[0], points[1], 3), degree);
}

// Interpolates the points but lets the tangent break at flagged corners. Without an inner corner
// one fit does it all. Otherwise each stretch between corners is fitted on its own, with no
// tangent condition shared across the corner, and the pieces are joined at the end.
IwBSplineCurve* InterpolateCurveWithKinks(const InterpolateCurveWithKinksArgs& args) {
    const int count = args.count;
    if (!args.points || count < 2)
        return nullptr;
    bool closed = args.closed;
    const unsigned char* corners = args.corners;
    if (closed) {
        if (count < 4)
            return nullptr;
        // In a closed list the first and last entries stand for the same seam point, so their
        // corner flags have to agree. A corner there needs no smoothing across the seam, and the
        // curve is treated as an open one that starts and ends at it.
        if (corners && (corners[0] != 0) != (corners[count - 1] != 0))
            return nullptr;
        if (corners && corners[0])
            closed = false;
    }
    const Point3d* startTangent = args.endTangents ? &args.endTangents[0] : nullptr;
    const Point3d* endTangent = args.endTangents ? &args.endTangents[1] : nullptr;
    // Inner points only; corners at the two ends are no breaks within the curve.
    std::vector<int> kinks;
    if (corners)
        for (int i = 1; i + 1 < count; ++i)
            if (corners[i])
                kinks.push_back(i);
    if (kinks.empty())
        return RaiseToDegree(FitCurveThroughPoints(args.points, nullptr, static_cast<size_t>(count),
                                                   args.degree, closed, args.parameterisation,
                                                   args.parameters, startTangent, endTangent),
                             args.degree);

    std::vector<double> t;
    // One parameter list over all the points, given or computed, so that the pieces fitted
    // separately still follow on from one another.
    if (args.parameters)
        t.assign(args.parameters, args.parameters + count);
    else if (!FitCurveParameters(args.points, static_cast<size_t>(count), args.parameterisation, t))
        return nullptr;

    std::vector<std::unique_ptr<IwBSplineCurve>> pieces;
    auto add = [&](const std::vector<Point3d>& pts, const std::vector<double>& par, const Point3d* st,
                   const Point3d* et) {
        IwBSplineCurve* piece = InterpolatePiece(pts, par, args.degree, st, et);
        // Stored at once, so every return below frees the pieces made so far.
        pieces.emplace_back(piece);
        return piece != nullptr;
    };
    auto range = [&](int from, int to, std::vector<Point3d>& pts, std::vector<double>& par) {
        // Both ends are included: neighbouring stretches share the corner's point and its
        // parameter.
        for (int i = from; i <= to; ++i) {
            pts.push_back(args.points[i]);
            par.push_back(t[static_cast<size_t>(i)]);
        }
    };
    const int fc = kinks.front(), lc = kinks.back();
    bool ok = true;
    if (!closed) {
        // For 7 points with corners at 2 and 4 the bounds are 0, 2, 4, 6, giving the pieces 0-2,
        // 2-4 and 4-6. The end tangents apply only to the outer ends of the first and last piece.
        std::vector<int> ends = {0};
        ends.insert(ends.end(), kinks.begin(), kinks.end());
        ends.push_back(count - 1);
        for (size_t k = 0; ok && k + 1 < ends.size(); ++k) {
            std::vector<Point3d> pts;
            std::vector<double> par;
            range(ends[k], ends[k + 1], pts, par);
            ok = add(pts, par, k == 0 ? startTangent : nullptr, k + 2 == ends.size() ? endTangent : nullptr);
        }
    } else {
        const double t0 = t.front(), tn = t.back();
        // The seam is smoothed over: both seam pieces see the points on either side of it.
        std::vector<Point3d> pts;
        std::vector<double> par;
        // Points before the seam are placed one period earlier: with parameters from 0 to 10, a
        // point at 8 goes to -2. The last point is left out because it repeats point 0, which the
        // next call adds. The lead-in only shapes the fit and is trimmed off again.
        for (int i = lc; i <= count - 2; ++i) {
            pts.push_back(args.points[i]);
            par.push_back(t0 - (tn - t[static_cast<size_t>(i)]));
        }
        range(0, fc, pts, par);
        IwBSplineCurve* first = FitCurveThroughPoints(pts.data(), nullptr, pts.size(), args.degree, false, 1,
                                                      par.data(), nullptr, nullptr);
        if (first) {
            TrimCurveToInterval(t0, t[static_cast<size_t>(fc)], first);
            first->EditParameterization(IwExtent1d(t0, t[static_cast<size_t>(fc)]));
        }
        pieces.emplace_back(first);
        ok = first != nullptr;
        for (size_t k = 0; ok && k + 1 < kinks.size(); ++k) {
            std::vector<Point3d> mp;
            std::vector<double> mt;
            range(kinks[k], kinks[k + 1], mp, mt);
            ok = add(mp, mt, nullptr, nullptr);
        }
        if (ok && lc != count - 1) {
            std::vector<Point3d> lp;
            std::vector<double> lt;
            range(lc, count - 1, lp, lt);
            // The same stretch seen from the other side: points after the seam follow one period
            // later, so a parameter of 3 becomes 13 when the range is 0 to 10. It starts at 1
            // because point 0 is already there as the last point. Both seam pieces thus
            // interpolate the same points with the same spacing and meet smoothly.
            for (int i = 1; i <= fc; ++i) {
                lp.push_back(args.points[i]);
                lt.push_back(tn + (t[static_cast<size_t>(i)] - t0));
            }
            IwBSplineCurve* last = FitCurveThroughPoints(lp.data(), nullptr, lp.size(), args.degree, false, 1,
                                                         lt.data(), nullptr, nullptr);
            if (last) {
                TrimCurveToInterval(t[static_cast<size_t>(lc)], tn, last);
                last->EditParameterization(IwExtent1d(t[static_cast<size_t>(lc)], tn));
            }
            pieces.emplace_back(last);
            ok = last != nullptr;
        }
    }
    if (!ok)
        return nullptr;
    IwTArray<IwCurve*> list;
    // The list only borrows the pointers; the pieces are still freed by their owners once the
    // joined curve exists.
    for (const std::unique_ptr<IwBSplineCurve>& piece : pieces)
        list.Add(piece.get());
    IwBSplineCurve* joined = nullptr;
    if (IwBSplineCurve::CreateByJoining(GetKernelContext(), list, joined) != IW_SUCCESS)
        return nullptr;
    return RaiseToDegree(joined, args.degree);
}

IwBSplineCurve* RebuildCurveThroughEqualPoints(const IwBSplineCurve* curve, int n, bool closed) {
    if (!curve || curve->IsEmpty())
        return nullptr;
    n = std::max(n, 2);
    std::vector<double> parameters;
    // n points bound n - 1 parts, so 5 points need 4 parts. A closed curve gets at least 3 parts,
    // as fewer would collapse it to a line there and back.
    int parts = curve->IsClosed(0) && n < 4 ? 3 : n - 1;
    if (!DivideCurveEqualLength(curve, parts, parameters) || parameters.empty())
        return nullptr;
    std::vector<Point3d> points;
    for (double t : parameters) {
        IwPoint3d p;
        if (curve->EvaluatePoint(t, p) != IW_SUCCESS)
            return nullptr;
        points.push_back(FromIwPoint(p));
    }
    Point3d start = GetCurveStartTangent(curve), end = GetCurveEndTangent(curve);
    // The tangents are used as a pair: if either end has none, both are left to the fit.
    bool tangents = !IsZeroVector(start) && !IsZeroVector(end);
    if (tangents && points.size() == 2 && !closed) {
        // Two points and the end tangents: the cubic Hermite piece, its inner points a third of the chord
        // along the unit tangents.
        const double third = PointDistance(points[0], points[1]) / 3;
        // With a chord of length 3 the inner points sit 1 after the start and 1 before the end,
        // measured along the tangents. If a length is zero, the general fit below takes over.
        if (third > 0 && start.Normalize() > 0 && end.Normalize() > 0) {
            const Point3d hermite[4] = {points[0], points[0] + start * third, points[1] - end * third,
                                        points[1]};
            return CurveFromControlPoints(hermite, 4, 3);
        }
    }
    // Uniform parameters suit points of equal spacing, and rebuilds with one count share their knots.
    return RaiseToDegree(FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, closed, 0, nullptr,
                                               tangents ? &start : nullptr, tangents ? &end : nullptr),
                         3);
}

bool CircleFrom3Points(const Point3d& p0, const Point3d& p1, const Point3d& p2, ParamPlane& frame,
                       double& radius) {
    // Both pairs compared by squared distance.
    if (PointDistanceSquared(p0, p1) <= 1e-24 || PointDistanceSquared(p1, p2) <= 1e-24)
        return false;
    Point3d n = CrossProduct(p0 - p1, p2 - p1);
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    Point3d x = p0 - p1;
    x.Normalize();
    // This Y axis points away from p2, so the three points run counter-clockwise in the frame. For
    // (1, 0), (0, 0), (0, 1) the axes are (1, 0) and (0, -1).
    Point3d y = CrossProduct(x, n);
    y.Normalize();
    ParamPlane plane(p0, x, y);
    Point3d centre;
    if (!CircleCentre2d(plane.ToPlaneXY(p0), plane.ToPlaneXY(p1), plane.ToPlaneXY(p2), centre))
        return false;
    // The frame sat on p0 only to obtain 2D coordinates; now it moves to the centre. The outputs
    // are written from here on, so a failed call leaves them as they were.
    plane.origin = plane.PointAtUV(centre.x, centre.y);
    frame = plane;
    radius = PointDistance(p0, plane.origin);
    return true;
}

bool ArcFrom3Points(const Point3d& p0, const Point3d& p1, const Point3d& p2, ParamPlane& frame,
                    double& radius, double& startDegrees, double& endDegrees) {
    if (!CircleFrom3Points(p0, p1, p2, frame, radius))
        return false;
    // Angles are brought into 0 to 360 degrees, since atan2 returns negative ones for the lower
    // half.
    auto angle = [&](const Point3d& p) {
        Point3d l = frame.ToLocal(p);
        double a = std::atan2(l.y, l.x);
        if (a < 0)
            a += 2 * kPi;
        return a * 180 / kPi;
    };
    // For (1, 0), (0, 0), (0, 1) the angles are 45 and 225 degrees, with the middle point at 135.
    // The end can be smaller than the start when the arc crosses the frame's X axis.
    startDegrees = angle(p0);
    endDegrees = angle(p2);
    if (!IsCounterClockwise2d(frame.ToLocal(p0), frame.ToLocal(p1), frame.ToLocal(p2)))
        std::swap(startDegrees, endDegrees);
    return true;
}

int ArcSpanCount(double a, double b) {
    // Recognised only for exactly 0 to 360 degrees; another full turn, such as 90 to 450, goes
    // through the formula and gives 17.
    if (std::abs(a) < 1e-12 && std::abs(b - 360) < 1e-12)
        return 15;
    // About 17 spans per full turn and at least 4: 90 degrees gives 4.42, so 4; 180 degrees gives
    // 8.67, so 9.
    int count = static_cast<int>(std::lround(((b - a) / 360 + 0.01) * 17));
    return count <= 3 ? 4 : count;
}

IwBSplineCurve* LineCurveAcrossBox(const Point3d& p, const Point3d& q, bool fromStart,
                                   const BoundingBox3d& box, double extra, ParameterRanges* ranges) {
    if (PointDistanceSquared(p, q) < 1e-24 || !box.valid)
        return nullptr;
    Point3d d = q - p;
    double length = d.Length();
    d.Normalize();
    BoundingBox3d b = box;
    // Done on a copy, as the caller's box is const and its corners are brought up to date before
    // use.
    b.UpdateCorners();
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (const Point3d& c : b.corners) {
        // Distance of the corner along the line, counted from p and negative behind it. The
        // smallest and largest values bound the stretch that passes the box.
        double s = (c - p).Dot(d);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // A box that is flat along the line, or a single point, would give almost no length, so the
    // stretch is widened by 1 at both ends.
    if (hi - lo < 1) {
        lo -= 1;
        hi += 1;
    }
    // The extra is a fraction of the stretch and is added at both ends: 0 to 10 with 0.1 becomes
    // -1 to 11.
    double grow = (hi - lo) * extra;
    lo -= grow;
    hi += grow;
    // A ray from p keeps nothing behind p. If the whole stretch lies behind it there is no line,
    // and a very short remainder is lengthened forwards only.
    if (fromStart) {
        if (lo < 0)
            lo = 0;
        if (hi <= lo)
            return nullptr;
        if (hi - lo < 1)
            hi += 1;
    }
    IwBSplineCurve* line = CreateLineSegmentCurve(p + d * lo, p + d * hi, 3);
    if (line && ranges) {
        // The first pair is the new curve's own range; the second gives the same ends in units of
        // the distance from p to q, where 0 is p and 1 is q. With p and q 2 apart, -1 to 11
        // becomes -0.5 to 5.5.
        IwExtent1d iv = line->GetNaturalInterval();
        *ranges = {iv.GetMin(), iv.GetMax(), lo / length, hi / length};
    }
    return line;
}

IwBSplineCurve* LineCurveAcrossObjectBox(const Point3d& p, const Point3d& q, bool fromStart,
                                         const IwCurve* curve, double extra, ParameterRanges* ranges) {
    return LineCurveAcrossBox(p, q, fromStart, ComputeObjectBoundingBox(curve), extra, ranges);
}

void SplitCurveAtKinks(const IwBSplineCurve* curve, std::vector<IwBSplineCurve*>& out) {
    if (!curve)
        return;
    const std::vector<double>& knots = curve->GetKnots();
    IwExtent1d iv = curve->GetNaturalInterval();
    std::vector<double> breaks;
    if (knots.size() >= 3)
        for (size_t i = 1; i + 1 < knots.size(); ++i) {
            double k = knots[i];
            // A spline can only break its tangent at a knot, so only knots are tested. The ends
            // are no breaks, and a repeated knot must not be entered twice, as that would ask for
            // an empty piece.
            if (k <= iv.GetMin() || k >= iv.GetMax() || (!breaks.empty() && breaks.back() == k))
                continue;
            if (IsCurveKinkAt(curve, k, 4))
                breaks.push_back(k);
        }
    if (breaks.empty()) {
        if (IwBSplineCurve* copy = CopyBSplineCurve(curve))
            out.push_back(copy);
        return;
    }
    // The output list may already hold curves from earlier calls; this marks where the pieces of
    // this call begin.
    size_t first = out.size();
    double from = iv.GetMin();
    breaks.push_back(iv.GetMax());
    for (double to : breaks) {
        if (IwBSplineCurve* piece = CopyBSplineCurve(curve)) {
            if (piece->Trim(IwExtent1d(from, to)) == IW_SUCCESS)
                out.push_back(piece);
            else
                delete piece;
        }
        from = to;
    }
    // The start of a periodic curve is no corner, so the last and first pieces belong together.
    // Breaks at 2 and 6 on [0, 10] leave two curves: 6 through the seam to 2, in the first slot,
    // and 2 to 6. If the join fails, both stay separate.
    if (out.size() - first >= 2 && curve->IsPeriodic()) {
        IwBSplineCurve* joined = nullptr;
        if (IwBSplineCurve::CreateByJoiningTwoCurves(GetKernelContext(), *out.back(), *out[first], joined) ==
                IW_SUCCESS &&
            joined) {
            delete out[first];
            out[first] = joined;
            delete out.back();
            out.pop_back();
        }
    }
}

IwBSplineCurve* ProjectCurveToPlane2d(const IwBSplineCurve* curve, const ParamPlane& frame) {
    if (!curve || curve->IsEmpty())
        return nullptr;
    bool rational = curve->IsRational();
    std::vector<double> values;
    for (long i = 0; i < curve->GetNumberControlPoints(); ++i) {
        Point3d p = FromIwPoint(curve->GetControlPoint(i));
        double w = rational ? curve->GetWeight(i) : 1;
        // Projecting the control points projects the whole curve, as the mapping is affine and the
        // weights stay the same. Rational points are stored multiplied by their weight: (2, 3)
        // with weight 0.5 becomes 1, 1.5, 0.5.
        values.push_back(frame.LocalX(p) * w);
        values.push_back(frame.LocalY(p) * w);
        if (rational)
            values.push_back(w);
    }
    const std::vector<double>& knots = curve->GetKnots();
    std::unique_ptr<IwBSplineCurve> result(CopyBSplineCurve(nullptr));
    if (!result || result->SetExpert(2, curve->GetDegree(), 5, 0, static_cast<long>(knots.size()),
                                     knots.data(), rational, rational ? 3 : 2, values.data()) != IW_SUCCESS)
        return nullptr;
    return result.release();
}

void SmoothPolyline(const SmoothPolylineArgs& args) {
    // Four points are the least for which the two inner neighbours of the ends are different
    // points.
    if (!args.points || args.points->size() < 4)
        return;
    std::vector<Point3d>& p = *args.points;
    const size_t n = p.size();
    const double f = args.factor;
    bool closed = PointDistanceSquared(p.front(), p.back()) < 1e-24;
    bool seam = closed && args.smoothSeam;
    for (int pass = 0; pass < args.passes; ++pass) {
        // A pass reads from p and writes to q, so a point is never smoothed with neighbours
        // already moved in the same pass. With factor 0.25 a height of 1 between two zeros drops
        // to 0.5.
        std::vector<Point3d> q = p;
        size_t from = 1, to = n - 1;
        // The first and last points are the same one, so its neighbours are p[1] and p[n - 2].
        // Both copies get the same new position, or the polyline would come open.
        if (seam) {
            Point3d s = p[0] + ((p[n - 2] - p[0]) + (p[1] - p[0])) * f;
            q[0] = q[n - 1] = s;
        } else if (args.keepEndTangents) {
            // Smooths the point next to an end, then puts it back on its leg to that end, so the
            // end direction does not turn. If no closest point is found, it stays where it is.
            auto slide = [&](size_t i, size_t end, size_t next, size_t prev) {
                Point3d c = p[i] + ((p[next] - p[i]) + (p[prev] - p[i])) * f;
                Line3d leg(p[end], p[i]);
                Point3d projected;
                q[i] = leg.ClosestPoint(c, &projected) ? projected : p[i];
            };
            slide(1, 0, 2, 0);
            slide(n - 2, n - 1, n - 3, n - 1);
            // The points beside the ends are already placed, so the general step must not
            // overwrite them.
            from = 2;
            to = n - 2;
        }
        for (size_t i = from; i < to; ++i)
            q[i] = p[i] + ((p[i - 1] - p[i]) + (p[i + 1] - p[i])) * f;
        p = q;
    }
}

bool ArcLengthDerivativesOf(const IwVector3d& d1, const IwVector3d& d2, const IwVector3d& d3, int order,
                            IwVector3d& tangent, IwVector3d& second, IwVector3d& third) {
    // Written so that NaN fails as well as zero: without a speed there is no tangent, and the
    // divisions below need one.
    const double v = d1.Length();
    if (!(v > 0))
        return false;
    tangent = d1 / v;
    const double v1 = d1.Dot(d2) / v; // d|C'|/dt
    // The curvature vector: what is left of the second derivative without its part along the
    // tangent, divided by the speed squared. On a circle of radius 2 with d1 = (0, 2) and d2 =
    // (-2, 0) it is (-0.5, 0), of length 1 / radius.
    second = (d2 - tangent * v1) / (v * v);
    if (order > 2) {
        // The second derivative of the speed, from differentiating v1 = C'·C'' / v once more by
        // the quotient rule.
        const double v2 = (d2.Dot(d2) + d1.Dot(d3)) / v - v1 * v1 / v;
        const IwVector3d tangentRate = (d2 - tangent * v1) / v;
        // The rate of the tangent by t, needed for differentiating the curvature vector. The
        // quotient rule gives its change by t, and the final division by v turns that into a
        // change by arc length.
        third = ((d3 - tangent * v2 - tangentRate * v1) / (v * v) -
                 (d2 - tangent * v1) * (2 * v1 / (v * v * v))) /
                v;
    } else {
        third = IwVector3d();
    }
    return true;
}

namespace {

// Unit tangent and the second and third derivatives by arc length of the curve at t (from below).
bool ArcLengthDerivatives(const IwCurve* curve, double t, int order, IwVector3d& tangent, IwVector3d& second,
                          IwVector3d& third) {
    // Holds the point and up to three derivatives, so the order must not exceed 3; the blend
    // checks this before calling. Entries beyond the order are not read.
    IwVector3d r[4];
    if (!curve || curve->EvaluateGeometric(t, order, IW_EVAL_FROM_BELOW, r) != IW_SUCCESS)
        return false;
    return ArcLengthDerivativesOf(r[1], order > 1 ? r[2] : IwVector3d(), order > 2 ? r[3] : IwVector3d(),
                                  order, tangent, second, third);
}

} // namespace

IwBSplineCurve* CreateBlendCurveBetween(const IwCurve* a, double ta, bool reverseA, const IwCurve* b,
                                        double tb, bool keepBDirection, int continuity, double bulge) {
    if (continuity < 1 || continuity > 3 || !a || !b)
        return nullptr;
    IwVector3d tA, kA, jA, tB, kB, jB;
    if (!ArcLengthDerivatives(a, ta, continuity, tA, kA, jA) ||
        !ArcLengthDerivatives(b, tb, continuity, tB, kB, jB))
        return nullptr;
    // Travelling the other way flips the derivatives of odd order, that is the tangent and the
    // third. The curvature vector is the same in both directions, so kA and kB are not touched.
    if (reverseA)
        tA = -tA, jA = -jA;
    if (!keepBDirection)
        tB = -tB, jB = -jB;
    IwPoint3d pA, pB;
    a->EvaluatePoint(ta, pA);
    b->EvaluatePoint(tb, pB);
    // The order of entries matters: second derivatives of A and B first, then the third ones. With
    // continuity 1 there are none and a null pointer is passed instead.
    IwTArray<IwVector3d> derivatives;
    if (continuity > 1)
        derivatives.Add(kA), derivatives.Add(kB);
    if (continuity > 2)
        derivatives.Add(jA), derivatives.Add(jB);
    IwBSplineCurve* blend = nullptr;
    if (IwBSplineCurve::CreateFairBlendCurve(GetKernelContext(), bulge, pA, tA, pB, tB,
                                             continuity > 1 ? &derivatives : nullptr, blend) != IW_SUCCESS)
        return nullptr;
    return blend;
}

IwBSplineCurve* BlendKernelCurves(const IwCurve* a, double ta, bool atStartA, const IwCurve* b, double tb,
                                  bool atStartB, int continuity, double bulge) {
    // Leaving A at its start runs against A; arriving at B's start runs on along B.
    return CreateBlendCurveBetween(a, ta, atStartA, b, tb, atStartB, continuity, bulge);
}

// Takes the ends the other way round, as flags for the curve's end instead of its start. With both
// set, the blend leaves A along A's direction and arrives at B's end running against B.
IwBSplineCurve* CreateBlendCurve(const IwCurve* a, double ta, bool endA, const IwCurve* b, double tb,
                                 bool endB, int continuity, double bulge) {
    return BlendKernelCurves(a, ta, !endA, b, tb, !endB, continuity, bulge);
}
