// What curve objects derive from their kernel curves: segment shapes, snap candidates, the control polygon,
// the editable control points, display geometry, tight boxes and the joints between segments.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "display/CurveLinearisation.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Computed once, on the first call, to about 0.9848; it is the angle limit handed to the display
// linearisation.
const double& CosTenDegrees() {
    static const double value = std::cos(10 * kPi / 180);
    return value;
}

bool IsWorldFrame(const ParamPlane& frame) {
    return frame == ParamPlane();
}

// B continues A: both ends of B on A's line, B starts at A's end and ends beyond it.
bool LineContinuesLineSegments(const Line3d& a, const Line3d& b) {
    // A zero-length A has no direction to continue in.
    if (PointDistanceSquared(a.start, a.end) < kZeroLengthSquared)
        return false;
    if (a.DistanceSquaredTo(b.start) > kZeroLengthSquared || a.DistanceSquaredTo(b.end) > kZeroLengthSquared)
        return false;
    if (PointDistanceSquared(a.end, b.start) > kZeroLengthSquared)
        return false;
    // Only the sign matters. With A from 0 to 2 on the x axis, B from 2 to 5 gives a positive
    // product, while B from 2 back to 1 folds over A and gives a negative one.
    return (b.end - a.end).Dot(a.Direction()) > 0;
}

