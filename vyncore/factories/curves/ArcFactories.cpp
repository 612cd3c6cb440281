/*
 * Turns picked points, frames and typed numbers into arcs, circles and conics. Each ProcessObjects
 * reads its inputs by index, works out a frame, radius and angles or a control polygon, and hands
 * these to the curve builders; an input that is missing or degenerate ends the update with nothing
 * created. The centre and continue arcs keep this work in a rule method that their "angle"
 * property runs again, so the reported angle and the drawn arc come from the same calculation.
 * Angles are in degrees, counter-clockwise from the frame's x axis. Some state outlives an update:
 * the centre arc's last end angle and direction, the tangent arc's radius and cached parameters,
 * and the conic's rho.
 */
#include "factories/curves/ArcFactories.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/StringsTable.h"
#include "display/Viewport.h"
#include "factories/curves/TangentCircleSolver.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ObjectSnapInfo.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kAngleEpsilon = 0.00001;

// The position of an entry is the index that the input getters use, so reordering this table means
// changing the numbers in ApplyFrameRule and ProcessObjects too: the frame is 0, "End" is 2,
// "Angle" is 3.
constexpr InputDescriptor kArccenterInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Start"},
    {FactoryInput_Point, u"End"},
    {FactoryInput_Double, u"Angle"},
    {FactoryInput_Bool, u"Elliptical"},
};

constexpr InputDescriptor kArc3PtInputs[] = {
    {FactoryInput_Point, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},
    {FactoryInput_String, u"Style"},
};

constexpr InputDescriptor kArctangentInputs[] = {
    {FactoryInput_Bool, u"Is radius"}, {FactoryInput_Point, u"Pt A"},    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Radius"}, {FactoryInput_Point, u"Side pt"},
};

constexpr InputDescriptor kArccontinueInputs[] = {
    {FactoryInput_Point, u"Start pt"},
    {FactoryInput_Point, u"End pt"},
    {FactoryInput_Double, u"Angle"},
};

constexpr InputDescriptor kConicInputs[] = {
    {FactoryInput_Point, u"Start pt"},   {FactoryInput_Point, u"End pt"}, {FactoryInput_Point, u"Apex pt"},
    {FactoryInput_Point, u"Through pt"}, {FactoryInput_Double, u"Rho"},
};

// The angle of the point about the frame's origin from its x axis, in degrees in [0, 360).
double AngleInFrame(const ParamPlane& frame, const Point3d& p) {
    const Point3d l = frame.ToLocal(p);
    double a = std::atan2(l.y, l.x) * 180 / std::numbers::pi;
    // atan2 gives (-180, 180], so the lower half is shifted up: -90 becomes 270. A tiny negative
    // angle can round to exactly 360 in that sum, and the return below folds it to 0 to keep the
    // range half open.
    if (a < 0)
        a += 360;
    return a >= 360 ? 0 : a;
}

