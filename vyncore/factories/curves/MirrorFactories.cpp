/*
 * Computes how objects are mirrored, aligned to a line or carried from one frame or line to
 * another. Mirror and align make their results themselves in TransformObjects, recording the
 * source of each one in createdToOriginal and through a relation. The two orient factories only
 * fill transformMatrix and companionMatrix in CalculateTransform and leave the making of objects
 * to their base class. Inputs are read by position, so the descriptor tables and the indices used
 * in the methods have to change together.
 */
#include "factories/curves/MirrorFactories.h"

#include <algorithm>
#include <cmath>

#include "core/MatrixOperations.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "factories/curves/ArcFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"

namespace {

constexpr InputDescriptor kMirrorInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"End pt"},
    {FactoryInput_Bool, u"Delete inputs"},
};

constexpr InputDescriptor kAlignInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Alignment pt"},
    {FactoryInput_String, u"Align mode"},
};

constexpr InputDescriptor kOrientInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Base frame"},
    {FactoryInput_CoordinateFrame, u"Target frame"},
    {FactoryInput_Bool, u"Make copies"},
};

// Updates and commits this factory, then lets the factory of the argument apply its originals mode.
HRESULT CommitAndPrepOther(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    factory->update();
    factory->commit();
    IUnknown* object = nullptr;
    // Arguments arrive in reverse order, as IDispatch passes them, so the last element is the
    // first argument. Anything but an object leaves the pointer null.
    if (args && count >= 1)
        object = args[count - 1].vt == VT_DISPATCH  ? args[count - 1].pdispVal
                 : args[count - 1].vt == VT_UNKNOWN ? args[count - 1].punkVal
                                                    : nullptr;
    ComPtr<IVynGeometryFactory> other;
    if (object &&
        SUCCEEDED(object->QueryInterface(IVynGeometryFactory::kIid, reinterpret_cast<void**>(&other))))
        if (auto* next = dynamic_cast<GeometryFactoryBase*>(other.Get()))
            next->HideOriginalObjects(GeomObjectVector());
    // A missing or unsuitable argument is not an error, because this factory has been committed by
    // then.
    return S_OK;
}

// The construction plane of the picker's viewport, or of the active viewport when it has none.
HRESULT GetViewFrame(GeometryFactoryBase*, Variant* args, std::uint32_t count, Variant* result) {
    ComPtr<IVynPointPicker> picker = PickerArgument(args, count);
    auto* object = dynamic_cast<PointPickerObject*>(picker.Get());
    if (!picker || !object)
        return E_FAIL;
    Viewport* viewport = object->Picker().GetViewport();
    const ParamPlane frame = viewport ? viewport->GetConstructionPlane() : GetActiveConstructionPlane();
    return CoordinateFrameToVariant(frame, result);
}

// The second slot of an entry is a property getter and the third a method taking arguments; both
// entries here are methods.
const FactoryPropertyEntry kOrientMembersEntries[] = {
    {u"commitAndPrepOther", nullptr, &CommitAndPrepOther},
    {u"getViewFrame", nullptr, &GetViewFrame},
};
const FactoryPropertyTable kOrientMembers = MakePropertyTable(kOrientMembersEntries);

constexpr InputDescriptor kOrientlinetolineInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},     {FactoryInput_Point, u"Base start point"},
    {FactoryInput_Point, u"Base end point"},   {FactoryInput_Point, u"Target start point"},
    {FactoryInput_Point, u"Target end point"}, {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_String, u"Scaling"},         {FactoryInput_Point, u"Last used normal"},
};

const FactoryPropertyEntry kOrientltlMembersEntries[] = {
    {u"commitAndPrepOther", nullptr, &CommitAndPrepOther},
};
const FactoryPropertyTable kOrientltlMembers = MakePropertyTable(kOrientltlMembersEntries);

bool ReadCopies(TransformFactoryBase* factory, std::uint32_t index) {
    bool copies = factory->makeCopiesDefault;
    // The default is named again for a failed read, so the result does not depend on what
    // GetBoolInput left in the variable.
    return factory->GetBoolInput(index, copies) ? copies : factory->makeCopiesDefault;
}

Matrix4d Product(const Matrix4d& a, const Matrix4d& b) {
    Matrix4d out;
    Matrix4d::Multiply(a, b, out);
    return out;
}