// Every piece a rational quadratic of one ellipse: the pieces' conic centres agree and every sample lies on
// the ellipse through them. frame: origin the centre, x along the major axis, angles growing along the
// curve; radius1 along x, radius2 along y.
bool DetectEllipse(const std::vector<BezierSegment>& pieces, const IwBSplineCurve* curve, ParamPlane& frame,
                   double& radius1, double& radius2) {
    if (pieces.empty())
        return false;
    BoundingBox3d box = ComputeObjectBoundingBox(curve);
    // Grows with the size of the curve but never falls below 1e-9: a box diagonal of 500 gives
    // 5e-7.
    const double tol = 1e-9 * std::max(1.0, box.GetDiagonalLength());
    Point3d centre;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const BezierSegment& b = pieces[i];
        if (b.order != 3)
            return false;
        // Three control points of four doubles each, the coordinates multiplied by the weight that
        // follows them. The weights must be positive for the divisions and the square root below.
        const double* h = b.points;
        if (h[3] <= 0 || h[7] <= 0 || h[11] <= 0)
            return false;
        Point3d p0(h[0] / h[3], h[1] / h[3], h[2] / h[3]), p1(h[4] / h[7], h[5] / h[7], h[6] / h[7]),
            p2(h[8] / h[11], h[9] / h[11], h[10] / h[11]);
        // Weights normalised to (1, w, 1).
        double w = h[7] / std::sqrt(h[3] * h[11]);
        // The normalised middle weight tells the conics apart: below 1 an ellipse, 1 a parabola,
        // above 1 a hyperbola. The small margin also keeps 1 - w * w away from zero in the centre
        // formula.
        if (!(w > 0 && w < 1 - 1e-12))
            return false;
        Point3d m = MidPoint(p0, p2);
        // The centre lies on the line from the middle control point through the chord's midpoint.
        // For a quarter of the unit circle, p0 (1,0), p1 (1,1), p2 (0,1) and w * w = 0.5, the
        // factor is 1 and m is (0.5,0.5), so c = (0.5,0.5) + (-0.5,-0.5) = (0,0).
        Point3d c = m + (m - p1) * (w * w / (1 - w * w));
        if (i == 0)
            centre = c;
        else if (PointDistance(c, centre) > tol)
            return false;
    }
    IwExtent1d d = curve->GetNaturalInterval();
    std::vector<Point3d> samples;
    // 25 samples at equal parameter steps, both ends of the domain included.
    for (int i = 0; i <= 24; ++i) {
        IwPoint3d p;
        curve->EvaluatePoint(d.Evaluate(i / 24.0), p);
        samples.push_back(FromIwPoint(p));
    }
    // The centre joins the plane fit because all later offsets are measured from it within that
    // plane.
    std::vector<Point3d> withCentre = samples;
    withCentre.push_back(centre);
    Point3d origin, normal;
    if (!FitPlaneToPointSet(withCentre, tol, origin, normal))
        return false;
    // The major axis: the farthest sample, refined on the curve.
    double far = -1;
    Point3d major;
    for (const Point3d& p : samples)
        if (PointDistance(p, centre) > far)
            far = PointDistance(p, centre), major = p - centre;
    // The samples only come near the farthest point, so the kernel searches for it on the curve
    // itself. If that search fails or finds nothing, the farthest sample stays in use.
    IwSolutionArray farthest;
    if (curve->GlobalPointSolve(d, IW_SO_MAXIMIZE, ToIwPoint(centre), 1e-12, nullptr, nullptr, farthest) ==
            IW_SUCCESS &&
        farthest.GetSize() > 0) {
        IwPoint3d p;
        curve->EvaluatePoint(farthest[0].m_vEnd[0], p);
        major = FromIwPoint(p) - centre;
    }
    double a = major.Length();
    if (!(a > 1e-12))
        return false;
    Point3d x = major * (1 / a);
    Point3d z = normal;
    Point3d tangent = EvaluateCurveTangent(curve, d.GetMin(), IW_EVAL_FROM_ABOVE);
    // At the start, the offset from the centre crossed with the tangent points along the normal
    // when angles grow with the curve. If it points the other way the normal is turned, and this
    // must happen before y is derived from it.
    if (CrossProduct(samples.front() - centre, tangent).Dot(z) < 0)
        z = -z;
    Point3d y = CrossProduct(z, x);
    y.Normalize();
    // The minor radius from a sample away from the major axis.
    double b = 0;
    for (const Point3d& p : samples) {
        Point3d v = p - centre;
        // From u * u + (s / b)^2 = 1 follows b = |s| / sqrt(1 - u * u). With radii 5 and 3, the
        // point (3, 2.4) has u = 0.6 and gives 2.4 / 0.8 = 3. Samples with |u| of 0.95 or more are
        // left out, since the small divisor would magnify their rounding errors. If no sample
        // qualifies, b stays 0 and detection fails.
        double u = v.Dot(x) / a, s = v.Dot(y);
        if (std::abs(u) < 0.95 && 1 - u * u > 0)
            b = std::max(b, std::abs(s) / std::sqrt(1 - u * u));
    }
    if (!(b > 1e-12))
        return false;
    for (const Point3d& p : samples) {
        Point3d v = p - centre;
        double u = v.Dot(x) / a, s = v.Dot(y) / b;
        // The scaled radius is 1 on the ellipse; multiplying the deviation by the larger radius
        // turns it back into a length. The limit is 1e-6 up to a major radius of 1 and grows with
        // it beyond, to 1e-4 at 100.
        if (std::abs(std::sqrt(u * u + s * s) - 1) * std::max(a, b) > 1e-6 * std::max(1.0, a))
            return false;
    }
    // The outputs are written only here, so a failed detection leaves the caller's values alone.
    frame.Set(centre, x, y, z);
    radius1 = a;
    radius2 = b;
    return true;
}

} // namespace

// Returns a reference into the extras, or to one shared world frame. A reference to a segment's
// own frame lasts only until the next DetectShape or SetConic replaces it.
const ParamPlane& CurveSegment::GetShapePlane() const {
    static const ParamPlane world;
    const Conic* conic = FoundConic();
    return conic ? conic->plane : world;
}

// Stores frame and radii first and derives the shape from the outcome, so a segment marked as arc
// or ellipse here has a conic behind GetShapePlane and the radii.
void CurveSegment::SetConic(CurveShape_Type shape, const ParamPlane& plane, double radius1, double radius2) {
    Extras* extras = GetExtras();
    if (extras)
        extras->conic.reset(new (std::nothrow) Conic{plane, radius1, radius2});
    // Without its frame the segment is not offered as an arc or ellipse.
    m_shape = extras && extras->conic ? shape : CurveShape_None;
}

