/*
 * Builds rectangles, with square or rounded corners, from a base frame and a corner or from three
 * points. A reader turns the inputs into a frame at one corner plus a width and height, and
 * AppendRectangle makes the curve from these, taking a corner radius from a number or a picked
 * point. The script members go through the same readers, so the frame and height they report match
 * the curve drawn. Sizes may be negative, meaning that the rectangle extends against an axis.
 */
#include "factories/curves/RectangleFactories.h"

#include <algorithm>
#include <cmath>

#include "core/StringsTable.h"
#include "display/Viewport.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPicker.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

constexpr double kSizeZero = 1e-12;

// AppendRectangle takes the index of "Rounded" and expects the round point and the round radius in
// the next two places. The index is 4 in this table and 5 in the three-point one.
constexpr InputDescriptor kRectangleInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Bool, u"Rounded"},
    {FactoryInput_Point, u"Round pt"},
    {FactoryInput_Double, u"Round radius"},
};

HRESULT GetRectanglePointRadius(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0, radius = 0;
    Point3d point;
    // The cast holds because only RectangleFactory and the class derived from it return the table
    // with this getter.
    if (!static_cast<RectangleFactory*>(factory)->ReadRectangle(frame, width, height) ||
        !factory->GetPointInput(5, point) || !RoundRadiusFromPoint(frame, width, height, point, radius))
        return E_FAIL;
    *result = Variant::Double(radius);
    return S_OK;
}

const FactoryPropertyEntry kRectMembersEntries[] = {
    {u"pointRadius", &GetRectanglePointRadius, nullptr},
};
const FactoryPropertyTable kRectMembers = MakePropertyTable(kRectMembersEntries);

constexpr InputDescriptor kRect3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},     {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},  {FactoryInput_Bool, u"Rounded"},
    {FactoryInput_Point, u"Round pt"}, {FactoryInput_Double, u"Round radius"},
};

HRESULT GetRect3PtsPointRadius(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0, radius = 0;
    Point3d point;
    if (!ReadThreePointRectangle(factory, frame, width, height) || !factory->GetPointInput(6, point) ||
        !RoundRadiusFromPoint(frame, width, height, point, radius))
        return E_FAIL;
    *result = Variant::Double(radius);
    return S_OK;
}

HRESULT GetRect3PtsFrame(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0;
    // With no valid rectangle yet, the script gets a null object and success, unlike the radius
    // getter, which fails.
    if (!ReadThreePointRectangle(factory, frame, width, height)) {
        *result = Variant::Dispatch(nullptr);
        return S_OK;
    }
    ComPtr<ScriptCoordinateFrame> object = NewScriptCoordinateFrame(frame);
    if (!object)
        return E_OUTOFMEMORY;
    *result = Variant::Dispatch(object.Get());
    return S_OK;
}

const FactoryPropertyEntry kRect3PtsMembersEntries[] = {
    {u"pointRadius", &GetRect3PtsPointRadius, nullptr},
    {u"rectFrame", &GetRect3PtsFrame, nullptr},
    {u"rectWidth", &GetThreePointRectangleWidth, nullptr},
    {u"rectHeight", &GetThreePointRectangleHeight, nullptr},
    {u"customSnap", nullptr, &ThreePointRectangleSquareSnap},
};
const FactoryPropertyTable kRect3PtsMembers = MakePropertyTable(kRect3PtsMembersEntries);

// Zero stands for "not given", so a missing size and a typed 0 both make the callers fall back on
// the picked points. The centred reader also discards negative sizes.
double ReadSize(GeometryFactoryBase* factory, std::uint32_t index, bool negativeIsZero) {
    double size = 0;
    if (!factory->GetDoubleInput(index, size))
        return 0;
    if (negativeIsZero && size < 0)
        return 0;
    return size;
}

