/*
 * Builds boxes from a base rectangle and an extrusion height, and boxes or centre points around a
 * list of objects. A box factory reads its inputs into a frame, a width and a height, adds the
 * extrusion and hands all four to AppendBoxOrBase, which makes the flat rectangle while the height
 * is zero. The property tables give scripts the same rectangle through shared helpers, which take
 * a reader function so that they serve corner, centre and three-point input alike. The bounding
 * box factories share ReadObjectsBox and measure along the active construction plane.
 */
#include "factories/solids/BoxFactories.h"

#include <cmath>

#include "core/StringsTable.h"
#include "core/Tolerances.h"
#include "display/Viewport.h"
#include "document/ObjectList.h"
#include "factories/curves/ArcFactories.h"
#include "factories/curves/RectangleFactories.h"
#include "geometry/BRep.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPickerObject.h"

namespace {

// Extrusions smaller than this count as not given, and a width and height that differ by less
// count as a square.
constexpr double kSizeZero = 1e-12;

using RectangleReader = bool (*)(GeometryFactoryBase*, ParamPlane&, double&, double&);

// Adapts the member function to RectangleReader. The cast holds because only kBoxMembers passes
// this function, and only BoxFactory and BoxCenterFactory return that table.
bool ReadBoxBase(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height) {
    return static_cast<BoxFactory*>(factory)->ReadBoxRectangle(frame, width, height);
}

// The height of "Extrusion", else of "Extrusion pt" along the frame's normal; 0 when neither gives one.
double ReadExtrusionHeight(GeometryFactoryBase* factory, const ParamPlane& frame, std::uint32_t index) {
    double height = 0;
    if (!factory->GetDoubleInput(index, height))
        height = 0;
    Point3d point;
    // A typed height wins; the point is read only when that height is missing or practically zero.
    // The point input must therefore directly follow the height input. A point 3 below the plane
    // gives -3.
    if (std::abs(height) < kSizeZero && factory->GetPointInput(index + 1, point))
        height = frame.LocalZ(point);
    // Tiny values become exactly 0, which lets the callers test with a plain comparison.
    return std::abs(height) < kSizeZero ? 0 : height;
}

// The sign of the extrusion is passed on, so a box may lie on either side of its base. Nothing is
// appended when the object cannot be created.
void AppendBoxOrBase(const ParamPlane& frame, double width, double height, double extrusion,
                     GeomObjectVector& created) {
    GeomObjectBase* object = nullptr;
    if (extrusion != 0)
        object = CreateBoxObject(frame, width, height, extrusion);
    else
        object = CreateRectangleObject(frame, width, height);
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

HRESULT RectangleFrame(GeometryFactoryBase* factory, RectangleReader read, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0;
    // An unreadable rectangle is a normal state while input is incomplete: the script gets a null
    // object and S_OK, where ExtrusionBasePoint fails with E_FAIL.
    if (!read(factory, frame, width, height)) {
        *result = Variant::Dispatch(nullptr);
        return S_OK;
    }
    ComPtr<ScriptCoordinateFrame> object = NewScriptCoordinateFrame(frame);
    if (!object)
        return E_OUTOFMEMORY;
    *result = Variant::Dispatch(object.Get());
    return S_OK;
}

HRESULT ExtrusionBasePoint(GeometryFactoryBase* factory, RectangleReader read, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (!read(factory, frame, width, height))
        return E_FAIL;
    // The point at u = width, v = height of the base; ComputeBoxSnapPoints places its points above
    // and below this same spot.
    ComPtr<ScriptPoint> point = NewScriptPoint(frame.PointAtUV(width, height));
    if (!point)
        return E_OUTOFMEMORY;
    *result = Variant::Dispatch(point.Get());
    return S_OK;
}

HRESULT SetupBoxSnaps(GeometryFactoryBase* factory, RectangleReader read, Variant* args,
                      std::uint32_t count) {
    // Takes exactly one argument, the picker; any other count is invalid.
    ComPtr<IVynPointPicker> picker = count == 1 ? PickerArgument(args, count) : ComPtr<IVynPointPicker>();
    if (!picker)
        return E_INVALIDARG;
    ParamPlane frame;
    double width = 0, height = 0;
    // Without a rectangle there is nothing to snap to, so the call succeeds and adds no points.
    if (!read(factory, frame, width, height))
        return S_OK;
    const BoxSnapPoints snaps = ComputeBoxSnapPoints(frame, width, height);
    // One string labels all the points and belongs to this function, so it is freed after the
    // loop.
    BSTR label =
        SysAllocString(core::GetStringsTable().GetText(snaps.cube ? u"Cube snap" : u"Square snap").c_str());
    for (const Point3d& point : snaps.points)
        picker->addSnapPoint(NewScriptPoint(point).Get(), label);
    SysFreeString(label);
    return S_OK;
}

// The positions are the input indices: ReadExtrusionHeight is called with 4 for "Extrusion" and
// takes 5, "Extrusion pt", as the alternative. Reordering the table means changing that index too.
constexpr InputDescriptor kBoxInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
};

// Each entry fills either the getter slot or the method slot and leaves the other null.
const FactoryPropertyEntry kBoxMembersEntries[] = {
    {u"setupBoxSnaps", nullptr,
     [](GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
         return SetupBoxSnaps(factory, &ReadBoxBase, args, count);
     }},
    {u"extrusionBasePt",
     [](GeometryFactoryBase* factory, Variant* result) {
         return ExtrusionBasePoint(factory, &ReadBoxBase, result);
     },
     nullptr},
    {u"rectFrame",
     [](GeometryFactoryBase* factory, Variant* result) {
         return RectangleFrame(factory, &ReadBoxBase, result);
     },
     nullptr},
};
const FactoryPropertyTable kBoxMembers = MakePropertyTable(kBoxMembersEntries);

// The third point moves the extrusion inputs one place down from kBoxInputs, to 5 and 6.
constexpr InputDescriptor kBox3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},         {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},         {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},      {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
};

