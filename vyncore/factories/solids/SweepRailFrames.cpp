/*
 * Works out where a profile sits on a sweep rail and which frame it gets there.
 * JoinTangentRailSegments and MoveClosedRailSeamOffKinks swap the caller's rail pointer for a new
 * curve, so they belong before ComputeRailFrames, whose lists are indexed by the segments of the
 * rail it was given. ComputeRailFrames samples each segment, carries one side vector from sample
 * to sample and across the joints, and for a closed rail fills in a twist that cancels the
 * mismatch at the seam. GetRailFrameAt later reads those lists, or works straight from the curve
 * once MakeFlatRailFrames has set the flat mode. The RailFrames object is the state these
 * functions share.
 */
#include "factories/solids/SweepRailFrames.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "geometry/FrameRoutines.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kOneDegree = 0.017453292519943295;

Point3d Normalized(Point3d v) {
    v.Normalize();
    return v;
}

// Rodrigues' rotation of v about the unit axis.
Point3d RotateAbout(const Point3d& v, const Point3d& axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - c));
}

void PointAndTangent(const IwCurve* curve, double t, Point3d& point, Point3d& tangent) {
    EvaluateCurvePointAndTangent(curve, t, IW_EVAL_FROM_ABOVE, point, tangent);
}

// The side vector x is chosen once, at the first sample, and then carried along by the smallest
// rotation between neighbouring tangents. A non-null start continues the preceding segment; null
// lets the curve's own bending choose x.
bool ComputeSegmentRotationMinimizingFrames(const IwCurve* curve, const std::vector<double>& samples,
                                            const Point3d* start, std::vector<ParamPlane>& frames) {
    std::vector<Point3d> points(samples.size()), tangents(samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
        PointAndTangent(curve, samples[k], points[k], tangents[k]);
        // A zero tangent gives no direction to build a frame on. The tangents are all checked
        // before the first frame is pushed, so a failure leaves frames untouched.
        if (IsZeroVector(tangents[k]))
            return false;
    }
    Point3d x;
    if (start) {
        x = *start;
    } else {
        IwVector3d d[3];
        if (curve->EvaluateGeometric(samples.front(), 2, IW_EVAL_FROM_ABOVE, d) == IW_SUCCESS)
            x = Point3d(d[2].x, d[2].y, d[2].z);
        // The second derivative's part across the tangent is the curvature direction.
        x = x - tangents[0] * x.Dot(tangents[0]);
        // A straight start has no curvature direction: nothing is left after the tangent part is
        // removed, so a perpendicular of the tangent stands in.
        if (IsZeroVector(x))
            x = PerpendicularUnitVector(tangents[0]);
        // Picks the sign of x that keeps the frame's Y axis from pointing down. For tangent
        // (1,0,0) and x (0,1,0), Y is (0,0,-1), so x becomes (0,-1,0) and Y becomes (0,0,1).
        if (FrameFromTangent(tangents[0], points[0], Normalized(x)).yAxis.Dot(Point3d(0, 0, 1)) < 0)
            x = -x;
    }
    x.Normalize();
    frames.push_back(FrameFromTangent(tangents[0], points[0], x));
    for (size_t k = 1; k < samples.size(); ++k) {
        // x comes from the preceding sample and not from the local curvature, so it does not jump
        // to the other side where the rail bends the other way.
        x = TransportVector(x, tangents[k - 1], tangents[k]);
        frames.push_back(FrameFromTangent(tangents[k], points[k], x));
    }
    return true;
}