// Tries line, arc and ellipse in that order, and the first match wins. The old conic is dropped at
// the start, so a segment that ends up as a line or without a shape reports radii of 0.
void CurveSegment::DetectShape() {
    m_shape = CurveShape_None;
    if (Extras* extras = FoundExtras())
        extras->conic.reset();
    // Equal box corners mean that the curve has shrunk to a point, which has no shape.
    if (!m_curve || m_curve->IsEmpty() || (m_boxValid && m_boxMin == m_boxMax))
        return;
    if (m_curve->IsLine(10, 1e-10)) {
        m_shape = CurveShape_Line;
        return;
    }
    IwAxis2Placement frame;
    double radius = 0;
    if (m_curve->IsArc(10, 1e-10, frame, radius)) {
        SetConic(CurveShape_Arc, AxisPlacementToPlane(frame), radius, radius);
        return;
    }
    ParamPlane plane;
    double radius1 = 0, radius2 = 0;
    // DetectEllipse accepts only rational quadratic pieces, so other curves are spared the
    // conversion. For those that get here, GetBezierSegments also fills the cache that display
    // uses later.
    if (m_curve->GetDegree() == 2 && m_curve->IsRational() &&
        DetectEllipse(GetBezierSegments(), m_curve, plane, radius1, radius2))
        SetConic(CurveShape_Ellipse, plane, radius1, radius2);
}

// Detection marks arcs and full circles alike, so the parent decides: it must be closed and
// consist of this segment alone. A segment without a parent is therefore not reported as a circle,
// even if its ends meet.
bool CurveSegment::GetCircle(ParamPlane& frame, double& radius) const {
    if (m_shape != CurveShape_Arc || !GetParent() || GetParent()->GetSegmentCount() != 1 ||
        !GetParent()->IsClosed())
        return false;
    frame = GetShapePlane();
    radius = GetRadius1();
    return true;
}

bool CurveSegment::GetEllipse(ParamPlane& frame, double& radius1, double& radius2) const {
    if (m_shape != CurveShape_Ellipse || !GetParent() || GetParent()->GetSegmentCount() != 1 ||
        !GetParent()->IsClosed())
        return false;
    frame = GetShapePlane();
    radius1 = GetRadius1();
    radius2 = GetRadius2();
    return true;
}

bool CurveSegment::GetArcData(ParamPlane& frame, double& radius, double& sweep) const {
    if (m_shape != CurveShape_Arc)
        return false;
    Point3d start = GetStartPoint(), end = GetEndPoint();
    // Coinciding ends mean a full circle, whose sweep could not be told from zero by the end
    // angle.
    if (PointDistanceSquared(start, end) < kZeroLengthSquared)
        return false;
    frame = GetShapePlane();
    Point3d x = start - frame.origin;
    if (IsZeroVector(x))
        return false;
    x.Normalize();
    Point3d z = frame.zAxis;
    Point3d y = CrossProduct(z, x);
    y.Normalize();
    // The stored frame may turn against the curve. Flipping y and z together makes angles grow
    // along it and keeps the frame right-handed.
    if (GetStartTangent().Dot(y) < 0) {
        y = -y;
        z = -z;
    }
    frame.Set(frame.origin, x, y, z);
    radius = GetRadius1();
    Point3d local = frame.ToLocal(end);
    // atan2 answers between -pi and pi, and since angles grow along the curve, a negative result
    // means more than half a turn. An end at -90 degrees becomes a sweep of 270.
    sweep = std::atan2(local.y, local.x);
    if (sweep < 0)
        sweep += 2 * kPi;
    return true;
}

// On a closed curve the first segment wraps to the last. A closed curve of one segment is its own
// neighbour, which lets IsSmoothJoint test the seam.
CurveSegment* CurveSegment::GetPrevious() const {
    if (!GetParent())
        return nullptr;
    if (m_index > 0)
        return GetParent()->GetSegment(static_cast<size_t>(m_index - 1));
    return GetParent()->IsClosed() ? GetParent()->GetSegment(GetParent()->GetSegmentCount() - 1) : nullptr;
}