const FactoryPropertyEntry kBox3PtsMembersEntries[] = {
    {u"rectFrame",
     [](GeometryFactoryBase* factory, Variant* result) {
         return RectangleFrame(factory, &ReadThreePointRectangle, result);
     },
     nullptr},
    {u"rectWidth", &GetThreePointRectangleWidth, nullptr},
    {u"rectHeight", &GetThreePointRectangleHeight, nullptr},
    {u"customSnap", nullptr, &ThreePointRectangleSquareSnap},
    {u"setupBoxSnaps", nullptr,
     [](GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
         return SetupBoxSnaps(factory, &ReadThreePointRectangle, args, count);
     }},
    {u"extrusionBasePt",
     [](GeometryFactoryBase* factory, Variant* result) {
         return ExtrusionBasePoint(factory, &ReadThreePointRectangle, result);
     },
     nullptr},
};
const FactoryPropertyTable kBox3PtsMembers = MakePropertyTable(kBox3PtsMembersEntries);

} // namespace

BoxSnapPoints ComputeBoxSnapPoints(const ParamPlane& frame, double width, double height) {
    BoxSnapPoints snaps;
    std::vector<double> distances;
    // Signs are ignored, since a rectangle may be drawn in a negative direction. Width 4 and
    // height -4 give one distance, 4, and two points; width 4 and height 3 give four points, at 4,
    // -4, 3 and -3.
    if (std::abs(std::abs(width) - std::abs(height)) < kSizeZero) {
        snaps.cube = true;
        distances = {(std::abs(width) + std::abs(height)) / 2};
    } else {
        distances = {std::abs(width), std::abs(height)};
    }
    for (double d : distances) {
        snaps.points.push_back(frame.PointAt(width, height, d));
        snaps.points.push_back(frame.PointAt(width, height, -d));
    }
    return snaps;
}

BoxFactory::BoxFactory(std::uint8_t mode) : m_mode(mode) {}

void BoxFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBoxInputs, table, count);
}

const FactoryPropertyTable* BoxFactory::GetPropertyTable() const {
    return &kBoxMembers;
}

bool BoxFactory::ReadBoxRectangle(ParamPlane& frame, double& width, double& height) {
    return m_mode != 0 ? ReadCenterRectangle(this, frame, width, height)
                       : ReadCornerRectangle(this, frame, width, height);
}

