/*
 * Works out the translations and rotations for moving, dragging, copying and rotating objects. The
 * CalculateTransform methods turn the inputs into a matrix and its companion, which the base class
 * applies to the objects. Both rotations go through SetRotation and prefer a typed angle to one
 * measured between two reference points. Angles are in degrees at the inputs and script properties
 * and in radians everywhere between.
 */
#include "factories/curves/MoveFactories.h"

#include <cmath>

#include "geometry/ConstructionLine.h"
#include "geometry/CurveSegment.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/ScriptValueObjects.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

// Shared by the move, drag and copy factories, so a changed position affects all three. The last
// two entries work only together, as the distance from a snapped edge and the plane it is measured
// in.
constexpr InputDescriptor kMoveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},        {FactoryInput_Point, u"Base pt"},
    {FactoryInput_Point, u"Offset pt"},           {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_Double, u"Distance from edge"}, {FactoryInput_CoordinateFrame, u"From edge cplane"},
};

constexpr InputDescriptor kRotateInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Double, u"Angle"},       {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},        {FactoryInput_Bool, u"Make copies"},
};

// Reports the angle between the two reference points, not the typed Angle input. When it cannot be
// measured the property reads 0 instead of failing.
HRESULT GetRotateAngle(GeometryFactoryBase* factory, Variant* result) {
    double angle = 0;
    if (!static_cast<RotateFactory*>(factory)->GetReferenceAngle(angle))
        angle = 0;
    *result = Variant::Double(angle * kRadiansToDegrees);
    return S_OK;
}

const FactoryPropertyEntry kAngleMembersEntries[] = {
    {u"angle", &GetRotateAngle, nullptr},
};
const FactoryPropertyTable kAngleMembers = MakePropertyTable(kAngleMembersEntries);

constexpr InputDescriptor kRotateaxisInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"},     {FactoryInput_Double, u"Angle"},
    {FactoryInput_Point, u"Ref A"},        {FactoryInput_Point, u"Ref B"},
    {FactoryInput_Bool, u"Make copies"},
};

HRESULT GetRotateAxisPlane(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    if (!static_cast<RotateAxisFactory*>(factory)->GetAxisFrame(frame))
        return E_FAIL;
    ComPtr<ScriptCoordinateFrame> object = NewScriptCoordinateFrame(frame);
    if (!object)
        return E_OUTOFMEMORY;
    *result = Variant::Dispatch(object.Get());
    return S_OK;
}

HRESULT GetRotateAxisAngle(GeometryFactoryBase* factory, Variant* result) {
    double angle = 0;
    if (!static_cast<RotateAxisFactory*>(factory)->GetReferenceAngle(angle))
        angle = 0;
    *result = Variant::Double(angle * kRadiansToDegrees);
    return S_OK;
}

const FactoryPropertyEntry kRotateaxisMembersEntries[] = {
    {u"plane", &GetRotateAxisPlane, nullptr},
    {u"angle", &GetRotateAxisAngle, nullptr},
};
const FactoryPropertyTable kRotateaxisMembers = MakePropertyTable(kRotateaxisMembersEntries);

// One hook for the whole process, null until it is set; DragFactory checks it before each call.
DragObjectFrameMover g_objectFrameMover = nullptr;

bool ReadMakeCopies(GeometryFactoryBase* factory, std::uint32_t index, bool fallback) {
    bool copies = fallback;
    return factory->GetBoolInput(index, copies) ? copies : fallback;
}

// The straight line of a snapped object: a line segment or a construction line.
bool SnappedLine(IVynGeomObject* object, Line3d& line) {
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (CurveSegment* segment = AsCurveSegment(base))
        return segment->IsLine() && segment->GetLine(line);
    if (ConstructionLine* construction = AsConstructionLine(base)) {
        line = construction->GetLine();
        return true;
    }
    return false;
}