// A side vector carried round a closed rail usually comes back turned by some angle g. This
// measures g in the first frame's plane and gives each sample a share of -g by its chord length
// from the start. With g = 0.2, the halfway sample gets -0.1 and the last one -0.2. The frames
// themselves stay as they are; the correction goes into rf.twist.
void DistributeClosingTwist(RailFrames& rf) {
    if (rf.frames.empty() || rf.frames.front().empty() || rf.frames.back().empty())
        return;
    ParamPlane last = rf.frames.back().back();
    const ParamPlane& first = rf.frames.front().front();
    // When the rail's end direction is more than one degree off its start direction, the last X
    // axis is first turned into the first frame's plane. Without that the angle measured below
    // would mix the kink with the twist.
    if (std::abs(last.zAxis.Dot(first.zAxis)) < std::cos(kOneDegree)) {
        const Point3d x = TransportVector(last.xAxis, -last.zAxis, -first.zAxis);
        last = FrameFromTangent(-first.zAxis, last.origin, x);
    }
    const Point3d local = first.ToPlaneXY(first.origin + last.xAxis);
    if (IsZeroVector2d(local.x, local.y))
        return;
    double g = AngleOfVector2d(local.x, local.y);
    // Takes the short way round: 350° becomes -10°, so the rail gets a small twist of 10° and not
    // nearly a full turn the other way.
    if (g > M_PI)
        g -= 2 * M_PI;
    if (std::abs(g) <= 1e-12)
        return;
    double total = 0;
    Point3d previous = first.origin;
    for (const auto& segment : rf.frames)
        for (const ParamPlane& f : segment) {
            total += (f.origin - previous).Length();
            previous = f.origin;
        }
    // All samples lie on one point, so there is no length to spread the twist over, and the
    // division below would fail.
    if (total == 0)
        return;
    double s = 0;
    previous = first.origin;
    for (size_t i = 0; i < rf.frames.size(); ++i)
        for (size_t k = 0; k < rf.frames[i].size(); ++k) {
            s += (rf.frames[i][k].origin - previous).Length();
            previous = rf.frames[i][k].origin;
            if (s != 0)
                rf.twist[i][k] = s / total * -g;
        }
}

// The frame stays upright: X is square to both the tangent and up, and the heading w is the
// tangent with its part along up removed. For a tangent climbing at 45° in the XZ plane and up
// (0,0,1), X is (0,-1,0), w is (1,0,0) and Y is up itself.
ParamPlane FlatFrameAt(const IwCurve* curve, double t, const Point3d& up) {
    Point3d p, d;
    PointAndTangent(curve, t, p, d);
    Point3d side = CrossProduct(d, up);
    // Where the rail runs along up, the cross product gives no side direction. It is taken from
    // the nearest found parameter where the rail leans away from up, while the origin stays at t.
    // If the search finds none, the perpendicular of up remains.
    if (IsZeroVector(side)) {
        side = PerpendicularUnitVector(up);
        double x = t;
        auto test = [&up](const IwCurve* c, double s) {
            Point3d q, e;
            PointAndTangent(c, s, q, e);
            return !IsZeroVector(CrossProduct(e, up));
        };
        if (SearchNearbyParameter(x, test, curve)) {
            Point3d q, e;
            PointAndTangent(curve, x, q, e);
            side = CrossProduct(e, up);
        }
    }
    side.Normalize();
    const Point3d w = Normalized(CrossProduct(up, side));
    return FrameFromTangent(w, p, side);
}

// Carries the frame of the sample at or before t over to the exact tangent at t, then adds the
// twist between the two neighbouring samples. It needs at least two samples in the segment, which
// GetRailFrameAt checks first.
ParamPlane SampledFrameAt(const IwCurve* curve, double t, int i, const RailFrames& rf) {
    const IwExtent1d interval = curve->GetNaturalInterval();
    t = std::clamp(t, interval.GetMin(), interval.GetMax());
    const std::vector<double>& params = rf.parameters[size_t(i)];
    const std::vector<ParamPlane>& frames = rf.frames[size_t(i)];
    const std::vector<double>& twist = rf.twist[size_t(i)];
    size_t h = size_t(std::upper_bound(params.begin(), params.end(), t) - params.begin());
    // Finds the samples e and h around t. With parameters 0, 1, 2: t = 1 gives e = 1 and h = 2,
    // and t = 2 runs past the list and is pulled back to the same pair. A t before the first
    // sample gives e = 0 and h = 1.
    if (h >= params.size())
        h = params.size() - 1;
    size_t e = h == 0 ? 0 : h - 1;
    if (h == 0)
        h = 1;
    Point3d p, d;
    PointAndTangent(curve, t, p, d);
    if (IsZeroVector(d))
        return frames[e];
    const Point3d x = TransportVector(frames[e].xAxis, -frames[e].zAxis, d);
    ParamPlane frame = FrameFromTangent(d, p, x);
    const double l = (frames[e].origin - frames[h].origin).Length();
    double angle = twist[e];
    if (l >= 1e-12) {
        // The share is measured by distance in space, like the lengths in DistributeClosingTwist,
        // and not by parameter. With samples 4 apart, a point 1 away from e and twists 0 and 0.4,
        // the angle is 0.1. For coinciding samples the test above avoids the division and keeps
        // e's twist.
        const double f = std::clamp((frames[e].origin - p).Length() / l, 0.0, 1.0);
        angle = twist[e] + f * (twist[h] - twist[e]);
    }
    RotateFrameAboutZ(angle, frame);
    return frame;
}

} // namespace

