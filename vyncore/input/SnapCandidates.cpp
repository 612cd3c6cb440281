/*
 * Finds the points on curves that the cursor may snap to: self-intersections, tangent and
 * perpendicular points from a base point, and feet on construction lines. The kernel searches
 * propose parameters, and the code here filters them by domain, by distance and by a
 * tenth-of-a-degree angle test before anything is added to the caller's list. AcceptCurvePair
 * applies the same angle limits to a pair of points on two curves.
 */
#include "input/SnapCandidates.h"

#include <cmath>

#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurvePointRelations.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurveSearch.h"

namespace {

// Comparing against the cosine and sine of 0.1 degree avoids computing angles: near 1 means
// parallel, near 0 means perpendicular.
constexpr double kCosTenthDegree = 0.9999984769132877;
constexpr double kSinTenthDegree = 0.0017453283658983088;
// Parameters this near an end (1e-11, with room for the rounding of the parameter itself) are put on it.
constexpr double kEndGap = 1.0000001e-11;

Point3d Unit(Point3d v) {
    v.Normalize();
    return v;
}

} // namespace

// The range test comes first, so nothing outside the interval is pulled in. On [0, 1], 5e-12
// becomes exactly 0, while 1.2 returns false and leaves t as it was.
bool ClampToCurveDomain(const IwExtent1d& interval, double& t) {
    if (t < interval.GetMin() || t > interval.GetMax())
        return false;
    if (std::fabs(t - interval.GetMin()) <= kEndGap)
        t = interval.GetMin();
    else if (std::fabs(t - interval.GetMax()) <= kEndGap)
        t = interval.GetMax();
    return true;
}

void CollectSelfIntersections(const CurveSegment* segment, std::vector<std::pair<double, Point3d>>& out) {
    const IwBSplineCurve* curve = segment ? segment->GetIwCurve() : nullptr;
    if (!curve)
        return;
    const IwExtent1d interval = curve->GetNaturalInterval();
    IwSolutionArray solutions;
    if (IwCurveSelfIntersect(*curve, interval, 1e-5, solutions) != IW_SUCCESS)
        return;
    std::vector<double> found;
    for (std::size_t i = 0; i < solutions.GetSize(); ++i) {
        const IwSolution& s = solutions[i];
        // A self-intersection needs two parameters, one for each pass of the curve through the
        // point. Both are kept, so one crossing can add two entries with the same position.
        if (s.m_vStart.size() < 2)
            continue;
        found.push_back(s.m_vStart[0]);
        found.push_back(s.m_vStart[1]);
        // Where the curve overlaps itself along a stretch, the far end of the stretch is added
        // too.
        if (s.m_eType == IW_ST_INTERVAL && s.m_vEnd.size() >= 2) {
            found.push_back(s.m_vEnd[0]);
            found.push_back(s.m_vEnd[1]);
        }
    }
    // A segment also counts as closed when it is the sole segment of a closed parent curve. Its
    // two ends then meet at the seam, which the search can report as a crossing although the curve
    // merely joins there.
    const bool closed = curve->IsClosed(1e-10) || (segment->GetParent() && segment->GetParent()->IsClosed() &&
                                                   segment->GetParent()->GetSegmentCount() == 1);
    const Point3d start = GetCurveStartPoint(curve), end = GetCurveEndPoint(curve);
    const double seamGap = 0.1 * GetGeometryTolerance();
    for (double t : found) {
        if (t < interval.GetMin() || t > interval.GetMax())
            continue;
        if (closed) {
            const double gap = 1e-11 * interval.GetLength();
            if (std::fabs(t - interval.GetMin()) <= gap || std::fabs(t - interval.GetMax()) <= gap)
                continue;
        }
        if (!ClampToCurveDomain(interval, t))
            continue;
        IwPoint3d p;
        if (curve->EvaluatePoint(t, p) != IW_SUCCESS)
            continue;
        const Point3d point = FromIwPoint(p);
        // Catches seam hits whose parameter is too far from the end for the test above but whose
        // position still matches it. A true crossing elsewhere on a closed curve, as in a figure
        // eight, passes both tests.
        if (closed && (PointDistance(point, start) < seamGap || PointDistance(point, end) < seamGap))
            continue;
        out.emplace_back(t, point);
    }
}

// Tells whether a candidate is just the base point itself, found again on the same object. The
// points must be closer than 1e-5, whose square is the limit here, and a base snap on that object
// must have a parameter within a thousandth of the interval: for length 10, parameters 2.000 and
// 2.005 match, 2.000 and 2.020 do not.
bool IsBasePointOnCurveAt(const Point3d& base, const std::vector<ObjectSnapInfo>& baseSnaps,
                          const Point3d& candidate, double parameter, IVynGeomObject* object,
                          double intervalLength) {
    if (PointDistanceSquared(base, candidate) >= 1.0000000000000002e-10)
        return false;
    // Each record is taken by value because resolving its parameters modifies it, and the caller's
    // list is const.
    for (ObjectSnapInfo snap : baseSnaps) {
        if (snap.object.Get() != object)
            continue;
        snap.ResolveCurveParameters();
        if (snap.parameter != kSnapParameterNotComputed &&
            std::fabs(snap.parameter - parameter) < 0.001 * intervalLength)
            return true;
    }
    return false;
}

