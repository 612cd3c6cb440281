// The two-rail sweep: both rails brought into one direction with matching seams, parameterisations and
// segments, each profile moved into the frame of the two rails and stretched to keep touching both.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "factories/solids/SweepFactory.h"
#include "factories/solids/TwoRailSweeper.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/FrameRoutines.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Equal neighbours fail, so {0, 1, 1} is rejected, and the negated test rejects NaN too. Lists
// with fewer than two values pass.
bool StrictlyIncreasing(const std::vector<double>& v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (!(v[i] > v[i - 1]))
            return false;
    return true;
}

// Rail 1 is the reference. If the orientation routine does not return two records, rail 2 counts
// as running the same way.
bool Rail2Reversed(Curve* rail1, Curve* rail2) {
    std::vector<CurveOrientationData> records;
    OrientSectionCurves({rail1, rail2}, records);
    return records.size() == 2 && records[1].flipped;
}

// If no reversed curve can be made, the rail stays as it was.
void Reverse(CComClassPtr<Curve>& rail) {
    if (Curve* reversed = CreateReversedCurveObject(rail.Get()))
        rail = CComClassPtr<Curve>(reversed);
}

// Moving the seam changes which parameter belongs to which point, so parameters measured before
// this call have to be measured again.
void Reseam(CComClassPtr<Curve>& rail, double t) {
    if (Curve* moved = CreateCurveWithSeamNear(rail.Get(), t, false))
        rail = CComClassPtr<Curve>(moved);
}

// The rail 2 parameter where the plane through the rail 1 point normal to its tangent meets rail 2 nearest
// to that point, else rail 2's closest parameter.
double MatchingRail2Parameter(const Curve* rail1, const Curve* rail2, double t) {
    Point3d p, d;
    rail1->EvaluatePointAndTangent(t, 0, p, d);
    std::vector<double> hits;
    GetCurvePlaneIntersectionParameters(rail2, PlaneEquation(p, d), hits);
    // A bent rail 2 can cross the plane several times, and the crossing closest to the rail 1
    // point is taken as its partner.
    double best = HUGE_VAL, out = rail2->GetDomain().GetMin();
    for (double h : hits)
        if ((rail2->EvaluatePoint(h) - p).Length() < best) {
            best = (rail2->EvaluatePoint(h) - p).Length();
            out = h;
        }
    if (hits.empty())
        rail2->GetClosestParameter(p, out);
    return out;
}