// The order decides which axis wins: Z is rebuilt from X and Y, then Y from Z and X, so X keeps
// its direction and the other two give way.
void OrthonormalizeFrame(ParamPlane& f) {
    f.UpdateZAxis();
    f.yAxis = CrossProduct(f.zAxis, f.xAxis);
    f.xAxis = CrossProduct(f.yAxis, f.zAxis);
    f.xAxis.Normalize();
    f.yAxis.Normalize();
    f.zAxis.Normalize();
}

// x should be perpendicular to the tangent. Since OrthonormalizeFrame keeps X, a slanted x tilts Z
// away from -t: tangent (1,0,0) with x along (1,1,0) gives Z along (-1,1,0).
ParamPlane FrameFromTangent(const Point3d& tangent, const Point3d& origin, const Point3d& x) {
    ParamPlane f;
    f.origin = origin;
    f.xAxis = x;
    f.yAxis = Normalized(CrossProduct(-tangent, x));
    f.zAxis = -tangent;
    OrthonormalizeFrame(f);
    return f;
}

Point3d TransportVector(const Point3d& v, const Point3d& from, const Point3d& to) {
    Point3d axis = CrossProduct(from, to);
    // Parallel and exactly opposite directions both end here, as neither defines a rotation axis.
    if (IsZeroVector(axis))
        return v;
    axis.Normalize();
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const double angle = std::acos(std::clamp(from.Dot(to), -1.0, 1.0));
    return Normalized(RotateAbout(v, axis, angle));
}

void RotateFrameAboutZ(double a, ParamPlane& f) {
    if (std::abs(a) < 1e-12)
        return;
    f.xAxis = Normalized(f.xAxis * std::cos(a) + f.yAxis * std::sin(a));
    // Y is rebuilt from the new X, so the order of these two lines matters. Z and the origin stay
    // as they were.
    f.yAxis = Normalized(CrossProduct(f.zAxis, f.xAxis));
}

// Fills three parallel lists, one entry per segment, and clears the flat mode so that a reused
// RailFrames is read as sampled. On failure the segments done so far remain in the lists, so the
// result must not be used after false.
bool ComputeRailFrames(const Curve* rail, RailFrames& rf) {
    rf.frames.clear();
    rf.parameters.clear();
    rf.twist.clear();
    rf.flat = false;
    if (!rail || rail->GetSegmentCount() == 0)
        return false;
    for (size_t i = 0; i < rail->GetSegmentCount(); ++i) {
        const CurveSegment* segment = rail->GetSegment(i);
        const IwBSplineCurve* curve = segment->GetIwCurve();
        IwTArray<double> params;
        if (curve->TessellateByBisection(curve->GetNaturalInterval(), 0.0, 6.0, 0.0, &params, nullptr) !=
                IW_SUCCESS ||
            params.GetSize() < 2)
            return false;
        std::vector<double> samples(params.begin(), params.end());
        Point3d start;
        const Point3d* startPtr = nullptr;
        if (i > 0) {
            // At a joint the side vector turns with the rail. From tangent (1,0,0) to (0,1,0), the
            // X axis (0,-1,0) becomes (1,0,0), so the profile goes round the corner without
            // rolling.
            start = TransportVector(rf.frames.back().back().xAxis, rail->GetSegment(i - 1)->GetEndTangent(),
                                    segment->GetStartTangent());
            startPtr = &start;
        }
        std::vector<ParamPlane> frames;
        if (!ComputeSegmentRotationMinimizingFrames(curve, samples, startPtr, frames))
            return false;
        rf.frames.push_back(std::move(frames));
        // The twist starts at zero and takes its size from samples, so this has to come before
        // samples is moved away on the next line.
        rf.twist.emplace_back(samples.size(), 0.0);
        rf.parameters.push_back(std::move(samples));
    }
    if (rail->IsClosed())
        DistributeClosingTwist(rf);
    return true;
}