// The rotation by the angle about the frame's z axis, its transpose as companion; identity at zero.
void SetRotation(MatrixTransformFactoryBase* factory, const ParamPlane& frame, double angle) {
    factory->transformMatrix = Matrix4d::Identity();
    factory->companionMatrix = Matrix4d::Identity();
    // Angles this small keep the exact identity, and the callers still report success.
    if (std::abs(angle) <= 1e-12)
        return;
    factory->transformMatrix = RotationMatrixAboutAxis(frame.origin, frame.zAxis, angle);
    factory->companionMatrix = factory->transformMatrix;
    TransposeMatrix(factory->companionMatrix);
}

} // namespace

void SetDragObjectFrameMover(DragObjectFrameMover mover) {
    g_objectFrameMover = mover;
}

bool TranslationFromEdgeDistance(const Point3d& base, double distance, const PickedPoint& offset,
                                 ParamPlane cplane, Point3d& translation) {
    // Lifts the plane to the height of the base point, so that the projected lines and the base
    // point lie in one plane and the distance is measured within it.
    cplane.origin = cplane.origin + cplane.zAxis * cplane.LocalZ(base);
    bool found = false;
    for (const ObjectSnapInfo& snap : offset.GetSnaps()) {
        if (!IsSnapKindOnCurve(snap.type))
            continue;
        // A snap can name two objects, as at an intersection, and either may supply the line.
        for (IVynGeomObject* object : {snap.object.Get(), snap.otherObject.Get()}) {
            Line3d line;
            if (!object || !SnappedLine(object, line))
                continue;
            const Point3d s = cplane.ProjectPoint(line.start);
            const Point3d e = cplane.ProjectPoint(line.end);
            const Point3d d = e - s;
            // A line standing upright on the plane projects to a single point and has no direction
            // to measure from.
            if (d.Dot(d) < kZeroLengthSquared)
                continue;
            // The foot of the perpendicular from the base point, on the line extended without
            // limit in both directions.
            const Point3d c = s + d * ((base - s).Dot(d) / d.Dot(d));
            Point3d u = base - c;
            // A base point on the line itself does not tell which side to move to.
            if (u.Dot(u) < kZeroLengthSquared)
                continue;
            u.Normalize();
            // For a line along X, the base point (3,2,0) and a distance of 5, c is (3,0,0) and u
            // is (0,1,0), so the base goes to (3,5,0) and the translation is (0,3,0). A negative
            // distance puts it on the other side of the line.
            translation = c + u * distance - base;
            // The search goes on, so the last usable line decides. When none is found, translation
            // is left untouched.
            found = true;
        }
    }
    return found;
}

MoveFactory::MoveFactory() {
    historyComputedInProcess = true;
}

void MoveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

bool MoveFactory::IsMakeCopies() {
    return ReadMakeCopies(this, 3, makeCopiesDefault);
}

bool MoveFactory::CalculateTransform() {
    Point3d base, offset;
    if (!GetPointInput(1, base) || !GetPointInput(2, offset))
        return false;
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    Point3d t = offset - base;
    double distance = 0;
    CComClassPtr<PickedPoint> picked;
    ParamPlane cplane;
    // The edge distance replaces the plain offset only if the distance, the picked point with its
    // snaps and the plane are all available.
    if (GetDoubleInput(4, distance) && GetPickedPointInput(2, picked) && GetCoordinateFrameInput(5, cplane)) {
        Point3d fromEdge;
        // A separate variable keeps the plain offset in t when no usable edge is found.
        if (TranslationFromEdgeDistance(base, distance, *picked, cplane, fromEdge))
            t = fromEdge;
    }
    transformMatrix = Matrix4d::Translation(t);
    companionMatrix = Matrix4d::Translation(-t);
    return true;
}

DragFactory::DragFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsHidden;
}

void DragFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

bool DragFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) {
    const bool done = MoveFactory::TransformObjects(objects, created);
    // Runs only after a successful move, and passes on the translation held in elements 12 to 14
    // of the matrix.
    if (done && moveObjectFrame)
        if (g_objectFrameMover)
            g_objectFrameMover({transformMatrix[12], transformMatrix[13], transformMatrix[14]});
    return done;
}