// Accepts the null of a builder that failed, so callers can pass a builder's result straight in
// and a failure adds nothing.
void AppendCreated(GeomObjectBase* object, GeomObjectVector& created) {
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

// Gives the signed sweep. ApplyFrameRule returns either 0 to end or start to 360, so a start of 0
// means counter-clockwise and the end is the sweep; 270 to 360 reads as 270 - 360 = -90. Asking
// again with unchanged inputs does not flip the direction, because the end has not moved.
HRESULT GetArcCenterAngle(GeometryFactoryBase* factory, Variant* result) {
    auto* arc = dynamic_cast<ArcCenterFactory*>(factory);
    ParamPlane frame;
    double r = 0, start = 0, end = 0;
    if (!arc || !arc->ApplyFrameRule(frame, r, start, end))
        return E_FAIL;
    *result = Variant::Double(start == 0 ? end : start - 360);
    return S_OK;
}

// The sweep is counter-clockwise from start to end and may pass 360: from 270 to 45 it is 360 -
// (270 - 45) = 135.
HRESULT GetArcContinueAngle(GeometryFactoryBase* factory, Variant* result) {
    auto* arc = dynamic_cast<ArcContinueFactory*>(factory);
    ParamPlane frame;
    double r = 0, start = 0, end = 0;
    if (!arc || !arc->ApplyContinueRule(frame, r, start, end))
        return E_FAIL;
    *result = Variant::Double(start < end ? end - start : 360 - (start - end));
    return S_OK;
}

const FactoryPropertyEntry kArcCenterMembersEntries[] = {
    {u"angle", &GetArcCenterAngle, nullptr},
};
const FactoryPropertyTable kArcCenterMembers = MakePropertyTable(kArcCenterMembersEntries);

const FactoryPropertyEntry kArcContinueMembersEntries[] = {
    {u"angle", &GetArcContinueAngle, nullptr},
};
const FactoryPropertyTable kArcContinueMembers = MakePropertyTable(kArcContinueMembersEntries);

// The tangent line at the last edge-like snap of the picked point on a curve segment, if any.
bool SnapTangentLine(GeometryFactoryBase* factory, std::uint32_t index, Line3d& line) {
    CComClassPtr<PickedPoint> picked;
    if (!factory->GetPickedPointInput(index, picked))
        return false;
    bool found = false;
    // The loop does not stop at the first hit: a later snap, or the second curve of the same snap,
    // overwrites the line. The parameters are resolved last in the test, after the snap types
    // without a usable edge are ruled out.
    for (ObjectSnapInfo snap : picked->GetSnaps()) {
        if (snap.type == ObjectSnap_None || snap.type == ObjectSnap_Origin || snap.type == ObjectSnap_Cen ||
            snap.type == ObjectSnap_Pt || snap.type == ObjectSnap_OnSrf || !snap.ResolveCurveParameters())
            continue;
        for (int side = 0; side < 2; ++side) {
            CurveSegment* segment = QueryCurveSegment(side == 0 ? snap.object.Get() : snap.otherObject.Get());
            if (!segment || !segment->GetIwCurve())
                continue;
            const Point3d tangent = EvaluateCurveTangent(segment->GetIwCurve(),
                                                         side == 0 ? snap.parameter : snap.otherParameter, 0);
            if (IsZeroVector(tangent))
                continue;
            line = Line3d(snap.point, snap.point + tangent);
            found = true;
        }
    }
    return found;
}

// Offers the point where the tangents at the two conic ends meet, which is the apex that makes the
// conic leave both curves smoothly. Missing tangents, or tangents that do not meet within 0.001,
// are an ordinary case and return S_OK without a snap point; an argument that is not a picker is
// an error.
HRESULT ConicSetTanTanSnapPt(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    ComPtr<IVynPointPicker> picker = PickerArgument(args, count);
    if (!picker)
        return E_INVALIDARG;
    Line3d a, b;
    if (!SnapTangentLine(factory, 0, a) || !SnapTangentLine(factory, 1, b))
        return S_OK;
    Point3d meeting;
    if (!a.Intersect(b, 0.001, &meeting))
        return S_OK;
    BSTR label = SysAllocString(core::GetStringsTable().GetText(u"Tan/Tan").c_str());
    picker->addSnapPoint(NewScriptPoint(meeting).Get(), label);
    SysFreeString(label);
    return S_OK;
}

HRESULT ConicSetPlane(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    ComPtr<IVynPointPicker> picker = PickerArgument(args, count);
    if (!picker)
        return E_INVALIDARG;
    Point3d start, end, apex;
    if (!factory->GetPointInput(0, start) || !factory->GetPointInput(1, end) ||
        !factory->GetPointInput(2, apex))
        return S_OK;
    Point3d u = start - apex, w = end - apex;
    if (IsZeroVector(u) || IsZeroVector(w))
        return S_OK;
    // With unit vectors the length of the cross product is the sine of the angle at the apex, so
    // the zero test below judges collinearity independently of how far apart the points are.
    // Collinear points define no plane, and the picker stays unrestricted.
    u.Normalize();
    w.Normalize();
    Point3d n = CrossProduct(u, w);
    if (IsZeroVector(n))
        return S_OK;
    n.Normalize();
    ParamPlane plane;
    plane.SetOriginAndNormal(start, n);
    ParamPlane xy, xz, yz;
    GetActiveConstructionPlane().GetOrthoPlanes(&xy, &xz, &yz);
    // The plane of the three points is replaced by a construction plane that nearly coincides with
    // it: normals parallel in either sense, and the start within 0.0005 of the plane. If several
    // match, the last one wins.
    for (const ParamPlane* candidate : {&xy, &xz, &yz}) {
        Point3d cn = candidate->zAxis;
        cn.Normalize();
        if (std::fabs(cn.Dot(n)) > kCosOneDegree && std::fabs((start - candidate->origin).Dot(cn)) <= 0.0005)
            plane = *candidate;
    }
    picker->restrictToPlane(NewScriptCoordinateFrame(plane).Get(), VARIANT_TRUE);
    return S_OK;
}

HRESULT GetConicRho(GeometryFactoryBase* factory, Variant* result) {
    auto* conic = dynamic_cast<ConicFactory*>(factory);
    if (!conic)
        return E_FAIL;
    *result = Variant::Double(conic->rho);
    return S_OK;
}

const FactoryPropertyEntry kConicMembersEntries[] = {
    {u"rho", &GetConicRho, nullptr},
    {u"setTanTanSnapPt", nullptr, &ConicSetTanTanSnapPt},
    {u"setPlane", nullptr, &ConicSetPlane},
};
const FactoryPropertyTable kConicMembers = MakePropertyTable(kConicMembersEntries);

// lerp(t, x, y) on angles: both reduced to [0, 360), y taken past x, the result reduced again.
double LerpAngle(double t, double x, double y) {
    x = std::fmod(x, 360.0);
    y = std::fmod(y, 360.0);
    if (x > y)
        y += 360;
    return std::fmod(x + t * (y - x), 360.0);
}

// When lo is not below hi the range wraps through 0: 350 to 10 accepts 355 and 5 but not 180.
// Equal bounds accept every angle.
bool AngleInRange(double m, double lo, double hi) {
    return lo < hi ? lo <= m && m <= hi : m >= lo || m <= hi;
}

} // namespace

