/*
 * Builds helices and flat spirals from an axis, a start point, radii and either a turn count or a
 * pitch, and answers script queries about the same inputs. GetHelixFrames derives the planes at
 * both axis ends, and both ProcessObjects and the script methods start from it. ProcessObjects
 * settles the radii and the turns, then CreateHelixCurve builds the spiral from plain numbers and
 * moves it onto the axis. If no curve results, circles are shown as a preview.
 */
#include "factories/curves/HelixFactory.h"

#include <cmath>
#include <memory>

#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "platform/Text.h"

namespace {

// The numbers passed to the input getters are positions in this table, so its order must match
// ProcessObjects, GetHelixFrames and the radius methods.
constexpr InputDescriptor kHelixInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base point"},
    {FactoryInput_Point, u"End point"},
    {FactoryInput_Point, u"Helix start point"},
    {FactoryInput_Double, u"Start radius"},
    {FactoryInput_Point, u"End radius point"},
    {FactoryInput_Double, u"End radius"},
    {FactoryInput_Double, u"Num turns"},
    {FactoryInput_Double, u"Pitch"},
    {FactoryInput_String, u"Mode"},
    {FactoryInput_Bool, u"Reverse twist"},
};

constexpr double kLengthZero = 1e-12;

HelixFactory* AsHelix(GeometryFactoryBase* factory) {
    return static_cast<HelixFactory*>(factory);
}

HRESULT FrameResult(GeometryFactoryBase* factory, Variant* result, bool atEnd) {
    if (!result)
        return E_POINTER;
    *result = Variant();
    ParamPlane start, end;
    Point3d b, e;
    // Missing inputs are no error for the script: it receives a null object together with S_OK.
    if (!AsHelix(factory)->GetHelixFrames(start, end, b, e)) {
        *result = Variant::Dispatch(nullptr);
        return S_OK;
    }
    return CoordinateFrameToVariant(atEnd ? end : start, result);
}

HRESULT GetStartPlane(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    return FrameResult(factory, result, false);
}

HRESULT GetEndPlane(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    return FrameResult(factory, result, true);
}

HRESULT DoubleResult(Variant* result, double value) {
    if (!result)
        return E_POINTER;
    *result = Variant::Double(value);
    return S_OK;
}

// Recomputed from the inputs on each call: the start point is projected onto the start plane and
// its distance from the axis base is returned, or 0 when an input is missing.
HRESULT GetStartRadius(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    ParamPlane start, end;
    Point3d b, e, point;
    if (!AsHelix(factory)->GetHelixFrames(start, end, b, e) || !factory->GetPointInput(2, point))
        return DoubleResult(result, 0.0);
    return DoubleResult(result, PointDistance(start.ProjectPoint(point), b));
}

HRESULT GetEndRadius(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    ParamPlane start, end;
    Point3d b, e, point;
    if (!AsHelix(factory)->GetHelixFrames(start, end, b, e) || !factory->GetPointInput(4, point))
        return DoubleResult(result, 0.0);
    return DoubleResult(result, PointDistance(end.ProjectPoint(point), e));
}

HRESULT GetHeight(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    ParamPlane start, end;
    Point3d b, e;
    double height = 0.0;
    if (AsHelix(factory)->GetHelixFrames(start, end, b, e) && PointDistance(b, e) >= kLengthZero)
        height = PointDistance(b, e);
    return DoubleResult(result, height);
}

// These entries use the third slot because they have the longer callback signature; the ellipse
// getters fill the second.
const FactoryPropertyEntry kHelixMembersEntries[] = {
    {u"getStartPlane", nullptr, &GetStartPlane},   {u"getEndPlane", nullptr, &GetEndPlane},
    {u"getStartRadius", nullptr, &GetStartRadius}, {u"getEndRadius", nullptr, &GetEndRadius},
    {u"getHeight", nullptr, &GetHeight},
};
const FactoryPropertyTable kHelixMembers = MakePropertyTable(kHelixMembersEntries);

// Row-vector matrix of the orthogonal projection onto the plane through origin with unit normal n.
Matrix4d FlattenOntoPlane(const Point3d& origin, const Point3d& n) {
    const double d = origin.Dot(n);
    return Matrix4d(1 - n.x * n.x, -n.x * n.y, -n.x * n.z, 0, -n.y * n.x, 1 - n.y * n.y, -n.y * n.z, 0,
                    -n.z * n.x, -n.z * n.y, 1 - n.z * n.z, 0, d * n.x, d * n.y, d * n.z, 1);
}

} // namespace