CopyFactory::CopyFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsShown;
    makeCopiesDefault = true;
}

void CopyFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

RotateFactory::RotateFactory() {
    historyComputedInProcess = true;
}

void RotateFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRotateInputs, table, count);
}

const FactoryPropertyTable* RotateFactory::GetPropertyTable() const {
    return &kAngleMembers;
}

bool RotateFactory::IsMakeCopies() {
    // The fallback is a fixed false, so makeCopiesDefault has no effect on this factory.
    return ReadMakeCopies(this, 5, false);
}

bool RotateFactory::GetReferenceAngle(double& angle) {
    ParamPlane center;
    Point3d a, b;
    if (!GetCoordinateFrameInput(1, center) || !GetPointInput(3, a) || !GetPointInput(4, b))
        return false;
    return AngleBetweenPointsInFrame(center, a, b, angle);
}

bool RotateFactory::CalculateTransform() {
    ParamPlane center;
    if (!GetCoordinateFrameInput(1, center))
        return false;
    double angle = 0;
    // A typed angle wins and is converted, 90 becoming about 1.5708. The reference angle is
    // already in radians and must not be converted again.
    if (GetDoubleInput(2, angle))
        angle *= kDegreesToRadians;
    else if (!GetReferenceAngle(angle))
        return false;
    SetRotation(this, center, angle);
    return true;
}

RotateAxisFactory::RotateAxisFactory() {
    historyComputedInProcess = true;
}

void RotateAxisFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRotateaxisInputs, table, count);
}

const FactoryPropertyTable* RotateAxisFactory::GetPropertyTable() const {
    return &kRotateaxisMembers;
}

bool RotateAxisFactory::IsMakeCopies() {
    return ReadMakeCopies(this, 6, false);
}

bool RotateAxisFactory::GetAxisFrame(ParamPlane& frame) {
    Point3d start, end;
    if (!GetPointInput(1, start) || !GetPointInput(2, end))
        return false;
    const Point3d v = end - start;
    if (v.Dot(v) < kZeroLengthSquared)
        return false;
    // The frame's Z runs along the axis, so the order of the two axis points decides the sense of
    // the rotation.
    frame.SetOriginAndNormal(start, v);
    Point3d ref;
    // Ref A, when set, turns the frame's X towards itself. For an axis from (0,0,0) to (0,0,1) and
    // Ref A at (0,2,7), the projection is (0,2,0), X becomes (0,1,0) and Y becomes (-1,0,0).
    if (GetPointInput(4, ref)) {
        Point3d x = frame.ProjectPoint(ref) - frame.origin;
        // A reference point on the axis gives no direction, so the X and Y from SetOriginAndNormal
        // stay.
        if (x.Length() > 1e-12) {
            x.Normalize();
            frame.xAxis = x;
            frame.yAxis = CrossProduct(frame.zAxis, x);
            frame.yAxis.Normalize();
        }
    }
    return true;
}

bool RotateAxisFactory::GetReferenceAngle(double& angle) {
    ParamPlane frame;
    Point3d a, b;
    // Ref A serves twice, as the direction of the frame's X and as the point the angle starts
    // from.
    if (!GetAxisFrame(frame) || !GetPointInput(4, a) || !GetPointInput(5, b))
        return false;
    return AngleBetweenPointsInFrame(frame, a, b, angle);
}

bool RotateAxisFactory::CalculateTransform() {
    ParamPlane frame;
    if (!GetAxisFrame(frame))
        return false;
    double angle = 0;
    if (GetDoubleInput(3, angle))
        angle *= kDegreesToRadians;
    else if (!GetReferenceAngle(angle))
        return false;
    // SetRotation uses only the frame's origin and Z, so Ref A has no influence on a typed angle.
    SetRotation(this, frame, angle);
    return true;
}