// The shared part of the corner and centre readers.
bool ReadFrameRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height,
                        bool centred) {
    if (!factory->GetCoordinateFrameInput(0, frame))
        return false;
    width = ReadSize(factory, 2, centred);
    height = ReadSize(factory, 3, centred);
    const double scale = centred ? 2 : 1;
    Point3d corner;
    if ((width == 0 || height == 0) && factory->GetPointInput(1, corner)) {
        // These flags are taken before the sizes change, because the second reading below must
        // again replace only the sizes that came from the corner.
        const bool widthFromCorner = width == 0, heightFromCorner = height == 0;
        if (widthFromCorner)
            width = scale * frame.LocalX(corner);
        if (heightFromCorner)
            height = scale * frame.LocalY(corner);
        // A flat result may mean that the corner lies above the frame's plane. With a typed width
        // of 5 and a corner at (0, 0, 4), the height is first 0; the turned frame has its y axis
        // along the old z, so the height becomes 4 and the width stays 5. A corner on an axis
        // within the plane stays flat and is refused.
        if (std::abs(width) < kSizeZero || std::abs(height) < kSizeZero) {
            ReorientFrameForVerticalRectangle(frame, corner);
            if (widthFromCorner)
                width = scale * frame.LocalX(corner);
            if (heightFromCorner)
                height = scale * frame.LocalY(corner);
        }
    }
    return std::abs(width) >= kSizeZero && std::abs(height) >= kSizeZero;
}

void AppendRectangle(GeometryFactoryBase* factory, const ParamPlane& frame, double width, double height,
                     std::uint32_t roundedIndex, GeomObjectVector& created) {
    if (width == 0 || height == 0)
        return;
    Curve* curve = nullptr;
    bool rounded = false;
    if (factory->GetBoolInput(roundedIndex, rounded) && rounded) {
        double radius = 0;
        Point3d point;
        // A typed radius wins over the round point, even when it is 0, which gives square corners.
        bool found = factory->GetDoubleInput(roundedIndex + 2, radius);
        if (!found && factory->GetPointInput(roundedIndex + 1, point))
            found = RoundRadiusFromPoint(frame, width, height, point, radius);
        if (found && radius > kSizeZero)
            curve = CreateRoundedRectangleObject(frame, width, height, radius);
    }
    // Also reached when the rounded builder returns null, so a valid rectangle still yields a
    // curve.
    if (!curve)
        curve = CreateRectangleObject(frame, width, height);
    if (curve)
        created.emplace_back(ToIVynGeomObject(curve));
}

} // namespace

HRESULT ThreePointRectangleSquareSnap(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant*) {
    double height = 0;
    // A typed height already fixes the third corner, so no square is offered.
    if (factory->GetDoubleInput(4, height) && height != 0)
        return S_OK;
    PointPicker* picker = PointPicker::GetActive();
    Viewport* viewport = picker ? picker->GetViewport() : nullptr;
    Point3d a, b;
    if (!viewport || !factory->GetPointInput(0, a) || !factory->GetPointInput(1, b) || a == b)
        return S_OK;
    Point3d z = viewport->GetConstructionPlane().zAxis;
    z.Normalize();
    // The first edge must run parallel to the construction plane; otherwise the plane's normal
    // would not be square to it.
    if (std::fabs((b - a).Dot(z)) >= kSizeZero)
        return S_OK;
    double side = 0;
    if (!factory->GetDoubleInput(3, side) || side < kSizeZero)
        side = PointDistance(a, b);
    Point3d along = b - a;
    along.Normalize();
    const Point3d corner = a + along * side;
    Point3d across = CrossProduct(along, z);
    across.Normalize();
    // For A (0, 0, 0), B (4, 0, 0) and z up, the candidates are (4, -4, 0) and (4, 4, 0). The
    // vertical option adds (4, 0, 4) and (4, 0, -4).
    std::vector<Point3d> candidates = {corner + across * side, corner - across * side};
    const DrawingAidsSettings& aids = PickerDrawingAids();
    if (viewport->GetCamera().IsPerspective() && aids.straightSnap && aids.straightSnapEnableVertical) {
        candidates.push_back(corner + z * side);
        candidates.push_back(corner - z * side);
    }
    const int chosen = picker->NearestScreenPointIndex(candidates.data(), candidates.size());
    // A negative index means that no candidate was chosen, and the pick is left alone.
    if (chosen >= 0)
        picker->SetSnapFuncPoint(candidates[chosen], core::GetStringsTable().GetText(u"Square snap"));
    return S_OK;
}