// The scaling modes of "orientlinetoline".
enum LineScaling { ScaleUniform = 0, ScaleStretch = 1, ScaleNone = 2 };

LineScaling ReadLineScaling(GeometryFactoryBase* factory) {
    platform::WString text;
    // Text is compared without regard to ASCII case, and an unset or unknown mode means uniform
    // scaling.
    if (!factory->GetStringInput(6, text))
        return ScaleUniform;
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    });
    if (text == u"stretch")
        return ScaleStretch;
    if (text == u"none")
        return ScaleNone;
    return ScaleUniform;
}

// The align modes: the line along frame X (0 to 2) or Y (3 to 5); the reference point of each box is its
// centre (0, 3), its maximum corner (1, 5) or its minimum corner (2, 4).
int ReadAlignMode(GeometryFactoryBase* factory, bool& found) {
    platform::WString text;
    // Only an unset input clears found. An unknown text still counts as found and falls through to
    // mode 0, the horizontal centre.
    found = factory->GetStringInput(2, text);
    if (!found)
        return 0;
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    });
    // The position of a name is its mode number, which AlignFactory tests directly, so the order
    // must not change.
    const char16_t* names[] = {u"horizontalcenter", u"horizontaltop", u"horizontalbottom",
                               u"verticalcenter",   u"verticalleft",  u"verticalright"};
    for (int mode = 0; mode < 6; ++mode)
        if (text == names[mode])
            return mode;
    return 0;
}

} // namespace

MirrorFactory::MirrorFactory() {
    historyComputedInProcess = true;
    refreshOriginalsOnEveryUpdate = true;
    originalsMode = OriginalsShown;
}

// The input asks about deleting, so the answer is inverted; deletion is the starting value.
bool MirrorFactory::IsMakeCopies() {
    bool deleteInputs = true;
    GetBoolInput(3, deleteInputs);
    return !deleteInputs;
}

bool MirrorFactory::ReadMirrorPlane(Point3d& origin, Point3d& normal, Point3d& projectedEnd) {
    ParamPlane frame;
    Point3d end;
    if (!GetCoordinateFrameInput(1, frame) || !GetPointInput(2, end))
        return false;
    // Flattening the end point into the frame's plane keeps the mirror plane parallel to the
    // frame's Z. An end point straight above the base point leaves no direction and is refused
    // below.
    projectedEnd = frame.ProjectPoint(end);
    Point3d d = projectedEnd - frame.origin;
    if (IsZeroVector(d))
        return false;
    d.Normalize();
    // With the world frame at the origin and an end point of (3,0,5), the projected end is
    // (3,0,0), d is (1,0,0) and the normal is (0,1,0), so the mirror flips Y.
    normal = CrossProduct(frame.zAxis, d);
    if (IsZeroVector(normal))
        return false;
    normal.Normalize();
    origin = frame.origin;
    return true;
}

// Gives as a matrix the same reflection that TransformObjects applies object by object; both take
// the plane from ReadMirrorPlane, so they cannot drift apart.
bool MirrorFactory::GetTransform(Matrix4d& matrix, Matrix4d& companion) {
    Point3d origin, normal, end;
    if (!ReadMirrorPlane(origin, normal, end))
        return false;
    matrix = MakeMirrorMatrix(origin, normal);
    companion = matrix;
    TransposeMatrix(companion);
    return true;
}

bool MirrorFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) {
    // Cleared before the inputs are checked, so a failed run leaves no pairs from the previous
    // one.
    createdToOriginal.clear();
    const bool copies = IsMakeCopies();
    // The mode follows the delete input on every run, replacing the value set in the constructor:
    // originals stay shown beside copies and are ghosted when they are to be replaced.
    originalsMode = copies ? OriginalsShown : OriginalsGhosted;
    Point3d origin, normal, end;
    if (!ReadMirrorPlane(origin, normal, end))
        return false;
    for (IVynGeomObject* object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object);
        if (!base)
            continue;
        CComClassPtr<GeomObjectBase> copy;
        base->CreateMirroredCopy(origin, normal, &copy);
        // An object that cannot be mirrored is left out without failing the others.
        if (!copy)
            continue;
        ComPtr<IVynGeomObject> made(ToIVynGeomObject(copy.Get()));
        created.push_back(made);
        createdToOriginal[made] = ComPtr<IVynGeomObject>(object);
        RelateObjects(base, copy.Get(), copies ? Relation_Copies : Relation_ReplacesOneForOne);
        copy->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    }
    // The guide runs from the base point to the projected end, along the mirror plane. It goes in
    // as a UI object and is not part of the created results.
    if (Curve* line = CreateLineObject(origin, end))
        AddUIObject(ToIVynGeomObject(line), true);
    return true;
}

void MirrorFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMirrorInputs, table, count);
}

AlignFactory::AlignFactory() {
    historyComputedInProcess = true;
}

bool AlignFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) {
    createdToOriginal.clear();
    ParamPlane frame;
    bool hasMode = false;
    const int mode = ReadAlignMode(this, hasMode);
    if (!GetCoordinateFrameInput(1, frame) || !hasMode)
        return false;
    const bool horizontal = mode < 3;
    // Objects move along this axis only, until their reference point meets the line through the
    // frame's origin in the other direction.
    const Point3d normal = horizontal ? frame.yAxis : frame.xAxis;
    const Point3d along = horizontal ? frame.xAxis : frame.yAxis;
    // Takes away the offset along the normal and keeps the rest: with the world frame and a
    // horizontal mode, (4,3,2) becomes (4,0,2). This relies on the frame's axes having unit
    // length.
    const auto project = [&](const Point3d& p) { return p - normal * (p - frame.origin).Dot(normal); };
    transformProxiesInUse = false;
    std::uint64_t faces = 0;
    for (IVynGeomObject* object : objects)
        if (BRep* brep = AsBRep(GetGeomObjectBaseOf(object)))
            faces += brep->GetFaces().size();
    // Proxies stand in for B-reps only during a preview, and only once the faces of all the B-reps
    // together reach the database's threshold.
    const bool brepProxies = previewing && faces >= static_cast<std::uint64_t>(
                                                        GetGeometryDatabase()->GetProxyGenerationNumFaces());
    for (IVynGeomObject* object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object);
        if (!base)
            continue;
        CComClassPtr<GeomObjectBase> copy;
        if (HasSelectedControlPoint(base)) {
            // With control points selected, each selected point is projected onto the line by
            // itself and the others stay, so the object changes shape instead of moving as a
            // whole.
            std::vector<Point3d> points;
            for (const ControlPointEntry& entry : base->GetControlPoints())
                points.push_back(entry.flags & kControlPointSelected ? project(entry.point) : entry.point);
            base->CreateWithControlPoints(points, &copy);
        } else {
            BoundingBox3d box;
            // The box is measured in the world frame, not in the alignment frame, so the corners
            // used below are its largest and smallest world coordinates. Objects without a valid
            // box are skipped.
            if (!base->GetBoundingBoxInFrame(&box, MakeWorldFrame()) || !box.valid)
                continue;
            const Point3d centre = (box.min + box.max) * 0.5;
            const Point3d reference = mode == 0 || mode == 3   ? centre
                                      : mode == 1 || mode == 5 ? box.max
                                                               : box.min;
            // For mode 1 in the world frame, a box from (0,0,0) to (2,6,1) has the reference
            // (2,6,1), which projects to (2,0,1), so the object moves by (0,-6,0).
            const Point3d t = project(reference) - reference;
            if (brepProxies && IsBRepObject(base)) {
                AddTransformProxy(base, Matrix4d::Translation(t), Matrix4d::Translation(t), true);
                // A B-rep shown by proxy adds nothing to created or createdToOriginal.
                continue;
            }
            base->CreateTransformedCopy(Matrix4d::Translation(t), Matrix4d::Translation(-t), &copy);
        }
        if (!copy)
            continue;
        ComPtr<IVynGeomObject> made(ToIVynGeomObject(copy.Get()));
        created.push_back(made);
        createdToOriginal[made] = ComPtr<IVynGeomObject>(object);
        RelateObjects(base, copy.Get(), Relation_ReplacesOneForOne);
    }
    AddUILine(frame.origin, frame.origin + along);
    return true;
}

void AlignFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kAlignInputs, table, count);
}

OrientFactory::OrientFactory() {
    historyComputedInProcess = true;
}

void OrientFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kOrientInputs, table, count);
}

const FactoryPropertyTable* OrientFactory::GetPropertyTable() const {
    return &kOrientMembers;
}

OrientLineToLineFactory::OrientLineToLineFactory() {
    historyComputedInProcess = true;
}

void OrientLineToLineFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kOrientlinetolineInputs, table, count);
}