// Nothing is sampled here: the frame lists are left alone, and FlatFrameAt works out each frame
// from the curve when asked.
bool MakeFlatRailFrames(const Point3d& up, RailFrames& rf) {
    rf.flat = true;
    rf.up = up;
    return true;
}

ParamPlane GetRailFrameAt(const IwCurve* segment, double t, int segmentIndex, const RailFrames& rf) {
    if (rf.flat)
        return FlatFrameAt(segment, t, rf.up);
    // An index outside the sampled segments, or a segment with fewer than two frames, yields a
    // default plane. Flat mode returned above and needs no index.
    if (segmentIndex < 0 || size_t(segmentIndex) >= rf.frames.size() ||
        rf.frames[size_t(segmentIndex)].size() < 2)
        return ParamPlane();
    return SampledFrameAt(segment, t, segmentIndex, rf);
}

// The first trial lies a ten-thousandth of the domain away and each next one three times as far.
// On a domain of 0 to 1 these are 0.0001, 0.0003, 0.0009 and so on up to 0.6561, after which the
// next step leaves the domain. A hit forwards wins even if one backwards would be nearer. x
// changes on success alone.
bool SearchNearbyParameterWith(double& x, bool (*test)(const IwCurve*, double, const void*), const void* data,
                               const IwCurve* curve) {
    const IwExtent1d domain = curve->GetNaturalInterval();
    const double base = (domain.GetMax() - domain.GetMin()) * 0.0001;
    bool found = false;
    double hit = x;
    for (int direction = 0; direction < 2 && !found; ++direction) {
        double step = direction == 0 ? base : -base;
        for (int k = 0; k < 10; ++k) {
            const double trial = x + step;
            if (!domain.Contains(trial))
                break;
            if (test(curve, trial, data)) {
                hit = trial;
                found = true;
                break;
            }
            step *= 3;
        }
    }
    if (!found)
        return false;
    double lo = x;
    // The test holds at hit throughout, so the value returned is one that passed. Twenty halvings
    // shrink the gap to about a millionth of the step that was found.
    for (int k = 0; k < 20; ++k) {
        const double mid = 0.5 * (lo + hit);
        if (test(curve, mid, data))
            hit = mid;
        else
            lo = mid;
    }
    x = hit;
    return true;
}

double SnapRailParameter(double t, const Curve* rail) {
    const IwBSplineCurve* whole = rail ? rail->GetIwCurve() : nullptr;
    if (!whole)
        return t;
    whole->SnapToKnots(1e-8, t);
    const Point3d p = rail->EvaluatePoint(t);
    double best = HUGE_VAL, snapped = t;
    for (const auto& segment : rail->GetSegments()) {
        const IwExtent1d domain = segment->GetDomain();
        const double ds = (segment->GetStartPoint() - p).Length(), de = (segment->GetEndPoint() - p).Length();
        // The strict comparison lets the first of several equally near ends win. On a closed rail
        // a point exactly on the seam thus maps to the start of the first segment and not to the
        // end of the last.
        if (ds < best) {
            best = ds;
            snapped = domain.GetMin();
        }
        if (de < best) {
            best = de;
            snapped = domain.GetMax();
        }
    }
    return best < GetGeometryTolerance() ? snapped : t;
}