// Needs only the first two points, so it can answer before Pt C is picked, while the height needs
// the complete rectangle.
HRESULT GetThreePointRectangleWidth(GeometryFactoryBase* factory, Variant* result) {
    double width = 0;
    Point3d a, b;
    if (!factory->GetDoubleInput(3, width)) {
        if (!factory->GetPointInput(0, a) || !factory->GetPointInput(1, b))
            return E_FAIL;
        width = PointDistance(a, b);
    }
    *result = Variant::Double(width);
    return S_OK;
}

HRESULT GetThreePointRectangleHeight(GeometryFactoryBase* factory, Variant* result) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (!ReadThreePointRectangle(factory, frame, width, height))
        return E_FAIL;
    *result = Variant::Double(height);
    return S_OK;
}

void ReorientFrameForVerticalRectangle(ParamPlane& frame, const Point3d& corner) {
    // The axes are copied first because Set overwrites them. A corner with no local x turns the
    // frame to (y, z, x), and one with no local y to (x, z, -y), both still right-handed. Any
    // other corner leaves the frame unchanged.
    const Point3d x = frame.xAxis, y = frame.yAxis;
    if (std::abs(frame.LocalX(corner)) <= kSizeZero) {
        Point3d newY = CrossProduct(x, y);
        newY.Normalize();
        frame.Set(frame.origin, y, newY, x);
    } else if (std::abs(frame.LocalY(corner)) <= kSizeZero) {
        Point3d newY = CrossProduct(-y, x);
        newY.Normalize();
        frame.Set(frame.origin, x, newY, -y);
    }
}

bool ReadCornerRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height) {
    return ReadFrameRectangle(factory, frame, width, height, false);
}

bool ReadCenterRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height) {
    if (!ReadFrameRectangle(factory, frame, width, height, true))
        return false;
    // The shift also works for negative sizes. A corner at (-3, 2) from a centre at 0 gives width
    // -6 and height 4, so the origin moves to (3, -2) and the rectangle still spans -3 to 3 in x.
    frame.origin = frame.origin - frame.xAxis * (width / 2) - frame.yAxis * (height / 2);
    return true;
}

bool ReadThreePointRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height) {
    Point3d a, b, c;
    if (!factory->GetPointInput(0, a) || !factory->GetPointInput(1, b) || !factory->GetPointInput(2, c))
        return false;
    Point3d u = b - a, v = c - a;
    if (IsZeroVector(u) || IsZeroVector(v))
        return false;
    // Both directions are made unit length so that the test for points in one line depends on the
    // angle alone, not on how far apart the points are.
    u.Normalize();
    v.Normalize();
    Point3d n = CrossProduct(u, v);
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    // The normal comes from A, B and C, so y points to C's side and a picked height is positive.
    // For A (0, 0), B (4, 0) and C (5, 3) the width is 4 and the height 3; C's offset along the
    // edge is ignored.
    Point3d y = CrossProduct(n, u);
    y.Normalize();
    frame.Set(a, u, y, n);
    width = ReadSize(factory, 3, false);
    if (width == 0)
        width = PointDistance(a, b);
    height = ReadSize(factory, 4, false);
    if (height == 0)
        height = frame.LocalY(c);
    return std::abs(width) >= kSizeZero && std::abs(height) >= kSizeZero;
}