ComPtr<IVynPointPicker> PickerArgument(Variant* args, std::uint32_t count) {
    ComPtr<IVynPointPicker> picker;
    if (!args || count < 1)
        return picker;
    // Automation passes arguments in reverse order, so a script's first argument is the last
    // element. Values other than a plain object pointer give a null picker.
    IUnknown* object = args[count - 1].vt == VT_DISPATCH  ? args[count - 1].pdispVal
                       : args[count - 1].vt == VT_UNKNOWN ? args[count - 1].punkVal
                                                          : nullptr;
    if (object)
        object->QueryInterface(IVynPointPicker::kIid, reinterpret_cast<void**>(&picker));
    return picker;
}

IwBSplineCurve* CreateRhoConicCurve(const Point3d& start, const Point3d& apex, const Point3d& end,
                                    double rho) {
    // The upper bound keeps 1 - rho away from zero in the weight below.
    if (std::fabs(rho) < 1e-12 || rho > 0.999999999999 || rho < 0)
        return nullptr;
    // A rho of 0.5 gives weight 1, a parabola; 0.75 gives 3 and pulls the curve towards the apex.
    // The middle point's coordinates are multiplied by the weight because the control points are
    // homogeneous.
    const double w = rho / (1 - rho);
    const HomogeneousPoint points[3] = {
        {start.x, start.y, start.z, 1}, {apex.x * w, apex.y * w, apex.z * w, w}, {end.x, end.y, end.z, 1}};
    return CurveFromHomogeneousControlPoints(points, 3, 2, w == 1);
}

void ArcCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArccenterInputs, table, count);
}

const FactoryPropertyTable* ArcCenterFactory::GetPropertyTable() const {
    return &kArcCenterMembers;
}