CurveSegment* CurveSegment::GetNext() const {
    if (!GetParent())
        return nullptr;
    if (static_cast<size_t>(m_index) + 1 < GetParent()->GetSegmentCount())
        return GetParent()->GetSegment(static_cast<size_t>(m_index) + 1);
    return GetParent()->IsClosed() ? GetParent()->GetSegment(0) : nullptr;
}

bool CurveSegment::IsSmoothJoint(bool towardsNext) const {
    CurveSegment* other = towardsNext ? GetNext() : GetPrevious();
    if (!other)
        return false;
    Point3d a = towardsNext ? GetEndTangent() : GetStartTangent();
    Point3d b = towardsNext ? other->GetStartTangent() : other->GetEndTangent();
    // Reads the dot product as the cosine of the angle between the tangents, which relies on both
    // having unit length.
    return a.Dot(b) > kCosOneDegree;
}

bool CurveSegment::IsPeriodic() const {
    return GetParent() && GetParent()->GetSegmentCount() == 1 && GetParent()->IsClosed() &&
           IsCurvePeriodicSmooth(m_curve);
}

std::vector<Point3d> CurveSegment::GetKernelControlPoints() const {
    return GetCurveControlPoints(m_curve);
}

bool CurveSegment::GetControlPointPlane(Point3d& origin, Point3d& normal) const {
    return FitPlaneToPointSet(GetKernelControlPoints(), 0, origin, normal);
}

// Three kinds of segment have a form of their own: smooth periodic curves, rational arcs with
// other than three control points, and full circles or ellipses. With a null out only the tests
// run, so true then means that a form applies, not that building it will succeed.
bool CurveSegment::GetEditableForm(IwBSplineCurve** out) const {
    if (out)
        *out = nullptr;
    if (!m_curve)
        return false;
    if (IsPeriodic()) {
        if (out) {
            *out = CopyBSplineCurve(m_curve);
            // A copy that cannot be converted is deleted and out goes back to null, so the caller
            // never receives a half-made form.
            if (!*out || !ApplyNLibCurunc(*out)) {
                delete *out;
                *out = nullptr;
                return false;
            }
        }
        return true;
    }
    // A non-rational curve can be edited through its own control points; GetControlPoints falls
    // back to them when there is no form.
    if (!m_curve->IsRational())
        return false;
    ParamPlane frame;
    double radius = 0, sweep = 0;
    bool full = false;
    if (m_shape == CurveShape_Arc && GetArcData(frame, radius, sweep)) {
        if (m_curve->GetNumberControlPoints() == 3)
            return false;
        // ApproximateArc is given degrees, as the 360 of the full case shows, while GetArcData
        // answers in radians: pi / 2 becomes 90.
        sweep = sweep * 180 / kPi;
    } else if ((m_shape == CurveShape_Arc || m_shape == CurveShape_Ellipse) &&
               PointDistanceSquared(GetStartPoint(), GetEndPoint()) < kZeroLengthSquared) {
        // GetArcData turns down a full circle because its ends meet, so circles arrive here
        // together with full ellipses. An elliptical arc with separate ends has no editable form.
        frame = GetShapePlane();
        radius = GetRadius1();
        sweep = 360;
        full = true;
    } else {
        return false;
    }
    if (!out)
        return true;
    IwBSplineCurve* form = nullptr;
    if (IwBSplineCurve::ApproximateArc(GetKernelContext(), 3, ArcSpanCount(0, sweep),
                                       PlaneToAxisPlacement(frame), radius, 0, sweep, 0,
                                       form) != IW_SUCCESS ||
        !form)
        return false;
    // The form was built as a circle of the major radius; scaling along the frame's y axis makes
    // it the ellipse. Radii 5 and 3 give a factor of 0.6.
    if (full && m_shape == CurveShape_Ellipse && GetRadius2() != GetRadius1() && GetRadius1() > 0)
        TransformIwCurve(form, ScaleInFrame(frame, 1, GetRadius2() / GetRadius1(), 1));
    // Gives the form the segment's own domain, so that a parameter range means the same on both.
    form->EditParameterization(GetDomain());
    if (full) {
        if (!ApplyNLibCurunc(form)) {
            delete form;
            return false;
        }
        // The plain wrap is the second choice, used when the fitted one reports failure.
        if (!WrapPeriodicControlPointsFitted(form))
            WrapPeriodicControlPoints(form, true);
    }
    *out = form;
    return true;
}