// The interior knots where either rail is less than curvature-continuous, merged within 1e-10.
std::vector<double> CommonBreaks(const IwBSplineCurve* a, const IwBSplineCurve* b) {
    std::vector<double> breaks;
    for (const IwBSplineCurve* c : {a, b}) {
        std::vector<int32_t> continuities;
        const std::vector<double>& knots = c->GetKnots();
        // A rail whose continuities cannot be worked out adds no breaks of its own; the other
        // rail's breaks still apply to both.
        if (c->CalculateContinuities(continuities) != IW_SUCCESS || continuities.size() != knots.size())
            continue;
        const IwExtent1d interval = c->GetNaturalInterval();
        for (size_t i = 0; i < knots.size(); ++i)
            if (continuities[i] < 3 && knots[i] > interval.GetMin() && knots[i] < interval.GetMax())
                breaks.push_back(knots[i]);
    }
    std::sort(breaks.begin(), breaks.end());
    // Each value is compared with the already merged one before it, so a run of close knots
    // collapses onto its first value and unique can drop the copies: {1, 1 + 5e-11, 2} becomes {1,
    // 1, 2} and then {1, 2}.
    for (size_t i = 1; i < breaks.size(); ++i)
        if (breaks[i] - breaks[i - 1] < 1e-10)
            breaks[i] = breaks[i - 1];
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

// Both rails are cut with the same list, so that a segment index means the same stretch on each. A
// failed cut returns a null pointer.
CComClassPtr<Curve> CurveBrokenAt(const IwBSplineCurve* c, const std::vector<double>& breaks,
                                  GeomObjectBase* source) {
    if (breaks.empty())
        return CComClassPtr<Curve>(CreateCurveObjectFromIwCurve(CopyBSplineCurve(c), source, false, true));
    IwTArray<double> at;
    for (double t : breaks)
        at.Add(t);
    IwTArray<IwCurve*> pieces;
    if (c->CreateByBreakingCurve(GetKernelContext(), at, pieces) != IW_SUCCESS)
        return {};
    std::vector<IwBSplineCurve*> curves;
    // The pieces belong to this function. Those that are B-splines go into the run and are freed
    // after the curve object is made; others are deleted at once.
    for (IwCurve* piece : pieces) {
        if (auto* b = dynamic_cast<IwBSplineCurve*>(piece))
            curves.push_back(b);
        else
            delete piece;
    }
    Curve* made = CreateCurveObjectFromVector(curves, source, false, true);
    DeleteCurveRun(curves);
    return CComClassPtr<Curve>(made);
}

// The width of a profile in its source frame and the frame moved to the width's middle.
bool ProfileWidth(const Curve* profile, ParamPlane& frame, double& width) {
    Point3d a, b;
    if (profile->IsClosed()) {
        std::vector<double> hits;
        // A closed profile is cut along the frame's X axis, and its outermost crossings give the
        // width. A circle of radius 3 around the frame origin crosses at -3 and 3, so the width is
        // 6. The frame keeps its axes.
        GetCurvePlaneIntersectionParameters(profile, PlaneEquation(frame.origin, frame.yAxis), hits);
        if (hits.size() < 2)
            return false;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (double h : hits) {
            const Point3d p = profile->EvaluatePoint(h);
            if (frame.LocalX(p) < lo)
                lo = frame.LocalX(p), a = p;
            if (frame.LocalX(p) > hi)
                hi = frame.LocalX(p), b = p;
        }
    } else {
        a = profile->GetStartPoint();
        b = profile->GetEndPoint();
        // An open profile has to touch the rails with its ends, so X is turned along the chord
        // between them, running in the old X direction. Ends at (0,0) and (3,4) give width 5 and
        // an origin at (1.5,2).
        if (frame.LocalX(a) > frame.LocalX(b))
            std::swap(a, b);
        Point3d x = b - a;
        x.Normalize();
        frame.xAxis = x;
        frame.yAxis = CrossProduct(frame.zAxis, x);
        frame.yAxis.Normalize();
    }
    width = (b - a).Length();
    frame.origin = (a + b) * 0.5;
    return true;
}

// "Maintain tangent": open profiles in parallel planes between two single-segment rails that run across
// those planes, every section meeting both rails once per plane. On success the rails are re-parameterised
// by the distance along the sweep direction and the section parameters become those distances.
struct TangentKeeping {
    // The end is 0 when the sections' start tangents are held and 1 for their end tangents, and
    // tangent is that of the first section. The direction is the sections' common normal, pointing
    // from the rails' starts to their ends. These values count after PrepareTangentKeeping
    // returned true; a failed call may have written some of them.
    int end = 0;
    Point3d direction, tangent;
};

// Checks first and changes last: the rails and parameters are replaced after the final test, so on
// false the caller's values still fit together.
bool PrepareTangentKeeping(CComClassPtr<Curve>& r1, CComClassPtr<Curve>& r2,
                           const std::vector<IwBSplineCurve*>& sections, std::vector<double>& parameters,
                           TangentKeeping& out) {
    const double tolerance = GetGeometryTolerance();
    const double cos2 = std::cos(2 * 0.017453292519943295);
    if (sections.empty() || r1->IsClosed() || r2->IsClosed() || r1->GetSegmentCount() != 1 ||
        r2->GetSegmentCount() != 1)
        return false;
    for (const IwBSplineCurve* c : sections)
        if (c->IsClosed(1e-12))
            return false;
    const Point3d s0 = GetCurveStartTangent(sections[0]), e0 = GetCurveEndTangent(sections[0]);
    bool starts = true, ends = true;
    for (const IwBSplineCurve* c : sections) {
        // A side qualifies when its tangents in all sections lie within two degrees of the first
        // section's.
        starts = starts && GetCurveStartTangent(c).Dot(s0) >= cos2;
        ends = ends && GetCurveEndTangent(c).Dot(e0) >= cos2;
    }
    if (!starts && !ends)
        return false;
    out.end = starts ? 0 : 1;
    // When both sides qualify, the one whose tangent runs along a world axis is preferred. The
    // axes are tried in the order X, Y, Z and a later match replaces an earlier one, so a start
    // tangent along X with an end tangent along Z gives 1. Without a match it stays 0.
    if (starts && ends) {
        out.end = 0;
        for (const Point3d& axis : {Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(0, 0, 1)}) {
            if (std::abs(s0.Dot(axis)) > cos2)
                out.end = 0;
            if (std::abs(e0.Dot(axis)) > cos2)
                out.end = 1;
        }
    }
    out.tangent = out.end == 0 ? s0 : e0;
    Point3d origin, normal;
    for (size_t i = 0; i < sections.size(); ++i) {
        Point3d o, n;
        if (!GetCurveControlPointPlane(sections[i], o, n))
            return false;
        n.Normalize();
        // The first section sets the normal, and the others must be parallel to it, though not in
        // the same plane.
        if (i == 0)
            normal = n;
        else if (!VectorsParallel(normal, n))
            return false;
    }
    Point3d a0 = r1->GetStartPoint(), a1 = r1->GetEndPoint();
    // Both rails must start in one plane across the sweep direction and end in another, or a
    // single distance could not describe both.
    if (std::abs((r2->GetStartPoint() - a0).Dot(normal)) > tolerance ||
        std::abs((r2->GetEndPoint() - a1).Dot(normal)) > tolerance)
        return false;
    // Turns the normal so that it points along the sweep. The extent below is then positive unless
    // the rail starts and ends at the same height, which is refused.
    if ((a1 - a0).Dot(normal) < 0)
        normal = -normal;
    const double extent = (a1 - a0).Dot(normal);
    if (extent < 1e-12)
        return false;
    for (const Curve* rail : {r1.Get(), r2.Get()}) {
        IwTArray<IwPoint3d> points;
        const IwBSplineCurve* c = rail->GetSegment(0)->GetIwCurve();
        if (c->TessellateByBisection(c->GetNaturalInterval(), 0.0, 3.0, 0.0, nullptr, &points) != IW_SUCCESS)
            return false;
        for (const IwPoint3d& p : points) {
            // A rail that bulges out behind its start or past its end has points outside the range
            // of distances, so it is refused.
            const double d = (FromIwPoint(p) - a0).Dot(normal);
            if (d < -tolerance || d > extent + tolerance)
                return false;
        }
    }
    std::vector<double> distances;
    for (const IwBSplineCurve* c : sections) {
        double d = (GetCurveStartPoint(c) - a0).Dot(normal);
        // A section within tolerance of a rail end is put exactly on it. With an extent of 10 and
        // a tolerance of 0.001, 9.9995 becomes 10, so later comparisons with the domain end can be
        // exact.
        if (std::abs(d) <= tolerance)
            d = 0;
        if (std::abs(d - extent) <= tolerance)
            d = extent;
        d = std::clamp(d, 0.0, extent);
        // The sections must already come in sweep order; they are not sorted here, because their
        // order is tied to the caller's lists.
        if (!distances.empty() && d < distances.back())
            return false;
        distances.push_back(d);
    }
    std::unique_ptr<IwBSplineCurve> c1(CopyBSplineCurve(r1->GetSegment(0)->GetIwCurve()));
    std::unique_ptr<IwBSplineCurve> c2(CopyBSplineCurve(r2->GetSegment(0)->GetIwCurve()));
    // Both copies get the range 0 to extent, the same range as the section distances.
    if (c1->EditParameterization(IwExtent1d(0, extent)) != IW_SUCCESS ||
        c2->EditParameterization(IwExtent1d(0, extent)) != IW_SUCCESS)
        return false;
    std::vector<double> stops = distances;
    stops.push_back(0);
    stops.push_back(extent);
    std::sort(stops.begin(), stops.end());
    double last1 = -HUGE_VAL, last2 = -HUGE_VAL;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const double a = stops[i], b = stops[i + 1];
        if (b - a < 1e-12)
            continue;
        const bool lastInterval = i + 2 == stops.size();
        // Each interval is tried at its start and three inner quarters; the last one also at its
        // end, as no later interval covers that. With one section at 4 and an extent of 10, the
        // planes are at 0, 1, 2, 3, then 4, 5.5, 7, 8.5 and 10.
        for (int k = 0; k <= (lastInterval ? 4 : 3); ++k) {
            double t1 = 0, t2 = 0;
            Point3d p1, p2;
            // Both rails must meet each plane, at parameters that never fall from one plane to the
            // next, so a rail that doubles back is refused.
            if (!IntersectRailsWithPlane(c2.get(), a + (b - a) * k / 4, normal, c1.get(), t1, p1, t2, p2) ||
                t1 < last1 || t2 < last2)
                return false;
            last1 = t1, last2 = t2;
        }
    }
    // The new curve objects take over the copies through release, so the unique pointers no longer
    // free them.
    CComClassPtr<Curve> n1(CreateCurveObjectFromIwCurve(c1.release(), r1.Get(), false, true));
    CComClassPtr<Curve> n2(CreateCurveObjectFromIwCurve(c2.release(), r2.Get(), false, true));
    if (!n1 || !n2)
        return false;
    r1 = n1;
    r2 = n2;
    parameters = distances;
    out.direction = normal;
    return true;
}

} // namespace