bool ArcCenterFactory::ApplyFrameRule(ParamPlane& frame, double& radius, double& startDegrees,
                                      double& endDegrees) {
    Point3d start;
    if (!GetCoordinateFrameInput(0, frame) || !GetPointInput(1, start))
        return false;
    // The start may be picked off the plane; its projection sets both the radius and the x axis,
    // so the start always lies at angle 0 and just the end angle remains to be found.
    const Point3d onPlane = frame.ProjectPoint(start);
    radius = PointDistance(onPlane, frame.origin);
    if (radius < 1e-12)
        return false;
    frame.xAxis = (onPlane - frame.origin) * (1 / radius);
    frame.yAxis = CrossProduct(frame.zAxis, frame.xAxis);
    frame.yAxis.Normalize();
    double a = 0;
    // A typed angle takes precedence and "End" is not read. Negative angles become the arc that
    // ends at the start direction: -90 gives 270 to 360.
    if (GetDoubleInput(3, a)) {
        if (std::fabs(a) < kAngleEpsilon || std::fabs(a - 360) < kAngleEpsilon || a > 360 || a < -360)
            return false;
        if (a < 0)
            startDegrees = a + 360, endDegrees = 360;
        else
            startDegrees = 0, endDegrees = a;
        startDegrees = std::clamp(startDegrees, 0.0, 360.0);
        endDegrees = std::clamp(endDegrees, 0.0, 360.0);
        return std::fabs(endDegrees - startDegrees) >= kAngleEpsilon;
    }
    Point3d end;
    if (!GetPointInput(2, end))
        return false;
    const double h = AngleInFrame(frame, end);
    // An end on the start direction makes no arc. Returning before lastEndAngle is stored keeps
    // the direction followed so far.
    if (h < kAngleEpsilon || std::fabs(h - 360) < kAngleEpsilon)
        return false;
    // Zero means no end has been followed yet, since smaller angles than kAngleEpsilon never get
    // stored; the shorter way round is then chosen. Later the direction changes just at the start
    // direction: moving from 20 to 350 turns clockwise and gives 350 to 360, while moving from 100
    // to 200 stays counter-clockwise and gives 0 to 200.
    if (lastEndAngle == 0)
        clockwise = h >= 180;
    else if (lastEndAngle < 90 && h > 270)
        clockwise = true;
    else if (lastEndAngle > 270 && h < 90)
        clockwise = false;
    lastEndAngle = h;
    if (clockwise)
        startDegrees = h, endDegrees = 360;
    else
        startDegrees = 0, endDegrees = h;
    return true;
}

void ArcCenterFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double r = 0, start = 0, end = 0;
    if (!ApplyFrameRule(frame, r, start, end))
        return;
    bool elliptical = false;
    if (!GetBoolInput(4, elliptical) || !elliptical) {
        AppendCreated(CreateArcObject(frame, r, start, end, nullptr), created);
        return;
    }
    // The ellipse is shaped by the end point, so this input is needed here even if an angle was
    // typed.
    Point3d endPoint;
    if (!GetPointInput(2, endPoint))
        return;
    const Point3d l = frame.ToLocal(endPoint);
    // Solves x²/r² + y²/b² = 1 for the second radius b. With r = 5 and the end at (3, 2), k is 1 -
    // 9/25 = 0.64 and b is 2 / 0.8 = 2.5. An end level with the x radius makes k zero and one on
    // the x axis makes b zero; neither gives an ellipse.
    const double k = 1 - l.x * l.x / (r * r);
    if (std::fabs(k) < 1e-12)
        return;
    const double b = std::sqrt(std::fabs(l.y * l.y / k));
    if (!std::isfinite(b) || b < 1e-12)
        return;
    CComClassPtr<Curve> ellipse(CreateEllipseObject(frame, r, b));
    double t = 0;
    if (!ellipse || !ellipse->GetClosestParameter(frame.ProjectPoint(endPoint), t))
        return;
    const IwExtent1d d = ellipse->GetDomain();
    // A split at either end of the domain would leave one piece without length.
    if (t < d.GetMin() + 1e-12 || t > d.GetMax() - 1e-12)
        return;
    AppendCreated(CreateCurveObjectSplitAt(ellipse.Get(),
                                           clockwise ? IwExtent1d(t, d.GetMax()) : IwExtent1d(d.GetMin(), t)),
                  created);
}

void Arc3PtFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArc3PtInputs, table, count);
}

void Arc3PtFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d a, b, c;
    if (!GetPointInput(0, a) || !GetPointInput(1, b) || !GetPointInput(2, c))
        return;
    platform::WString style;
    GetStringInput(3, style);
    // Lowers ASCII letters so that the style compares without regard to case.
    std::transform(style.begin(), style.end(), style.begin(),
                   [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch - u'A' + u'a') : ch; });
    // This style takes the points in the order picked; any other text swaps the last two, so that
    // "Pt B" is passed as the last point and "Pt C" as the middle one.
    if (style == u"start, on, end")
        AppendCreated(CreateArcObjectThroughPoints(a, b, c, nullptr), created);
    else
        AppendCreated(CreateArcObjectThroughPoints(a, c, b, nullptr), created);
}

void ArcTangentFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArctangentInputs, table, count);
}

void ArcTangentFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    // Cleared first so that an update that finds no circle does not leave the previous radius
    // behind.
    lastRadius = 0;
    ParamPlane frame;
    double radius = 0;
    std::vector<Point3d> touching;
    if (!SolveTangentCircle(this, frame, radius, cachedParameters, &touching))
        return;
    lastRadius = radius;
    Point3d side;
    // Until the side point is given the whole circle is shown, together with its tangent points.
    if (!GetPointInput(5, side)) {
        AppendCreated(CreateCircleObject(frame, radius, nullptr), created);
        AddTangentPoints(touching);
        return;
    }
    AddUILine(frame.origin, side);
    AddUIPoint(frame.origin);
    AddTangentPoints(touching);
    std::vector<double> a;
    for (const Point3d& p : touching)
        a.push_back(AngleInFrame(frame, p));
    // An arc on offer: a side point at an angle from lo to hi selects the arc from "from" to "to".
    struct Candidate {
        double lo, hi, from, to;
    };
    std::vector<Candidate> candidates;
    if (a.size() == 2) {
        candidates = {{a[0], a[1], a[0], a[1]}, {a[1], a[0], a[1], a[0]}};
    } else if (a.size() == 3) {
        // Near a tangent point the arc runs through it between its neighbours; between two tangent
        // points it joins just those two. With tangencies at 0, 120 and 240 and i = 1, a side
        // point from 96 to 144 gives the arc 0 to 240, and one from 144 to 216 gives 120 to 240.
        for (std::size_t i = 0; i < 3; ++i) {
            const double p = a[(i + 2) % 3], c = a[i], n = a[(i + 1) % 3];
            candidates.push_back({LerpAngle(0.8, p, c), LerpAngle(0.2, c, n), p, n});
            candidates.push_back({LerpAngle(0.2, c, n), LerpAngle(0.8, c, n), c, n});
        }
    }
    const double m = AngleInFrame(frame, side);
    // The first match wins, which settles angles on a shared bound. Other counts than two or three
    // tangent points leave no candidates, and nothing is made.
    for (const Candidate& candidate : candidates)
        if (AngleInRange(m, candidate.lo, candidate.hi)) {
            AppendCreated(CreateArcObject(frame, radius, candidate.from, candidate.to, nullptr), created);
            return;
        }
}

void ArcContinueFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArccontinueInputs, table, count);
}

const FactoryPropertyTable* ArcContinueFactory::GetPropertyTable() const {
    return &kArcContinueMembers;
}