// Tries its rules from the most certain to the loosest and stops at the first that answers: a
// profile end on the rail, a crossing of the two curves, their closest approach if asked for, the
// profile's plane, then its centroid. Each answer goes through SnapRailParameter. Both curves must
// be non-null.
double GetProfileRailParameter(const Curve* rail, const Curve* profile, bool useClosestPoints) {
    const IwBSplineCurve* railCurve = rail->GetIwCurve();
    const IwBSplineCurve* profileCurve = profile->GetIwCurve();
    double t = rail->GetDomain().GetMin();
    for (const Point3d& end : {profile->GetStartPoint(), profile->GetEndPoint()})
        if (rail->GetParameterOfPoint(end, t))
            return SnapRailParameter(t, rail);
    if (railCurve && profileCurve) {
        std::vector<double> hits;
        FindCurveCurveIntersectionParameters(railCurve, profileCurve, hits);
        if (!hits.empty())
            return SnapRailParameter(hits.front(), rail);
        if (useClosestPoints) {
            double ta = t, tb = 0;
            if (FindClosestCurveParameters(railCurve, profileCurve, ta, tb))
                return SnapRailParameter(ta, rail);
        }
    }
    std::vector<Point3d> points = profile->GetControlPolygon();
    // A closed polygon repeats its first point, which would pull the centroid towards it: the
    // square (0,0), (2,0), (2,2), (0,2) would get (0.8,0.8) in place of (1,1).
    if (profile->IsClosed() && points.size() > 1)
        points.pop_back();
    Point3d origin, normal;
    if (!points.empty() && profile->GetControlPolygonPlane(origin, normal)) {
        std::vector<double> hits;
        GetCurvePlaneIntersectionParameters(rail, PlaneEquation(origin, normal), hits);
        if (!hits.empty()) {
            ParamPlane frame;
            frame.SetOriginAndNormal(origin, normal);
            double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
            for (const Point3d& p : points) {
                x0 = std::min(x0, frame.LocalX(p)), x1 = std::max(x1, frame.LocalX(p));
                y0 = std::min(y0, frame.LocalY(p)), y1 = std::max(y1, frame.LocalY(p));
            }
            std::vector<double> kept;
            for (double h : hits) {
                const Point3d q = rail->EvaluatePoint(h);
                const double x = frame.LocalX(q), y = frame.LocalY(q);
                // Keeps the crossings that fall inside the profile's bounding box in its own
                // plane, so a far bend of the rail through the same plane does not count.
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                    kept.push_back(h);
            }
            // Two or more crossings inside the box do not settle the place, so the centroid rule
            // below decides.
            if (kept.size() == 1)
                return SnapRailParameter(kept.front(), rail);
        }
    }
    Point3d centroid(0, 0, 0);
    for (const Point3d& p : points)
        centroid = centroid + p;
    if (!points.empty())
        centroid = centroid * (1.0 / double(points.size()));
    rail->GetClosestParameter(centroid, t);
    return SnapRailParameter(t, rail);
}

// Works on copies held in curves. Each next segment is compared with the end of the last run, so a
// run can grow over many segments; a failed join starts a new run with a copy.
void JoinTangentRailSegments(CComClassPtr<Curve>& rail, std::vector<double>* joints) {
    if (!rail || rail->GetSegmentCount() < 2)
        return;
    std::vector<IwBSplineCurve*> curves{CopyBSplineCurve(rail->GetSegment(0)->GetIwCurve())};
    bool joined = false;
    for (size_t i = 1; i < rail->GetSegmentCount(); ++i) {
        const IwBSplineCurve* next = rail->GetSegment(i)->GetIwCurve();
        const Point3d a = GetCurveEndTangent(curves.back()), b = GetCurveStartTangent(next);
        IwBSplineCurve* both = nullptr;
        if (a.Dot(b) > std::cos(kOneDegree) &&
            IwBSplineCurve::CreateByJoiningTwoCurves(GetKernelContext(), *curves.back(), *next, both, 1e-6) ==
                IW_SUCCESS &&
            both) {
            // The joined curve keeps the old parameters: the second part follows the first.
            delete curves.back();
            curves.back() = both;
            joined = true;
            // Adds to whatever joints already holds; the list is not cleared here.
            if (joints)
                joints->push_back(next->GetNaturalInterval().GetMin());
        } else {
            curves.push_back(CopyBSplineCurve(next));
        }
    }
    // Without a join the caller keeps its original rail object, and the copies are freed.
    if (!joined) {
        DeleteCurveRun(curves);
        return;
    }
    Curve* made = CreateCurveObjectFromVector(curves, rail.Get(), false, true);
    DeleteCurveRun(curves);
    if (made)
        rail = CComClassPtr<Curve>(made);
}