// Runs in stages: give the rails one direction and matching seams, find each profile's parameters
// t1 and t2, match the rails so that one parameter serves both, cut them into equal numbers of
// segments, place and orient the sections, then sweep segment by segment. The early returns leave
// without adding a result.
void SweepFactory::SweepTwoRails(CComClassPtr<Curve> rail1, CComClassPtr<Curve> rail2,
                                 RailSweepRequest& request) {
    const double tolerance = GetGeometryTolerance();
    if (!rail1 || !rail2 || rail1->IsClosed() != rail2->IsClosed())
        return;
    const bool closed = rail1->IsClosed();
    bool maintainHeight = true;
    GetBoolInput(6, maintainHeight);

    std::vector<Curve*> profiles = request.profiles;
    std::vector<ParamPlane> sourceFrames;
    std::vector<double> t1, t2;
    bool pointyStart = false, pointyEnd = false;
    size_t firstIndex = 0;
    if (request.placeProfiles) {
        // The direction has to be settled before the seams and parameters, as reversing rail 2
        // would make those meaningless.
        if (Rail2Reversed(rail1.Get(), rail2.Get()))
            Reverse(rail2);
        if (closed) {
            double a = 0, b = 0;
            const IwBSplineCurve *c1 = rail1->GetIwCurve(), *c2 = rail2->GetIwCurve();
            Point3d p1, d1, p2, d2;
            bool moved = false;
            if (c1 && c2 && FindClosestCurveParameters(c1, c2, a, b)) {
                rail1->EvaluatePointAndTangent(a, 0, p1, d1);
                rail2->EvaluatePointAndTangent(b, 0, p2, d2);
                // The closest approach is a good seam if the rails run roughly the same way there.
                // Otherwise the seam found by the orientation routine is used below.
                if (d1.Dot(d2) > 0.9) {
                    Reseam(rail1, a);
                    Reseam(rail2, b);
                    moved = true;
                }
            }
            if (!moved) {
                std::vector<CurveOrientationData> records;
                OrientSectionCurves({rail1.Get(), rail2.Get()}, records);
                if (records.size() == 2 && records[1].seam != 0) {
                    const IwExtent1d d = rail2->GetDomain();
                    // The seam record is a fraction of the domain: 0.25 on a domain from 0 to 8
                    // puts the new seam at 2. Rail 1 keeps its own seam in this case.
                    Reseam(rail2, d.GetMin() + std::clamp(records[1].seam, 0.0, 1.0) * d.GetLength());
                }
            }
        }
        ComputeProfileSourceFrames(request.placementPlane, profiles, sourceFrames);
        if (!closed) {
            // The squared limit 1e-24 means the ends lie within 1e-12 of each other.
            pointyStart = PointDistanceSquared(rail1->GetStartPoint(), rail2->GetStartPoint()) < 1e-24;
            pointyEnd = PointDistanceSquared(rail1->GetEndPoint(), rail2->GetEndPoint()) < 1e-24;
        }
        // Counts the places to share out along the rails: the profiles, a place for each pointed
        // end, and on a closed rail the return to the first profile. Two profiles on open rails
        // that meet at the start give three places, and the profiles take the middle and the end.
        size_t n = profiles.size() + (pointyStart ? 1 : 0) + (pointyEnd ? 1 : 0);
        if (closed && profiles.size() >= 2)
            ++n;
        // A single place needs no division, which would ask for zero parts; it goes to the start
        // of both rails.
        if (n == 1) {
            t1 = {rail1->GetDomain().GetMin()};
            t2 = {rail2->GetDomain().GetMin()};
        } else {
            if (!rail1->GetIwCurve() || !DivideCurveEqualLength(rail1->GetIwCurve(), int(n - 1), t1) ||
                t1.size() != n)
                return;
            t2.assign(n, 0);
            t2.front() = rail2->GetDomain().GetMin();
            t2.back() = rail2->GetDomain().GetMax();
            for (size_t k = 1; k + 1 < n; ++k)
                t2[k] = MatchingRail2Parameter(rail1.Get(), rail2.Get(), t1[k]);
            // On strongly bent rails the planes can meet rail 2 out of order. Rail 2 is then
            // divided by equal length like rail 1, which gives up the matching planes but keeps
            // the order.
            if (!StrictlyIncreasing(t2) &&
                (!rail2->GetIwCurve() || !DivideCurveEqualLength(rail2->GetIwCurve(), int(n - 1), t2) ||
                 t2.size() != n))
                return;
        }
        firstIndex = pointyStart ? 1 : 0;
        // Only the profiles' own parameters are kept: the pointy ends and the closing section follow below.
        if (firstIndex + profiles.size() > t1.size())
            return;
        t1 = std::vector<double>(t1.begin() + long(firstIndex),
                                 t1.begin() + long(firstIndex + profiles.size()));
        t2 = std::vector<double>(t2.begin() + long(firstIndex),
                                 t2.begin() + long(firstIndex + profiles.size()));
    } else {
        // Profiles drawn in place are sorted by where they meet rail 1, and that order holds for
        // the rest of the function. At least one profile is needed.
        std::vector<std::pair<double, Curve*>> placed;
        for (Curve* p : profiles)
            placed.emplace_back(GetProfileRailParameter(rail1.Get(), p, true), p);
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        profiles.clear();
        for (const auto& [t, p] : placed) {
            t1.push_back(t);
            profiles.push_back(p);
        }
        if (closed) {
            // The first profile becomes the seam of a closed rail, so the sweep starts and ends on
            // it. The parameters are then read again on the new curve.
            Reseam(rail1, t1.front());
            for (size_t k = 0; k < profiles.size(); ++k)
                t1[k] = GetProfileRailParameter(rail1.Get(), profiles[k], true);
        }
        double first2 = GetProfileRailParameter(rail2.Get(), profiles.front(), true);
        if (closed) {
            Reseam(rail2, first2);
            first2 = GetProfileRailParameter(rail2.Get(), profiles.front(), true);
        }
        bool reverse;
        // With two profiles on open rails, rail 2 runs the wrong way if it meets the second before
        // the first. On closed rails the first profile sits on the seam, where its parameter tells
        // nothing about direction, so the second and third are compared.
        if (!closed && profiles.size() >= 2) {
            reverse = GetProfileRailParameter(rail2.Get(), profiles[1], true) < first2;
        } else if (closed && profiles.size() >= 3) {
            reverse = GetProfileRailParameter(rail2.Get(), profiles[2], true) <
                      GetProfileRailParameter(rail2.Get(), profiles[1], true);
        } else {
            const IwExtent1d d1 = rail1->GetDomain(), d2 = rail2->GetDomain();
            // A lone profile at the start of one rail and the end of the other shows that the
            // rails run in opposite directions. The exact comparisons work because
            // SnapRailParameter returns a segment's own end value.
            const bool crossedEnds = !closed && ((t1.front() == d1.GetMin() && first2 == d2.GetMax()) ||
                                                 (t1.front() == d1.GetMax() && first2 == d2.GetMin()));
            reverse = crossedEnds || Rail2Reversed(rail1.Get(), rail2.Get());
        }
        if (reverse) {
            const IwExtent1d old = rail2->GetDomain();
            Reverse(rail2);
            const IwExtent1d now = rail2->GetDomain();
            // After the reversal an end changes places: a profile at the old start is now at the
            // new end, and the other way round. A closed rail still starts at its seam, and a
            // place in between is measured again.
            if (closed)
                first2 = now.GetMin();
            else if (first2 == old.GetMin())
                first2 = now.GetMax();
            else if (first2 == old.GetMax())
                first2 = now.GetMin();
            else
                first2 = GetProfileRailParameter(rail2.Get(), profiles.front(), true);
        }
        t2.push_back(first2);
        for (size_t k = 1; k < profiles.size(); ++k)
            t2.push_back(GetProfileRailParameter(rail2.Get(), profiles[k], true));
        // Rail 2 must meet the profiles in the same order as rail 1, each at its own parameter;
        // crossed or coinciding profiles stop the sweep.
        if (!StrictlyIncreasing(t2))
            return;
    }

    // Matching the rails: copies trimmed where a profile sits on one rail's end but not the other's,
    // re-parameterised so that matching parameters coincide, and broken at common segment joints.
    std::unique_ptr<IwBSplineCurve> c1(rail1->GetIwCurve() ? CopyBSplineCurve(rail1->GetIwCurve()) : nullptr);
    std::unique_ptr<IwBSplineCurve> c2(rail2->GetIwCurve() ? CopyBSplineCurve(rail2->GetIwCurve()) : nullptr);
    if (!c1 || !c2)
        return;
    if (!closed) {
        const IwExtent1d i1 = c1->GetNaturalInterval(), i2 = c2->GetNaturalInterval();
        // If the first profile sits on the start of one rail but further along the other, the
        // piece ahead of it has no partner and is cut off. When it is inside both rails, nothing
        // is trimmed and both lead-ins are swept.
        if (t1.front() == i1.GetMin() && t2.front() != i2.GetMin())
            c2->Trim(IwExtent1d(t2.front(), i2.GetMax()));
        else if (t2.front() == i2.GetMin() && t1.front() != i1.GetMin())
            c1->Trim(IwExtent1d(t1.front(), i1.GetMax()));
        // The ranges are read again because the trim above may have changed one of them.
        const IwExtent1d j1 = c1->GetNaturalInterval(), j2 = c2->GetNaturalInterval();
        if (t1.back() == j1.GetMax() && t2.back() != j2.GetMax())
            c2->Trim(IwExtent1d(j2.GetMin(), t2.back()));
        else if (t2.back() == j2.GetMax() && t1.back() != j1.GetMax())
            c1->Trim(IwExtent1d(j1.GetMin(), t1.back()));
    }
    std::vector<double> m1, m2;
    const IwExtent1d i1 = c1->GetNaturalInterval(), i2 = c2->GetNaturalInterval();
    // Builds pairs of matching parameters that also cover the rail ends. With t1 = {2, 5} on a
    // range of 0 to 10, m1 becomes {0, 2, 5, 10}, and m2 gets rail 2's ends at the same positions.
    // After the trimming, open rails have their first profile at the start of both or of neither,
    // so testing rail 1 is enough.
    if (t1.front() != i1.GetMin())
        m1.push_back(i1.GetMin()), m2.push_back(i2.GetMin());
    m1.insert(m1.end(), t1.begin(), t1.end());
    m2.insert(m2.end(), t2.begin(), t2.end());
    if (t1.back() != i1.GetMax())
        m1.push_back(i1.GetMax()), m2.push_back(i2.GetMax());
    if (!StrictlyIncreasing(m1) || !StrictlyIncreasing(m2))
        return;
    IwBSplineCurve *n1 = nullptr, *n2 = nullptr;
    std::vector<double> matched;
    // Refitted within a quarter of the tolerance, so the sweep still meets rail 2 within the whole of it.
    if (MatchRailParameterizations(c1.get(), c2.get(), m1, m2, 0.25 * tolerance, n1, n2, matched) && n1 &&
        n2) {
        c1.reset(n1);
        c2.reset(n2);
        // Moves t1 to the matched parameters. The exact search works because m1 holds copies of
        // these very values. From here on t1 alone serves both rails, and t2 is no longer used.
        if (matched.size() == m1.size())
            for (double& t : t1) {
                const auto at = std::find(m1.begin(), m1.end(), t);
                if (at != m1.end())
                    t = matched[size_t(at - m1.begin())];
            }
    } else {
        delete n1;
        delete n2;
        return;
    }
    const std::vector<double> breaks = CommonBreaks(c1.get(), c2.get());
    CComClassPtr<Curve> r1 = CurveBrokenAt(c1.get(), breaks, rail1.Get());
    CComClassPtr<Curve> r2 = CurveBrokenAt(c2.get(), breaks, rail2.Get());
    // The loops below use one segment index for both rails, so the counts must agree.
    if (!r1 || !r2 || r1->GetSegmentCount() != r2->GetSegmentCount())
        return;
    Point3d origin, normal(0, 0, 1);
    const bool coplanar = GetCommonPlaneOfTwoObjects(r1.Get(), r2.Get(), origin, normal);

    // Sections: placed profiles are moved into their rail frames and scaled to the rail distance.
    std::vector<CComClassPtr<Curve>> sections;
    if (request.placeProfiles) {
        bool flip = false;
        for (size_t k = 0; k < profiles.size(); ++k) {
            const int s = r1->FindSegmentAt(t1[k]);
            if (s < 0)
                return;
            TwoRailFrame g = TwoRailFrameAt(r1->GetSegment(size_t(s))->GetIwCurve(),
                                            r2->GetSegment(size_t(s))->GetIwCurve(), t1[k], coplanar, normal);
            // The first profile decides whether the frames are turned so that Y does not point
            // down, and the others follow it. Deciding one by one could turn neighbouring sections
            // against each other and twist the sweep. Negating X and Y is a half turn about Z, so
            // the frame stays right-handed.
            if (k == 0)
                flip = g.frame.yAxis.Dot(Point3d(0, 0, 1)) < 0;
            if (flip) {
                g.frame.xAxis = -g.frame.xAxis;
                g.frame.yAxis = -g.frame.yAxis;
            }
            ParamPlane source = sourceFrames[k];
            double width = 0, scale = 1;
            // The profile is scaled to span the rails: a width of 4 between rails 6 apart gives
            // 1.5. A closed profile without a usable width keeps its size, but an open one must
            // reach both rails, so its failure ends the sweep.
            if (ProfileWidth(profiles[k], source, width) && width > 1e-12)
                scale = g.distance / width;
            else if (!profiles[k]->IsClosed())
                return;
            Matrix4d scaled, placed;
            // The profile goes to the world origin, is scaled there and then moved into the rail
            // frame. Because the source origin is the middle of the width, scaling leaves the
            // middle in place and it lands on the frame's origin.
            Matrix4d::Multiply(PlaneToPlaneMatrix(source, ParamPlane()), Matrix4d::UniformScale(scale),
                               scaled);
            Matrix4d::Multiply(scaled, PlaneToPlaneMatrix(ParamPlane(), g.frame), placed);
            Curve* made = CreateTransformedCurveObject(profiles[k], placed);
            if (!made)
                return;
            sections.emplace_back(made);
        }
    } else {
        for (Curve* p : profiles)
            sections.emplace_back(p);
    }

    std::vector<CurveOrientationData> orientations;
    GetOrientationListInput(2, orientations);
    // Stored orientations are reused while their number fits the sections. Otherwise they are
    // worked out afresh and stored for the next run.
    if (orientations.size() != sections.size()) {
        orientations.clear();
        bool allClosed = true;
        for (const auto& s : sections)
            allClosed = allClosed && s->IsClosed();
        if (allClosed) {
            // Closed sections are compared in one place: copies of the later ones are moved from
            // their rail frame into the first one's, so the distance and turning along the rails
            // do not affect the result. The sections to be swept are not moved.
            std::vector<CComClassPtr<Curve>> moved{sections.front()};
            std::vector<Curve*> together{sections.front().Get()};
            auto frameAt = [&](double t, TwoRailFrame& f) {
                const int s = r1->FindSegmentAt(t);
                if (s < 0)
                    return false;
                f = TwoRailFrameAt(r1->GetSegment(size_t(s))->GetIwCurve(),
                                   r2->GetSegment(size_t(s))->GetIwCurve(), t, coplanar, normal);
                return true;
            };
            TwoRailFrame f0;
            if (!frameAt(t1.front(), f0))
                return;
            for (size_t k = 1; k < sections.size(); ++k) {
                TwoRailFrame fk;
                if (!frameAt(t1[k], fk))
                    return;
                Curve* copy =
                    CreateTransformedCurveObject(sections[k].Get(), PlaneToPlaneMatrix(fk.frame, f0.frame));
                if (!copy)
                    return;
                moved.emplace_back(copy);
                together.push_back(copy);
            }
            OrientSectionCurves(together, orientations);
        } else {
            for (const auto& s : sections) {
                CurveOrientationData record;
                if (!s->IsClosed()) {
                    const Point3d start = s->GetStartPoint();
                    double a = 0, b = 0;
                    r1->GetClosestParameter(start, a);
                    r2->GetClosestParameter(start, b);
                    // An open section should start on rail 1, so it is flipped when its start lies
                    // nearer to rail 2. A closed section in a mixed set keeps the default record.
                    record.flipped =
                        (r1->EvaluatePoint(a) - start).Length() > (r2->EvaluatePoint(b) - start).Length();
                }
                orientations.push_back(record);
            }
        }
        SetOrientationListInput(2, orientations);
    }
    SweepSections prepared;
    if (!PrepareSweepSections(sections, orientations, request, prepared))
        return;
    const std::vector<double>& profileSplits = prepared.splits;
    const IwExtent1d d = r1->GetDomain();
    // Repeats the first section at the end of the range so that the sweep comes back to where it
    // began. It is a separate copy, as each entry in the list is a curve of its own.
    if (closed && prepared.curves.size() >= 2 && t1.back() != d.GetMax()) {
        prepared.curves.push_back(CopyBSplineCurve(prepared.curves.front()));
        t1.push_back(d.GetMax());
    }
    // Rails that meet at an end with no section there end in a point.
    if (!closed) {
        const double meet = 0.1 * tolerance;
        if ((r1->GetStartPoint() - r2->GetStartPoint()).Length() < meet && t1.front() != d.GetMin()) {
            // The point section is a copy of its neighbour with all control points on the meeting
            // point, so it keeps the same number of control points as that neighbour.
            IwBSplineCurve* point = CopyBSplineCurve(prepared.curves.front());
            SetCurveControlPoints(
                point, std::vector<Point3d>(size_t(point->GetNumberControlPoints()), r1->GetStartPoint()));
            prepared.curves.insert(prepared.curves.begin(), point);
            // The curve and its parameter are inserted at the same position, since the sweeper
            // pairs the two lists by index.
            t1.insert(t1.begin(), d.GetMin());
            pointyStart = true;
        }
        if ((r1->GetEndPoint() - r2->GetEndPoint()).Length() < meet && t1.back() != d.GetMax()) {
            IwBSplineCurve* point = CopyBSplineCurve(prepared.curves.back());
            SetCurveControlPoints(
                point, std::vector<Point3d>(size_t(point->GetNumberControlPoints()), r1->GetEndPoint()));
            prepared.curves.push_back(point);
            t1.push_back(d.GetMax());
            pointyEnd = true;
        }
        // A section that shrinks to a point cannot keep its height, so that option is turned off.
        if (pointyStart || pointyEnd)
            maintainHeight = false;
    }

    // The sweeper checks against its sections within half the tolerance, leaving room for the rail refit.
    bool maintainTangent = false;
    TangentKeeping keep;
    if (!request.scalingRail && GetBoolInput(8, maintainTangent) && maintainTangent) {
        // Left out of force silently when the rails and profiles do not allow it.
        CComClassPtr<Curve> k1 = r1, k2 = r2;
        // Tried on copies, and on success the rails and parameters are taken over together: the
        // distances make sense only on the re-parameterised rails.
        std::vector<double> distances = t1;
        maintainTangent = PrepareTangentKeeping(k1, k2, prepared.curves, distances, keep);
        if (maintainTangent) {
            r1 = k1;
            r2 = k2;
            t1 = distances;
        }
    }

    TwoRailSweeper sweeper(0.5 * tolerance);
    sweeper.maintainHeight = maintainHeight;
    // The scaling rail may be null here; the tangent option is tried above only in that case.
    if (!sweeper.Setup(r1.Get(), r2.Get(), request.scalingRail.Get(), prepared.curves, t1, {},
                       maintainTangent, keep.end, keep.direction, keep.tangent))
        return;
    std::vector<IwSurface*> surfaces;
    for (size_t i = 0; i < r1->GetSegmentCount(); ++i) {
        std::unique_ptr<IwBSplineSurface> surface(sweeper.SweepSegment(int(i)));
        // A failed segment drops the whole sweep, so the surfaces gathered so far are freed first.
        if (!surface) {
            for (IwSurface* s : surfaces)
                delete s;
            return;
        }
        std::vector<IwBSplineSurface*> pieces;
        if (!profileSplits.empty())
            SplitSurfaceAtParameters(surface.get(), profileSplits, true, pieces);
        // If the surface was split, its pieces take its place and the unique pointer frees the
        // original. If not, the original itself is handed to the list.
        if (pieces.empty())
            surfaces.push_back(surface.release());
        else
            surfaces.insert(surfaces.end(), pieces.begin(), pieces.end());
    }
    IwBrep* brep = MakeBRepFromSurfaces(surfaces);
    if (!brep)
        return;
    // The shell is closed while it is still one body, and then separated into its parts.
    CloseSweptShell(brep);
    std::vector<IwBrep*> pieces;
    SeparateBRep(brep, pieces);
    bool cap = request.capEnds && !closed;
    if (cap) {
        auto capEnd = [](const IwBSplineCurve* c) {
            return IsCurveControlPolygonPlanar(c) && c->IsClosed(1e-12);
        };
        // Capping needs one end that can carry a flat face: a closed, planar section that is not a
        // point. A sweep from a point to a circle still qualifies through its circular end. Closed
        // rails have no ends to cap.
        cap = (!pointyStart && capEnd(prepared.curves.front())) ||
              (!pointyEnd && capEnd(prepared.curves.back()));
    }
    // The sources list the profiles in sweep order, then the rails the request names and the
    // scaling rail if there is one.
    std::vector<GeomObjectBase*> sources(profiles.begin(), profiles.end());
    sources.insert(sources.end(), request.railSources.begin(), request.railSources.end());
    if (request.scalingRail)
        sources.push_back(request.scalingRail.Get());
    AddSweepResults(pieces, cap, sources, request);
}
