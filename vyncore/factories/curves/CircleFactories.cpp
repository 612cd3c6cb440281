/*
 * Builds circles from a centre and radius, a diameter, three points or tangency to curves. In each
 * factory ProcessObjects reduces the inputs to a frame and a radius and gives both to
 * AppendCircle; missing or degenerate inputs leave the created list as it is. StandVertical serves
 * the two factories with a "Vertical" input and replaces the frame's axes after the radius is
 * known. The tangent factory also keeps state between updates: the solver's parameters and the
 * last radius, which a script can read.
 */
#include "factories/curves/CircleFactories.h"

#include "core/StringsTable.h"
#include "factories/curves/TangentCircleSolver.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"

namespace {

// CircleFrameFromInputs reads entries 0 to 3 by index for whatever factory it is given, so a
// factory that uses it has to keep this order.
constexpr InputDescriptor kCircleInputs[] = {
    {FactoryInput_Bool, u"Is radius"},  {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius pt"}, {FactoryInput_Double, u"Radius"},
    {FactoryInput_Bool, u"Vertical"},
};

constexpr InputDescriptor kCirclediameterInputs[] = {
    {FactoryInput_CoordinateFrame, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Bool, u"Vertical"},
};

constexpr InputDescriptor kCircle3PtInputs[] = {
    {FactoryInput_Point, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},
};

constexpr InputDescriptor kCircletangentInputs[] = {
    {FactoryInput_Bool, u"Is radius"}, {FactoryInput_Point, u"Pt A"},    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Radius"},
};

// Having no frame isn't an error for the script: it gets an empty Variant and S_OK.
HRESULT GetTangentFrame(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    if (!GetTangentObjectsFrame(factory, frame)) {
        *result = Variant();
        return S_OK;
    }
    return CoordinateFrameToVariant(frame, result);
}

// CircleTangentFactory can be derived from, and the checked cast accepts such factories too;
// another kind gives E_FAIL.
HRESULT GetLastRadius(GeometryFactoryBase* factory, Variant* result) {
    auto* tangent = dynamic_cast<CircleTangentFactory*>(factory);
    if (!tangent)
        return E_FAIL;
    *result = Variant::Double(tangent->lastRadius);
    return S_OK;
}

const FactoryPropertyEntry kTangentMembersEntries[] = {
    {u"frame", &GetTangentFrame, nullptr},
    {u"lastRadius", &GetLastRadius, nullptr},
};
const FactoryPropertyTable kTangentMembers = MakePropertyTable(kTangentMembersEntries);

void AppendCircle(const ParamPlane& frame, double radius, GeomObjectVector& created) {
    if (Curve* circle = CreateCircleObject(frame, radius, nullptr))
        created.emplace_back(ToIVynGeomObject(circle));
}

// Stands the circle up on the frame's plane along v: x = v, z = frame z × v, y = z × x. False when v is
// zero or along the normal.
bool StandVertical(ParamPlane& frame, Point3d v) {
    if (IsZeroVector(v))
        return false;
    v.Normalize();
    // For a frame normal of (0,0,1) and v = (3,0,0) the axes become x (1,0,0), z (0,1,0) and y
    // (0,0,-1), a right-handed set.
    Point3d n = CrossProduct(frame.zAxis, v);
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    Point3d y = CrossProduct(n, v);
    y.Normalize();
    frame.Set(frame.origin, v, y, n);
    return true;
}

} // namespace

void CircleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircleInputs, table, count);
}

bool CircleFrameFromInputs(GeometryFactoryBase* factory, ParamPlane& frame, double& radius) {
    if (!factory->GetCoordinateFrameInput(1, frame))
        return false;
    radius = 0;
    // A typed radius wins and leaves the frame untilted, even when there is a radius point. With
    // "Is radius" false, 10 becomes 5; zero and negative values fail the limit below.
    if (factory->GetDoubleInput(3, radius)) {
        bool isRadius = true;
        factory->GetBoolInput(0, isRadius);
        if (!isRadius)
            radius /= 2;
        return radius >= 1e-12;
    }
    Point3d radiusPoint;
    if (!factory->GetPointInput(2, radiusPoint))
        return false;
    radius = PointDistance(radiusPoint, frame.origin);
    if (radius < 1e-12)
        return false;
    // A point at (3,0,4) from the centre gives radius 5 and x = (0.6,0,0.8), so 5 along x reaches
    // the point. The z axis is updated last because it depends on the new x and y.
    if (std::fabs(frame.LocalZ(radiusPoint)) > 1e-12) {
        // Tilted so that the circle passes through the point.
        Point3d x = radiusPoint - frame.origin;
        x.Normalize();
        frame.xAxis = x;
        frame.yAxis = PerpendicularUnitVector(x);
        frame.UpdateZAxis();
    }
    return true;
}

void CircleFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double radius = 0;
    if (!CircleFrameFromInputs(this, frame, radius))
        return;
    Point3d radiusPoint;
    const bool hasRadiusPoint = GetPointInput(2, radiusPoint);
    bool vertical = false;
    // Standing up needs the radius point for its direction, so a vertical circle with just a typed
    // radius isn't made. With both, the typed radius gives the size and the point the direction.
    if (GetBoolInput(4, vertical) && vertical)
        if (!hasRadiusPoint || !StandVertical(frame, radiusPoint - frame.origin))
            return;
    AppendCircle(frame, radius, created);
}

void CircleDiameterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCirclediameterInputs, table, count);
}

void CircleDiameterFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    Point3d b;
    if (!GetCoordinateFrameInput(0, frame) || !GetPointInput(1, b))
        return;
    // Copied because frame.origin becomes the centre below. For A (0,0) and B (6,0) the radius is
    // 3, the centre (3,0), and a vertical circle stands along (3,0), the way from the centre to B.
    const Point3d a = frame.origin;
    const Point3d projected = frame.ProjectPoint(b);
    const double radius = PointDistance(projected, a) / 2;
    frame.origin = MidPoint(a, b);
    bool vertical = false;
    if (GetBoolInput(2, vertical) && vertical)
        if (!StandVertical(frame, projected - frame.origin))
            return;
    if (radius < 1e-12)
        return;
    AppendCircle(frame, radius, created);
}

void Circle3PtFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircle3PtInputs, table, count);
}

void Circle3PtFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d a, b, c;
    if (!GetPointInput(0, a) || !GetPointInput(1, b) || !GetPointInput(2, c))
        return;
    ParamPlane frame;
    double radius = 0;
    if (CircleFrom3Points(a, b, c, frame, radius))
        AppendCircle(frame, radius, created);
}

void CircleTangentFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircletangentInputs, table, count);
}

const FactoryPropertyTable* CircleTangentFactory::GetPropertyTable() const {
    return &kTangentMembers;
}

// The points go to AddUIObject and not into the created list, so they aren't part of the factory's
// result.
void CircleTangentFactory::AddTangentPoints(const std::vector<Point3d>& points) {
    const platform::WString& label = core::GetStringsTable().GetText(u"Tan");
    for (const Point3d& p : points)
        if (PointObject* point = CreatePointObjectNamed(p, label))
            AddUIObject(ToIVynGeomObject(point), true);
}

void CircleTangentFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    lastRadius = 0;
    ParamPlane frame;
    double radius = 0;
    std::vector<Point3d> touching;
    if (!SolveTangentCircle(this, frame, radius, cachedParameters, &touching))
        return;
    lastRadius = radius;
    AppendCircle(frame, radius, created);
    AddTangentPoints(touching);
}