void MoveClosedRailSeamOffKinks(CComClassPtr<Curve>& rail) {
    if (!rail || !rail->IsClosed() || rail->GetSegmentCount() == 0 || rail->GetSegmentCount() > 2)
        return;
    bool kinked = false;
    // Both ends of each segment are tested, so a kink at the joint between two segments counts as
    // well as one at the seam.
    for (const auto& segment : rail->GetSegments())
        if (!segment->IsSmoothJoint(true) || !segment->IsSmoothJoint(false))
            kinked = true;
    if (!kinked)
        return;
    if (rail->GetSegmentCount() == 1) {
        LinearizedCurve record;
        LinearizeCurveForDisplay(rail->GetSegment(0)->GetIwCurve(), record);
        std::vector<double> at;
        if (!LinearizedCurveParametersAtFractions(record, {1.0 / 3, 2.0 / 3}, at) || at.size() != 2)
            return;
        // Both fractions are measured on the rail as it was; the second move is made on the first's result.
        for (double t : at)
            if (Curve* moved = ReseamCurveObject(rail.Get(), t))
                rail = CComClassPtr<Curve>(moved);
        return;
    }
    const CurveSegment* s0 = rail->GetSegment(0);
    const CurveSegment* s1 = rail->GetSegment(1);
    const double l0 = GetCurveLength(s0->GetIwCurve()), l1 = GetCurveLength(s1->GetIwCurve());
    // The middle of the longer segment is the place furthest along that segment from both of its
    // joints. With equal lengths the second segment is taken.
    const CurveSegment* longer = l0 > l1 ? s0 : s1;
    LinearizedCurve record;
    LinearizeCurveForDisplay(longer->GetIwCurve(), record);
    std::vector<double> at;
    if (LinearizedCurveParametersAtFractions(record, {0.5}, at) && at.size() == 1)
        if (Curve* moved = ReseamCurveObject(rail.Get(), at[0]))
            rail = CComClassPtr<Curve>(moved);
}

// Profiles and frames come out in the same new order, so index i means the same profile in both;
// callers must not rely on the order they passed in.
void ComputeProfileSourceFrames(const ParamPlane& plane, std::vector<Curve*>& profiles,
                                std::vector<ParamPlane>& frames) {
    std::vector<Point3d> references;
    for (Curve* profile : profiles) {
        ParamPlane frame;
        double r = 0, r2 = 0;
        // An arc or ellipse is placed by its centre, since the centroid of a partial arc's control
        // points lies off it.
        if (profile->GetArc(frame, r) || profile->GetEllipse(frame, r, r2))
            references.push_back(frame.origin);
        else
            references.push_back(profile->GetControlPolygonCentroid());
    }
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const Point3d& p : references) {
        x0 = std::min(x0, plane.LocalX(p)), x1 = std::max(x1, plane.LocalX(p));
        y0 = std::min(y0, plane.LocalY(p)), y1 = std::max(y1, plane.LocalY(p));
    }
    ParamPlane q = plane;
    // A quarter turn makes the plane's Y direction the sorting axis when the spread along it is at
    // least as large, and keeps the frame right-handed. References at (0,0) and (1,5) spread 1 by
    // 5, so they are sorted along Y. A single profile keeps the plane's axes.
    if (profiles.size() > 1 && !(y1 - y0 < x1 - x0))
        q.Set(plane.origin, plane.yAxis, -plane.xAxis, plane.zAxis);
    std::vector<size_t> order(profiles.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort keeps profiles with equal positions in the order they were given.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return q.LocalX(references[a]) < q.LocalX(references[b]); });
    std::vector<Curve*> sorted;
    frames.clear();
    for (size_t i : order) {
        sorted.push_back(profiles[i]);
        ParamPlane f = q;
        f.origin = references[i];
        frames.push_back(f);
    }
    profiles = std::move(sorted);
}