GeomObjectBase* FirstEdgePreview(GeometryFactoryBase* factory) {
    Point3d a, b, c;
    if (!factory->GetPointInput(0, a) || !factory->GetPointInput(1, b) || factory->GetPointInput(2, c) ||
        PointDistanceSquared(a, b) <= kZeroLengthSquared)
        return nullptr;
    // A typed width replaces the length of the line but keeps its direction: with B at (4, 0) and
    // a width of 10 it ends at (10, 0).
    double width = 0;
    if (factory->GetDoubleInput(3, width) && width != 0) {
        Point3d d = b - a;
        d.Normalize();
        b = a + d * width;
    }
    return CreateLineObject(a, b);
}

bool RoundRadiusFromPoint(const ParamPlane& given, double width, double height, const Point3d& point,
                          double& radius) {
    // Works on a copy, moving the origin so that both sizes become positive and the rectangle
    // stays in place.
    ParamPlane frame = given;
    if (width < 0) {
        frame.origin = frame.origin + frame.xAxis * width;
        width = -width;
    }
    if (height < 0) {
        frame.origin = frame.origin + frame.yAxis * height;
        height = -height;
    }
    if (width < kSizeZero || height < kSizeZero)
        return false;
    const double hw = width / 2, hh = height / 2;
    // Folds the point into one quarter around the centre, so that one calculation serves all four
    // corners. The radius can't exceed half the shorter side.
    const double px = std::abs(frame.LocalX(point) - hw), py = std::abs(frame.LocalY(point) - hh);
    const double largest = std::min(hw, hh);
    const double dx = px - (hw - largest), dy = py - (hh - largest);
    // A point on or beyond an edge means no rounding, while one further in than the centre of the
    // largest arc means full rounding.
    if (dx >= largest || dy >= largest) {
        radius = 0;
        return true;
    }
    if (dx <= 0 || dy <= 0) {
        radius = largest;
        return true;
    }
    // An arc of radius r touching both edges passes through the point when (d + r)² + (e + r)² =
    // r². The larger root is wanted, as it puts the point on the arc facing the corner. For 20 by
    // 12 and a point at (19, 10), d is -1 and e is -2, so f is 6, g is 16 and the roots are 5 and
    // 1, giving a radius of 5.
    const double d = px - hw, e = py - hh;
    const double f = -2 * (d + e);
    const double g = f * f - 4 * (d * d + e * e);
    if (g <= 0) {
        radius = largest;
        return true;
    }
    const double root = std::sqrt(g);
    radius = std::clamp(std::max(std::abs((-f - root) / 2), std::abs((root - f) / 2)), 0.0, largest);
    return true;
}

RectangleFactory::RectangleFactory(std::int32_t mode) : m_mode(mode) {}

void RectangleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRectangleInputs, table, count);
}

const FactoryPropertyTable* RectangleFactory::GetPropertyTable() const {
    return &kRectMembers;
}

bool RectangleFactory::ReadRectangle(ParamPlane& frame, double& width, double& height) {
    if (m_mode == 0)
        return ReadCornerRectangle(this, frame, width, height);
    if (m_mode == 1)
        return ReadCenterRectangle(this, frame, width, height);
    // An unknown mode reads as no rectangle, so nothing is created.
    return false;
}

void RectangleFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (ReadRectangle(frame, width, height))
        AppendRectangle(this, frame, width, height, 4, created);
}

// The mode is all that differs in behaviour: ProcessObjects is inherited and picks the centred
// reader from it.
RectCenterFactory::RectCenterFactory() : RectangleFactory(1) {}

void RectCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRectangleInputs, table, count);
}

const FactoryPropertyTable* RectCenterFactory::GetPropertyTable() const {
    return &kRectMembers;
}

void Rect3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRect3PtsInputs, table, count);
}

const FactoryPropertyTable* Rect3PtsFactory::GetPropertyTable() const {
    return &kRect3PtsMembers;
}

void Rect3PtsFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (ReadThreePointRectangle(this, frame, width, height)) {
        AppendRectangle(this, frame, width, height, 5, created);
        return;
    }
    // Reached only without a valid rectangle, so the first edge can be shown before the third
    // point exists.
    if (GeomObjectBase* line = FirstEdgePreview(this))
        created.emplace_back(ToIVynGeomObject(line));
}