// Converts on the first call and returns the kept list afterwards. The flag, not the length of the
// list, marks the work as done, so a conversion that yields no pieces is not repeated. The result
// is a reference that needs the extras to live in, hence the exception when they cannot be made.
const std::vector<BezierSegment>& CurveSegment::GetBezierSegments() const {
    static const std::vector<BezierSegment> none;
    if (!m_curve || m_curve->IsEmpty())
        return FoundExtras() ? FoundExtras()->bezierSegments : none;
    Extras* extras = GetExtras();
    if (!extras)
        throw std::bad_alloc();
    if (!extras->bezierMade) {
        ConvertCurveToBezierSegments(m_curve, extras->bezierSegments, true, nullptr);
        extras->bezierMade = true;
    }
    return extras->bezierSegments;
}

bool CurveSegment::GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
    if (!box)
        return false;
    // One measuring function serves both the cache and the path without it, so both give the same
    // box.
    auto measure = [&](BoundingBox3d& computed) { return KernelCurveBoxInFrame(m_curve, computed, frame); };
    // Without memory for the cache the box is measured and not kept.
    if (Extras* extras = GetExtras())
        return extras->frameBoxes.Get(box, frame, IsWorldFrame(frame), measure);
    BoundingBox3d computed;
    if (!measure(computed))
        return false;
    *box = computed;
    return true;
}

// Sends one polyline for each Bezier piece and then, for arcs, the quadrant points. As soon as the
// visitor answers false the walk stops and passes that on.
bool CurveSegment::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    for (const BezierSegment& segment : GetBezierSegments()) {
        Point3dArray points;
        DoubleArray parameters;
        LinearizeBezierSegment(segment, CosTenDegrees(), &points, &parameters, true);
        if (points.GetCount() > 0 && !visitor.VisitPolyline(points.GetData(), points.GetCount()))
            return false;
    }
    if (m_shape != CurveShape_Arc)
        return true;
    const double r = GetRadius1();
    const Point3d local[4] = {{r, 0, 0}, {0, r, 0}, {-r, 0, 0}, {0, -r, 0}};
    Point3d start = GetStartPoint(), end = GetEndPoint();
    bool full = PointDistanceSquared(start, end) < kZeroLengthSquared;
    Point3d s = GetShapePlane().ToLocal(start), e = GetShapePlane().ToLocal(end);
    // The curve's point at mid-domain shows on which side of the chord the arc runs; quadrant
    // points on the other side do not belong to it.
    Point3d mid = GetShapePlane().ToLocal(EvaluatePoint(GetDomain().GetMid()));
    bool midSide = IsCounterClockwise2d(s, mid, e);
    std::vector<Point3d> quadrants;
    for (const Point3d& q : local) {
        if (!full) {
            // Points on the chord itself (the arc's own ends) are not quadrant points of this arc.
            double cross = (q.x - s.x) * (e.y - s.y) - (q.y - s.y) * (e.x - s.x);
            // The cross product is near zero for a point on the line through both ends. For the
            // half circle from (1,0) over (0,1) to (-1,0), the two ends give 0 and are skipped,
            // (0,-1) lies on the wrong side, and only (0,1) stays. A full circle has no chord and
            // keeps all four.
            if (std::abs(cross) <= 1e-9 * std::max(1.0, r * r) || IsCounterClockwise2d(s, q, e) != midSide)
                continue;
        }
        quadrants.push_back(GetShapePlane().PointAtVector(q));
    }
    if (!quadrants.empty() && !visitor.VisitPoints(quadrants.data(), quadrants.size()))
        return false;
    return true;
}

// Builds the lists on the first call after they were marked pending. A curve without segments
// keeps no lists and gets the shared empty ones.
const Curve::SnapLists& Curve::Snaps() const {
    if (m_snapsPending)
        const_cast<Curve*>(this)->BuildSnapCandidates();
    static const SnapLists none;
    return m_snaps ? *m_snaps : none;
}