const FactoryPropertyTable* OrientLineToLineFactory::GetPropertyTable() const {
    return &kOrientltlMembers;
}

bool OrientFactory::IsMakeCopies() {
    return ReadCopies(this, 3);
}

bool OrientFactory::CalculateTransform() {
    // Reset before the inputs are read, so a failed calculation leaves identities instead of the
    // previous result.
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    ParamPlane base, target;
    if (!GetCoordinateFrameInput(1, base) || !GetCoordinateFrameInput(2, target))
        return false;
    transformMatrix = PlaneToPlaneMatrix(base, target);
    companionMatrix = transformMatrix;
    TransposeMatrix(companionMatrix);
    return true;
}

bool OrientLineToLineFactory::IsMakeCopies() {
    return ReadCopies(this, 5);
}

bool OrientLineToLineFactory::CalculateTransform() {
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    Point3d baseStart, baseEnd, targetStart, targetEnd;
    if (!GetPointInput(1, baseStart) || !GetPointInput(2, baseEnd) || !GetPointInput(3, targetStart) ||
        !GetPointInput(4, targetEnd))
        return false;
    const LineScaling scaling = ReadLineScaling(this);
    Point3d v = baseEnd - baseStart, w = targetEnd - targetStart;
    if (IsZeroVector(v) || IsZeroVector(w))
        return false;
    // Taken before the vectors are normalized, since their lengths are lost afterwards. A base
    // line of length 2 and a target of length 6 give 3.
    const double s = w.Length() / v.Length();
    v.Normalize();
    w.Normalize();
    Point3d axis = CrossProduct(v, w);
    constexpr double kCosOneDegreeValue = 0.9998476951563913, kSinOneDegree = 0.01745240643728351;
    // Within one degree of parallel or opposite, the cross product is too short to give a steady
    // axis. The axis stored by an earlier calculation is then preferred, which keeps the objects
    // from flipping about while the target moves.
    if (IsZeroVector(axis) || std::abs(v.Dot(w)) > kCosOneDegreeValue) {
        Point3d last;
        if (GetPointInput(7, last))
            axis = last;
        // An axis is kept only if it is nonzero and nearly perpendicular to both lines; otherwise
        // one perpendicular to the base line is chosen.
        if (IsZeroVector(axis) || std::abs(axis.Dot(v)) >= kSinOneDegree ||
            std::abs(axis.Dot(w)) >= kSinOneDegree)
            axis = PerpendicularUnitVector(v);
    }
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN. The angle lies between 0 and pi, and its sense comes from the axis.
    const double angle = std::acos(std::clamp(v.Dot(w), -1.0, 1.0));
    ParamPlane stretchFrame;
    // The frame's normal is the target direction, so stretching scales along the target line only
    // and leaves the cross directions at 1.
    stretchFrame.SetOriginAndNormal(targetStart, w);
    Matrix4d scale = Matrix4d::Identity(), inverseScale = Matrix4d::Identity();
    if (scaling == ScaleUniform) {
        scale = Matrix4d::UniformScaleAboutPoint(targetStart, s);
        inverseScale = Matrix4d::UniformScaleAboutPoint(targetStart, 1 / s);
    } else if (scaling == ScaleStretch) {
        scale = ScaleInFrame(stretchFrame, 1, 1, s);
        inverseScale = ScaleInFrame(stretchFrame, 1, 1, 1 / s);
    }
    // Translation comes first and brings the base start onto the target start, the fixed point of
    // both the rotation and the scale. For the base (0,0,0) to (2,0,0) and the target (5,0,0) to
    // (5,4,0), the base end goes to (7,0,0), then (5,2,0), and with s = 2 to (5,4,0).
    transformMatrix = Product(Product(Matrix4d::Translation(targetStart - baseStart),
                                      RotationMatrixAboutAxis(targetStart, axis, angle)),
                              scale);
    // The inverse of the matrix above: each factor inverted and the order reversed. A change to
    // one product needs the matching change in the other.
    companionMatrix = Product(Product(inverseScale, RotationMatrixAboutAxis(targetStart, axis, -angle)),
                              Matrix4d::Translation(baseStart - targetStart));
    // Stores the axis for the next calculation to fall back on near parallel lines. A background
    // computation leaves the inputs as they are.
    if (!computingInBackground)
        SetPointInput(7, axis);
    return true;
}