// On a zero height the result is false, yet the frame, width and height are already filled in.
bool BoxFactory::ReadBoxHeight(ParamPlane& frame, double& width, double& height, double& extrusion) {
    if (!ReadBoxRectangle(frame, width, height))
        return false;
    extrusion = ReadExtrusionHeight(this, frame, 4);
    return extrusion != 0;
}

void BoxFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    // No rectangle creates nothing; a rectangle without a height shows the flat base.
    if (ReadBoxRectangle(frame, width, height))
        AppendBoxOrBase(frame, width, height, ReadExtrusionHeight(this, frame, 4), created);
}

// Mode 1 is all that separates this class from its base: the inherited ReadBoxRectangle then reads
// from the centre, and ProcessObjects is inherited as well.
BoxCenterFactory::BoxCenterFactory() : BoxFactory(1) {}

void BoxCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBoxInputs, table, count);
}

const FactoryPropertyTable* BoxCenterFactory::GetPropertyTable() const {
    return &kBoxMembers;
}

void Box3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBox3PtsInputs, table, count);
}

const FactoryPropertyTable* Box3PtsFactory::GetPropertyTable() const {
    return &kBox3PtsMembers;
}

void Box3PtsFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (ReadThreePointRectangle(this, frame, width, height)) {
        // "Extrusion" is input 5 here, not 4 as in BoxFactory.
        AppendBoxOrBase(frame, width, height, ReadExtrusionHeight(this, frame, 5), created);
        return;
    }
    // When the inputs do not yet give a rectangle, the first edge is shown if there is one.
    if (GeomObjectBase* line = FirstEdgePreview(this))
        created.emplace_back(ToIVynGeomObject(line));
}

bool BoundingBoxFactoryBase::ReadObjectsBox(ParamPlane& frame, BoundingBox3d& box) {
    // The frame is set before anything can fail, and the box starts invalid so that only real
    // object boxes count.
    frame = GetActiveConstructionPlane();
    box = BoundingBox3d();
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return false;
    std::vector<GeomObjectBase*> objects;
    list->CollectObjects(objects);
    for (GeomObjectBase* object : objects) {
        BoundingBox3d one;
        // Objects without a valid box in this frame are skipped, so one of them does not spoil the
        // union.
        if (object && object->GetBoundingBoxInFrame(&one, frame) && one.valid)
            box.AddBox(one);
    }
    if (box.valid)
        box.UpdateCorners();
    return box.valid;
}

void BoundingBoxFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void BoundingBoxFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    BoundingBox3d box;
    if (!ReadObjectsBox(frame, box))
        return;
    // Flatness is judged against a tolerance taken from the box itself, so the limit follows the
    // size of the objects.
    const double threshold = ToleranceFromBoundingBox(box) * 0.001;
    const Point3d size = box.max - box.min;
    const bool x = size.x > threshold, y = size.y > threshold, z = size.z > threshold;
    ParamPlane corner = frame;
    // The box is in frame coordinates; its minimum corner is mapped back through the frame to
    // become the new origin.
    corner.origin = frame.PointAtVector(box.min);
    GeomObjectBase* object = nullptr;
    // Three real extents make a box, and one flat extent makes a rectangle in the plane of the
    // other two: size (5, 0, 2) gives a 5 by 2 rectangle in the XZ plane. With two or three flat
    // extents nothing is created.
    if (x && y && z)
        object = CreateBoxObject(corner, size.x, size.y, size.z);
    else if (!x && y && z)
        object = CreateRectangleObject(corner.GetYZPlane(), size.y, size.z);
    else if (x && !y && z)
        object = CreateRectangleObject(corner.GetXZPlane(), size.x, size.z);
    else if (x && y && !z)
        object = CreateRectangleObject(corner, size.x, size.y);
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

void BoundingBoxCenterFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void BoundingBoxCenterFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    BoundingBox3d box;
    if (!ReadObjectsBox(frame, box))
        return;
    // The middle is taken in frame coordinates and then mapped: (0, 0, 0) and (4, 2, 6) give (2,
    // 1, 3). Flat boxes get a centre too.
    if (PointObject* point = CreatePointObject(frame.PointAtVector((box.min + box.max) * 0.5)))
        created.emplace_back(ToIVynGeomObject(point));
}