namespace {

// Shared by the tangent and perpendicular searches, which differ in the accept test. The caller
// must already have checked that the segment has a kernel curve.
template <class Accept>
void CollectFromBase(CurveSegment* segment, const Point3d& base, const std::vector<ObjectSnapInfo>& baseSnaps,
                     const std::vector<double>& parameters, ObjectSnap_Type kind, Accept accept,
                     std::vector<ObjectSnapInfo>& out) {
    const IwBSplineCurve* curve = segment->GetIwCurve();
    const IwExtent1d interval = curve->GetNaturalInterval();
    for (double t : parameters) {
        if (!ClampToCurveDomain(interval, t))
            continue;
        Point3d point, tangent;
        IwVector3d r[2];
        if (curve->Evaluate(t, 1, IW_EVAL_FROM_ABOVE, r) != IW_SUCCESS)
            continue;
        point = FromIwPoint(r[0]);
        tangent = FromIwPoint(r[1]);
        const Point3d toBase = base - point;
        // A vanishing derivative or a base point lying on the candidate leaves no direction to
        // normalize, so no angle can be tested.
        if (VectorLengthSquared(tangent) < kZeroLengthSquared ||
            VectorLengthSquared(toBase) < kZeroLengthSquared)
            continue;
        if (IsBasePointOnCurveAt(base, baseSnaps, point, t, segment->GetScriptInterface(),
                                 interval.GetLength()))
            continue;
        // The absolute value makes the direction of the curve irrelevant: c is 1 when the line to
        // the base runs along the tangent and 0 when it meets the curve squarely.
        const double c = std::fabs(Unit(tangent).Dot(Unit(toBase)));
        if (accept(c))
            out.emplace_back(0.0, segment->GetScriptInterface(), t, kind, point);
    }
}

} // namespace

void CollectTangentPoints(CurveSegment* segment, const Point3d& base,
                          const std::vector<ObjectSnapInfo>& baseSnaps, std::vector<ObjectSnapInfo>& out) {
    if (!segment || !segment->GetIwCurve())
        return;
    // A straight piece touches no tangent from a point off its line, and from a point on it every one of
    // its points would answer: neither gives a point to snap to.
    if (segment->IsLine())
        return;
    std::vector<double> parameters;
    FindTangentParametersFromPoint(segment->GetIwCurve(), base, 1e-5, parameters);
    CollectFromBase(
        segment, base, baseSnaps, parameters, ObjectSnap_Tan, [](double c) { return c >= kCosTenthDegree; },
        out);
}

void CollectPerpendicularPoints(CurveSegment* segment, const Point3d& base,
                                const std::vector<ObjectSnapInfo>& baseSnaps,
                                std::vector<ObjectSnapInfo>& out) {
    if (!segment || !segment->GetIwCurve())
        return;
    std::vector<double> parameters;
    FindPerpendicularParametersFromPoint(segment->GetIwCurve(), base, 1e-5, parameters);
    CollectFromBase(
        segment, base, baseSnaps, parameters, ObjectSnap_Perp, [](double c) { return c <= kSinTenthDegree; },
        out);
}

// Projects the point onto the endless line through start and end. For a line from (0,0,0) to
// (10,0,0), the point (5,3,0) gives s = 50 / 100 = 0.5 and foot (5,0,0); (15,3,0) gives s = 1.5,
// which is accepted. A line without length, or a point already on it, returns false with the
// outputs untouched.
bool ConstructionLineFoot(const Line3d& line, const Point3d& point, double* t, Point3d* foot) {
    const Point3d ab = line.end - line.start;
    const double length2 = ab.Dot(ab);
    if (length2 < kZeroLengthSquared)
        return false;
    double s = (point - line.start).Dot(ab) / length2;
    if (std::fabs(s) <= kEndGap)
        s = 0;
    else if (std::fabs(s - 1) <= kEndGap)
        s = 1;
    const Point3d f = line.start + ab * s;
    if (PointDistanceSquared(f, point) < kZeroLengthSquared)
        return false;
    *t = s;
    *foot = f;
    return true;
}

// The tangents must be parallel or opposite in both modes; the join between the points must then
// run along them or square to them. For unit circles centred at (0,0) and (5,0), the points (0,1)
// and (5,1) pass as a tangent pair, and (1,0) and (4,0) as a perpendicular pair.
bool AcceptCurvePair(const Point3d& p1, const Point3d& d1, const Point3d& p2, const Point3d& d2,
                     bool perpendicular) {
    if (VectorLengthSquared(d1) < kZeroLengthSquared || VectorLengthSquared(d2) < kZeroLengthSquared ||
        PointDistanceSquared(p1, p2) < kZeroLengthSquared)
        return false;
    const Point3d t1 = Unit(d1), t2 = Unit(d2), d = Unit(p2 - p1);
    if (std::fabs(t1.Dot(t2)) < kCosTenthDegree)
        return false;
    if (perpendicular)
        return std::fabs(t1.Dot(d)) <= kSinTenthDegree && std::fabs(t2.Dot(d)) <= kSinTenthDegree;
    return std::fabs(t1.Dot(d)) >= kCosTenthDegree && std::fabs(t2.Dot(d)) >= kCosTenthDegree;
}