// Exactly one of turns and pitch must be positive and the other zero; negative values, both or
// neither return null. Null also results when the axis has no length or the start point lies on
// it.
IwBSplineCurve* CreateHelixCurve(const Point3d& a0, const Point3d& a1, const Point3d& start, double endRadius,
                                 double turns, double pitch, bool reverse, double tolerance) {
    const double h = PointDistance(a0, a1);
    if (h < kLengthZero)
        return nullptr;
    ParamPlane frame;
    frame.SetOriginAndNormal(a0, a1 - a0);
    // Only the part of the start point perpendicular to the axis counts, so a point picked above
    // or below the base plane gives the same radius.
    const Point3d sp = frame.ProjectPoint(start);
    const double r0 = PointDistance(sp, a0);
    if (r0 < kLengthZero)
        return nullptr;
    if (turns < 0 || pitch < 0 || (turns > 0 && pitch > 0))
        return nullptr;
    if (turns == 0) {
        if (pitch == 0)
            return nullptr;
        // A pitch is the rise per turn: height 10 with pitch 2.5 gives 4 turns.
        turns = h / pitch;
    }
    const double values[4] = {h, r0, endRadius, turns};
    IwBSplineCurve* curve = NLibSpiral(values, reverse, tolerance);
    if (!curve)
        return nullptr;
    // NLibSpiral receives only lengths and a turn count, so the position comes from this frame:
    // origin at the axis base, x towards the projected start point and z along the axis.
    Point3d x = sp - a0;
    x.Normalize();
    Point3d y = CrossProduct(frame.zAxis, x);
    y.Normalize();
    ParamPlane local;
    local.Set(a0, x, y, frame.zAxis);
    TransformIwCurve(curve, local.ToMatrix());
    return curve;
}

const FactoryPropertyTable* HelixFactory::GetPropertyTable() const {
    return &kHelixMembers;
}

void HelixFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kHelixInputs, table, count);
}

bool HelixFactory::GetHelixFrames(ParamPlane& start, ParamPlane& end, Point3d& b, Point3d& e) {
    if (!GetCoordinateFrameInput(0, start) || !GetPointInput(1, e))
        return false;
    b = start.origin;
    // Copied before the start frame is changed, so a very short axis leaves both planes with the
    // base frame's directions. Otherwise both are made perpendicular to the axis.
    end = start;
    if (PointDistance(e, b) > kLengthZero) {
        start.SetOriginAndNormal(b, e - b);
        end.SetOriginAndNormal(e, e - b);
    } else {
        end.origin = e;
    }
    return true;
}

void HelixFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame, endFrame;
    Point3d b, e;
    if (!GetHelixFrames(frame, endFrame, b, e))
        return;
    const double axisLength = PointDistance(e, b);
    Point3d startPoint;
    double endRadius = 0;
    bool endRadiusGiven = false;
    if (GetPointInput(2, startPoint)) {
        Point3d s = frame.ProjectPoint(startPoint);
        // A start point on the axis gives no direction, and the scaling below would divide by
        // zero.
        if (PointDistance(s, b) < kLengthZero)
            return;
        double startRadius = 0;
        // A typed radius slides the point along its own direction: from 4 away with radius 6 the
        // factor is 1.5.
        if (GetDoubleInput(3, startRadius))
            s = b + (s - b) * (startRadius / PointDistance(s, b));
        startPoint = s;
        Point3d endPoint;
        // A typed end radius wins over the end radius point. Without either, the end radius equals
        // the start radius and the helix is cylindrical.
        if (GetDoubleInput(5, endRadius)) {
            endRadiusGiven = true;
        } else if (GetPointInput(4, endPoint)) {
            endRadius = PointDistance(endFrame.ProjectPoint(endPoint), e);
            endRadiusGiven = true;
        } else {
            endRadius = PointDistance(s, b);
        }
        double turns = 0, pitch = 0;
        GetDoubleInput(6, turns);
        GetDoubleInput(7, pitch);
        if (turns != 0 || pitch != 0) {
            platform::WString mode;
            // Mode decides which of the two values counts when both are given. Without a mode both
            // stay as they are, and CreateHelixCurve rejects the pair if both are positive.
            if (GetStringInput(8, mode)) {
                if (platform::EqualsNoCase(mode, u"turns"))
                    pitch = 0;
                else
                    turns = 0;
            }
            bool reverse = false;
            GetBoolInput(9, reverse);
            const double tolerance = GetGeometryTolerance();
            IwBSplineCurve* curve = nullptr;
            // A flat spiral has no axis direction of its own, so it is built with height 1 along
            // the frame's normal and then projected back onto the plane. The pitch is passed as 0,
            // because it has no meaning without height; only turns can define the spiral.
            if (axisLength < kLengthZero) {
                Point3d normal = frame.zAxis;
                normal.Normalize();
                curve = CreateHelixCurve(frame.origin, frame.origin + normal, startPoint, endRadius, turns, 0,
                                         reverse, tolerance);
                if (curve)
                    TransformIwCurve(curve, FlattenOntoPlane(frame.origin, normal));
            } else {
                curve = CreateHelixCurve(b, e, startPoint, endRadius, turns, pitch, reverse, tolerance);
            }
            if (Curve* object = CreateCurveObjectFromIwCurve(curve, nullptr, false, false))
                created.emplace_back(ToIVynGeomObject(object));
        }
        // The circles appear while turns and pitch are still missing or yield no curve. The end
        // circle needs an explicitly given end radius.
        if (created.empty()) {
            if (Curve* circle = CreateCircleObject(frame, PointDistance(startPoint, b), nullptr))
                AddUIObject(ComPtr<IVynGeomObject>(ToIVynGeomObject(circle)).Get(), true);
            if (endRadiusGiven)
                if (Curve* circle = CreateCircleObject(endFrame, endRadius, nullptr))
                    AddUIObject(ComPtr<IVynGeomObject>(ToIVynGeomObject(circle)).Get(), true);
        }
    }
    // The axis line is shown even without a start point, and also beside a finished helix.
    if (axisLength > kLengthZero)
        AddUILine(b, e);
}