bool ArcContinueFactory::ApplyContinueRule(ParamPlane& frame, double& radius, double& startDegrees,
                                           double& endDegrees) {
    Point3d start, end;
    std::uint32_t snaps = 0;
    if (!GetPointInput(0, start) || !GetPointInput(1, end) || !GetNumOsnaps(0, snaps) || snaps == 0)
        return false;
    ComPtr<IVynGeomObject> object;
    double t = 0;
    // Takes the first snap on a curve that yields both its object and a parameter; when the
    // parameter fails the object is dropped again so that the search goes on.
    for (std::uint32_t i = 0; i < snaps && !object; ++i) {
        ComPtr<IVynOsnap> snap;
        VARIANT_BOOL onCurve = VARIANT_FALSE;
        if (!GetOsnap(0, i, &snap) || FAILED(snap->get_isOnCurve(&onCurve)) || !onCurve)
            continue;
        if (FAILED(snap->get_object(&object)) || !object || FAILED(snap->get_parameter(&t)))
            object = nullptr;
    }
    if (!object)
        return false;
    Point3d d;
    bool atEnd = false;
    if (ConstructionLine* line = QueryConstructionLine(object.Get())) {
        d = line->GetLine().Direction();
    } else if (CurveSegment* segment = QueryCurveSegment(object.Get())) {
        const IwBSplineCurve* curve = segment->GetIwCurve();
        if (!curve)
            return false;
        const IwExtent1d domain = curve->GetNaturalInterval();
        d = EvaluateCurveTangent(curve, t, 0);
        // At the curve's start the tangent points into the curve, so it is reversed to lead out of
        // it; at the end it already leads out. The comparison is exact: any other parameter counts
        // as the middle of the curve.
        if (t == domain.GetMin()) {
            d = d * -1.0;
            atEnd = true;
        } else if (t == domain.GetMax()) {
            d = EvaluateCurveTangent(curve, t, 1);
            atEnd = true;
        }
    } else {
        return false;
    }
    if (IsZeroVector(d))
        return false;
    d.Normalize();
    // From the middle of a curve, or from a construction line, the arc may leave either way and
    // goes towards the end point. At a curve's end the direction is fixed, so an end point lying
    // behind gives an arc of more than half a circle.
    if (!atEnd && (end - start).Dot(d) < 1e-12)
        d = d * -1.0;
    Point3d toEnd = end - start;
    if (IsZeroVector(toEnd))
        return false;
    toEnd.Normalize();
    Point3d n = CrossProduct(d, toEnd);
    // An end point straight along the tangent has no circle of finite radius.
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    // Since n comes from the direction to the end point, y points to the end point's side of the
    // tangent and the local y coordinate is not negative.
    Point3d y = CrossProduct(n, d);
    y.Normalize();
    const ParamPlane local(start, d, y);
    const Point3d uv = local.ToLocal(end);
    if (std::fabs(uv.y) < 1e-12)
        return false;
    // The circle touching the local x axis at the origin and passing through (x, y) has radius (x²
    // + y²) / 2y. For (3, 1) this is 10 / 2 = 5: the centre is (0, 5), the start is at 270 and the
    // end near 306.87.
    radius = (uv.x * uv.x + uv.y * uv.y) / (2 * uv.y);
    frame.Set(start + y * radius, d, y, n);
    radius = std::fabs(radius);
    startDegrees = AngleInFrame(frame, start);
    endDegrees = AngleInFrame(frame, end);
    double h = 0;
    // A typed angle replaces the end angle while the radius still comes from the end point: 270
    // plus 120 is 390, reduced to 30. A value outside the open range is ignored and the end
    // point's angle stays.
    if (GetDoubleInput(2, h) && h > kAngleEpsilon && h < 360 - kAngleEpsilon) {
        endDegrees = startDegrees + h;
        if (endDegrees > 360)
            endDegrees -= 360;
        endDegrees = std::clamp(endDegrees, 0.0, 360.0);
    }
    return true;
}

void ArcContinueFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double r = 0, start = 0, end = 0;
    if (ApplyContinueRule(frame, r, start, end))
        AppendCreated(CreateArcObject(frame, r, start, end, nullptr), created);
}

void ConicFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kConicInputs, table, count);
}

const FactoryPropertyTable* ConicFactory::GetPropertyTable() const {
    return &kConicMembers;
}

void ConicFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d start, end, apex;
    if (!GetPointInput(0, start) || !GetPointInput(1, end))
        return;
    if (!GetPointInput(2, apex)) {
        AddUILine(start, end);
        return;
    }
    AddUILine(start, apex);
    AddUILine(end, apex);
    IwBSplineCurve* curve = nullptr;
    double p = 0;
    if (GetDoubleInput(4, p)) {
        // A positive value is the rho itself. A negative one makes the conic pass through a point
        // beyond the chord, away from the apex: with the chord's midpoint at (0, 0), the apex at
        // (0, 2) and -0.5, that point is (0, -1).
        if (p > 0)
            curve = CreateRhoConicCurve(start, apex, end, p);
        else if (p < -1e-12)
            curve = NLibCreateConic(start, end, apex, apex * p + MidPoint(start, end) * (1 - p));
    }
    // Also reached when the typed value is zero or gave no curve; "Through pt" then decides the
    // shape.
    if (!curve) {
        Point3d through;
        if (!GetPointInput(3, through))
            return;
        curve = NLibCreateConic(start, end, apex, through);
        if (!curve)
            return;
        double w = 0;
        // The inverse of the weight formula in CreateRhoConicCurve: a weight of 3 gives 0.75. A
        // weight of -1 would divide by zero and leaves the stored rho as it was.
        if (NLibConicShape(start, end, apex, through, w) && std::fabs(w + 1) > 1e-12)
            rho = w / (w + 1);
    }
    AppendCreated(CreateCurveObjectFromIwCurve(curve, nullptr, false, false), created);
}