// Collects ends, middles and centres, each with its parameter and the object it belongs to.
// DBL_MAX takes the place of the parameter where none is worked out for the point.
void Curve::BuildSnapCandidates() {
    m_snapsPending = false;
    m_snaps.reset();
    if (m_segments.empty())
        return;
    m_snaps = std::make_unique<SnapLists>();
    std::vector<CurveSnapCandidate>& ends = m_snaps->ends;
    std::vector<CurveSnapCandidate>& mids = m_snaps->mids;
    std::vector<CurveSnapCandidate>& centres = m_snaps->centres;
    if (m_isClosed && m_segments.size() == 1) {
        CurveSegment* s = m_segments[0].Get();
        // Both entries of a closed single segment sit at the same point but carry the two ends of
        // the domain. A periodic kernel curve gets no end candidates.
        if (!s->GetIwCurve()->IsPeriodic()) {
            IwExtent1d d = s->GetDomain();
            ends.push_back({s->GetStartPoint(), d.GetMin(), s->GetScriptInterface()});
            ends.push_back({s->GetStartPoint(), d.GetMax(), s->GetScriptInterface()});
        }
    } else {
        for (const CComClassPtr<CurveSegment>& s : m_segments) {
            IwExtent1d d = s->GetDomain();
            ends.push_back({s->GetStartPoint(), d.GetMin(), s->GetScriptInterface()});
            ends.push_back({s->GetEndPoint(), d.GetMax(), s->GetScriptInterface()});
        }
    }
    bool allLines = true;
    for (const CComClassPtr<CurveSegment>& s : m_segments) {
        if (s->IsLine()) {
            Point3d mid = MidPoint(s->GetStartPoint(), s->GetEndPoint());
            // The middle parameter of a line need not hit its midpoint. A quadratic line with
            // control points at 0, 2 and 10 is at 3.5 halfway through its domain, not at 5, so its
            // midpoint is stored without a parameter.
            double t = s->GetDomain().GetMid();
            double parameter =
                PointDistanceSquared(s->EvaluatePoint(t), mid) <= kZeroLengthSquared ? t : DBL_MAX;
            mids.push_back({mid, parameter, s->GetScriptInterface()});
            continue;
        }
        allLines = false;
        ParamPlane frame;
        double radius = 0, sweep = 0;
        // The frame's x axis points to the arc's start, so half the sweep is the arc's middle:
        // radius 2 and 90 degrees give (1.414, 1.414). Full circles, ellipses and free curves fail
        // here and get no middle.
        if (s->GetArcData(frame, radius, sweep))
            mids.push_back({frame.PointAtUV(radius * std::cos(sweep / 2), radius * std::sin(sweep / 2)),
                            DBL_MAX, s->GetScriptInterface()});
    }
    // The start points are enough, because in a closed chain each segment ends where the next
    // begins.
    if (m_isClosed && allLines) {
        std::vector<Point3d> starts;
        for (const CComClassPtr<CurveSegment>& s : m_segments)
            starts.push_back(s->GetStartPoint());
        Point3d centroid;
        if (PlanarPointsCentroid(starts, centroid))
            centres.push_back({centroid, DBL_MAX, GetScriptInterface()});
    }
    for (const CComClassPtr<CurveSegment>& s : m_segments)
        if (s->GetShape() == CurveShape_Arc || s->GetShape() == CurveShape_Ellipse)
            centres.push_back({s->GetShapePlane().origin, DBL_MAX, s->GetScriptInterface()});
}

// Joins the segments' control points and leaves out the first point of each later segment, which
// repeats the end of the one before: two lines give 3 points, not 4. The result is kept until
// m_controlPolygon is reset. On a closed curve the last point still repeats the first.
const std::vector<Point3d>& Curve::GetControlPolygon() const {
    if (!m_controlPolygon) {
        auto polygon = std::make_unique<std::vector<Point3d>>();
        for (size_t i = 0; i < m_segments.size(); ++i) {
            std::vector<Point3d> points = m_segments[i]->GetKernelControlPoints();
            if (points.empty())
                continue;
            polygon->insert(polygon->end(), points.begin() + (i == 0 || polygon->empty() ? 0 : 1),
                            points.end());
        }
        m_controlPolygon = std::move(polygon);
    }
    return *m_controlPolygon;
}

