/*
 * Appends the points where an ellipse or arc segment crosses the axes of its frame, limited to
 * those the segment covers. An ellipse uses its own axes, while an arc gets a frame turned towards
 * the construction plane; other shapes add nothing. A closed curve made of one segment takes all
 * four candidates, and otherwise each is tested against the segment's start, middle and end.
 */
#include "geometry/CurveQuadrants.h"

#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

Point3d Unit(Point3d v) {
    v.Normalize();
    return v;
}

} // namespace

void CollectQuadrantPoints(const CurveSegment* segment, const ParamPlane& cplane, std::vector<Point3d>& out) {
    if (!segment)
        return;
    ParamPlane frame;
    double r1 = 0, r2 = 0;
    const ParamPlane& shape = segment->GetShapePlane();
    if (segment->GetShape() == CurveShape_Ellipse) {
        frame = shape;
        r1 = segment->GetRadius1();
        r2 = segment->GetRadius2();
    } else if (segment->GetShape() == CurveShape_Arc) {
        r1 = r2 = segment->GetRadius1();
        const Point3d n = Unit(shape.zAxis);
        // Crossing with n twice projects the construction plane's x axis into the arc's plane. If
        // that axis is parallel to n nothing remains, so the y axis is used.
        Point3d c = CrossProduct(n, cplane.xAxis);
        if (VectorLengthSquared(c) < kZeroLengthSquared)
            c = CrossProduct(n, cplane.yAxis);
        if (VectorLengthSquared(c) < kZeroLengthSquared)
            return;
        const Point3d x = Unit(CrossProduct(Unit(c), n));
        frame = ParamPlane(shape.origin, x, Unit(CrossProduct(n, x)));
    } else {
        return;
    }
    const Point3d candidates[4] = {frame.origin + frame.xAxis * r1, frame.origin + frame.yAxis * r2,
                                   frame.origin - frame.xAxis * r1, frame.origin - frame.yAxis * r2};
    const Curve* parent = segment->GetParent();
    if (parent && parent->IsClosed() && parent->GetSegmentCount() == 1) {
        out.insert(out.end(), candidates, candidates + 4);
        return;
    }
    const IwExtent1d domain = segment->GetDomain();
    const IwBSplineCurve* curve = segment->GetIwCurve();
    if (!curve)
        return;
    IwPoint3d s, m, e;
    if (curve->EvaluatePoint(domain.GetMin(), s) != IW_SUCCESS ||
        curve->EvaluatePoint(domain.GetMid(), m) != IW_SUCCESS ||
        curve->EvaluatePoint(domain.GetMax(), e) != IW_SUCCESS)
        return;
    const Point3d start = frame.ToLocal(FromIwPoint(s)), middle = frame.ToLocal(FromIwPoint(m)),
                  end = frame.ToLocal(FromIwPoint(e));
    // The chord splits the outline in two, and a candidate is on the segment when it turns the
    // same way as the middle point. For an arc from 45 to 135 degrees the top point is kept and
    // the other three are dropped.
    const bool side = IsCounterClockwise2d(start, middle, end);
    for (const Point3d& q : candidates) {
        const Point3d local = frame.ToLocal(q);
        // A candidate on an end point forms no triangle to test, so it is left out.
        if (PointDistanceSquared(q, FromIwPoint(s)) < kZeroLengthSquared ||
            PointDistanceSquared(q, FromIwPoint(e)) < kZeroLengthSquared)
            continue;
        if (IsCounterClockwise2d(start, local, end) == side)
            out.push_back(q);
    }
}