Point3d Curve::GetControlPolygonCentroid() const {
    const std::vector<Point3d>& polygon = GetControlPolygon();
    size_t count = polygon.size();
    // Leaves out the repeated closing point, which would pull the mean towards the start: a square
    // averages 4 of its 5 points.
    if (m_isClosed && count > 1)
        --count;
    Point3d sum;
    for (size_t i = 0; i < count; ++i)
        sum += polygon[i];
    return count ? sum * (1.0 / static_cast<double>(count)) : sum;
}

bool Curve::GetControlPolygonPlane(Point3d& origin, Point3d& normal) const {
    return FitPlaneToPointSet(GetControlPolygon(), 0, origin, normal);
}

// Points of a B-spline are weighted means of its control points, so a flat control polygon means a
// flat curve.
bool Curve::IsPlanar() const {
    Point3d o, n;
    return GetControlPolygonPlane(o, n);
}

bool Curve::IsInPlane(const PlaneEquation& plane) const {
    return PointsLieInPlane(GetControlPolygon(), plane, 0);
}

bool Curve::IsParallelToPlane(const PlaneEquation& plane) const {
    const std::vector<Point3d>& polygon = GetControlPolygon();
    if (polygon.empty())
        return false;
    // Being parallel means having one common distance from the plane, so every control point is
    // compared with the first.
    double first = plane.Evaluate(polygon[0]);
    for (const Point3d& p : polygon)
        if (std::abs(plane.Evaluate(p) - first) > GetGeometryTolerance())
            return false;
    return true;
}

bool Curve::HasCollinearLineSegments() const {
    size_t n = m_segments.size();
    if (n < 2)
        return false;
    // On a closed curve the loop starts at 0 to compare the first segment with the last; an open
    // one has no such joint and starts at 1.
    for (size_t i = m_isClosed ? 0 : 1; i < n; ++i) {
        const CurveSegment* b = m_segments[i].Get();
        const CurveSegment* a = m_segments[i == 0 ? n - 1 : i - 1].Get();
        Line3d la, lb;
        if (a->GetLine(la) && b->GetLine(lb) && LineContinuesLineSegments(la, lb))
            return true;
    }
    return false;
}

// Lists the points that can be edited: those of a segment's editable form where it has one, else
// those of its kernel curve. This can differ from GetControlPolygon, which reads the kernel curves
// alone.
const std::vector<ControlPointEntry>& Curve::GetControlPoints() const {
    if (!m_controlPoints) {
        auto entries = std::make_unique<std::vector<ControlPointEntry>>();
        bool periodicForm = false;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            IwBSplineCurve* form = nullptr;
            // Frees the form at the end of each pass; its points have been copied by then.
            std::unique_ptr<IwBSplineCurve> owner;
            if (m_segments[i]->GetEditableForm(&form))
                owner.reset(form);
            const IwBSplineCurve* used = form ? form : m_segments[i]->GetIwCurve();
            std::vector<Point3d> points = GetCurveControlPoints(used);
            // In an unclamped periodic form the last points, as many as the degree, repeat the
            // first ones. Degree 3 with 11 points leaves 8 to edit.
            if (!IsStartClamped(used)) {
                size_t drop = std::min(points.size(), static_cast<size_t>(used->GetDegree()));
                points.resize(points.size() - drop);
                periodicForm = true;
            }
            for (size_t k = (i == 0 ? 0 : 1); k < points.size(); ++k)
                entries->push_back({points[k], 0});
        }
        // A closed clamped curve ends on its first point, which must be listed only once. The
        // periodic case has already dropped its repeats, so another removal would lose a real
        // point.
        if (m_isClosed && !periodicForm && !entries->empty())
            entries->pop_back();
        m_controlPoints = std::move(entries);
    }
    return *m_controlPoints;
}
