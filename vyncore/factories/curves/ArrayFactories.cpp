/*
 * Lays out copies of the input objects along a straight line or around an axis. Both factories
 * turn their inputs into a count and a step or angle, then hand one matrix pair for each new
 * position to ArrayCopies, which gets the created list to fill. Position 0 is the original itself,
 * so the loops start at 1 and the bounds are checked with the count less one. The property tables
 * let a script ask for an item count or a converted angle without building anything.
 */
#include "factories/curves/ArrayFactories.h"

#include <cmath>
#include <limits>

#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/curves/ArrayCopies.h"
#include "geometry/FrameRoutines.h"

namespace {

// The position in this table is the index the Get...Input calls use, so a moved entry needs the
// same change in ProcessObjects and ReadExtentRule.
constexpr InputDescriptor kArraydirInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Int, u"Num items"},  {FactoryInput_Point, u"BasePt"},
    {FactoryInput_Point, u"OffsetPt"},     {FactoryInput_Point, u"ExtentPt"}, {FactoryInput_String, u"Mode"},
};

platform::WString LowerCase(platform::WString text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// Applies the "offset, extent" rule whatever the mode input says, and fails when that rule does.
HRESULT GetNumItems(GeometryFactoryBase* factory, Variant* result) {
    std::int64_t count = 0;
    Point3d step;
    if (!static_cast<ArrayDirFactory*>(factory)->ReadExtentRule(count, step))
        return E_FAIL;
    *result = Variant::Int(static_cast<std::int32_t>(count));
    return S_OK;
}

const FactoryPropertyEntry kNumItemsMembersEntries[] = {
    {u"numItems", &GetNumItems, nullptr},
};
const FactoryPropertyTable kNumItemsMembers = MakePropertyTable(kNumItemsMembersEntries);

constexpr InputDescriptor kArraycircularInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_CoordinateFrame, u"Center pt"},
    {FactoryInput_Int, u"Num items"},        {FactoryInput_Double, u"Angle"},
    {FactoryInput_Double, u"Vertical step"}, {FactoryInput_Double, u"Radial step"},
    {FactoryInput_String, u"Angle mode"},
};

// A missing mode counts as fill, and so does text other than "step" in whatever case.
bool IsFillMode(GeometryFactoryBase* factory) {
    platform::WString mode;
    return !factory->GetStringInput(6, mode) || LowerCase(mode) != u"step";
}

// The "Angle" that keeps the layout in the other angle mode.
HRESULT GetAngleToggleValue(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    std::int32_t n = 0;
    double angle = 0;
    platform::WString mode;
    if (!factory->GetIntInput(2, n) || n <= 0 || !factory->GetDoubleInput(3, angle) ||
        !factory->GetStringInput(6, mode))
        return E_FAIL;
    double value = 0;
    // With 4 items, filling 90 degrees becomes a step of 90 / 3 = 30, and a step of 30 goes back
    // to 3 * 30 = 90. A full turn has one more gap: 6 items give 360 / 6 = 60, and 6 * 60 is
    // recognised as 360 again.
    if (IsFillMode(factory))
        value = std::abs(angle - 360) < 1e-12 ? 360.0 / n : n > 1 ? angle / (n - 1) : angle;
    else
        value = std::abs(n * angle - 360) < 1e-12 ? 360.0 : angle * (n - 1);
    *result = Variant::Double(value);
    return S_OK;
}

const FactoryPropertyEntry kArraycircularMembersEntries[] = {
    {u"getAngleToggleValue", nullptr, &GetAngleToggleValue},
};
const FactoryPropertyTable kArraycircularMembers = MakePropertyTable(kArraycircularMembersEntries);

} // namespace

ArrayDirFactory::ArrayDirFactory() {
    noHistory = true;
}

void ArrayDirFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraydirInputs, table, count);
}

const FactoryPropertyTable* ArrayDirFactory::GetPropertyTable() const {
    return &kNumItemsMembers;
}

// The shorter of the two distances is the step and the longer one the span, along the line from
// base to extent. With the offset 2 away and the extent 7 away, the step is 2 and floor(7 / 2) + 1
// = 4 items stand at 0, 2, 4 and 6.
bool ArrayDirFactory::ReadExtentRule(std::int64_t& count, Point3d& step) {
    Point3d base, offset, extent;
    if (!GetPointInput(2, base) || !GetPointInput(3, offset) || !GetPointInput(4, extent))
        return false;
    const double so = PointDistance(offset, base), se = PointDistance(extent, base);
    if (so < 1e-12 || se < 1e-12)
        return false;
    Point3d direction = extent - base;
    direction.Normalize();
    const double length = std::min(so, se);
    step = direction * length;
    const double items = std::floor(std::max(so, se) / length) + 1;
    // Capped before the cast, because a tiny step can give a quotient that no 64-bit integer
    // holds.
    count = items > 1e9 ? std::int64_t(1e9) : static_cast<std::int64_t>(items);
    if (items > 10000)
        return false;
    return se > so || (items <= 2000 && se >= GetGeometryTolerance());
}

void ArrayDirFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    Point3d base, offset;
    if (!GetObjectListInput(0, list) || !GetPointInput(2, base) || !GetPointInput(3, offset) ||
        PointDistanceSquared(base, offset) < 1e-24)
        return;
    platform::WString modeText;
    int mode = 0;
    if (GetStringInput(5, modeText)) {
        const platform::WString lower = LowerCase(modeText);
        mode = lower == u"extent, count" ? 1 : lower == u"offset, extent" ? 2 : 0;
    }
    std::int64_t count = 0;
    Point3d step = offset - base;
    if (mode == 2) {
        // A failed rule may already have overwritten count and step, so both are set again: the
        // original plus one copy at the offset point.
        if (!ReadExtentRule(count, step)) {
            count = 2;
            step = offset - base;
        }
    } else {
        std::int32_t items = 0;
        if (!GetIntInput(1, items))
            return;
        count = items;
        if (mode == 1) {
            if (count < 2)
                return;
            // Here the offset point is the far end of the row: 5 items over a distance of 10 stand
            // 10 / 4 = 2.5 apart. The test above keeps the divisor from being zero.
            step = step * (1.0 / double(count - 1));
        }
    }
    if (IsZeroVector(step) || count <= 1)
        return;
    ArrayCopies copies(*this, false);
    if (!copies.Prepare(list.Get()) ||
        !ArrayWithinBounds("arraydir", double(count - 1), copies.ItemsPerPosition(), step.Length()))
        return;
    for (std::int64_t i = 1; i < count; ++i) {
        const Point3d t = step * double(i);
        copies.AddPosition(Matrix4d::Translation(t), Matrix4d::Translation(-t), created);
    }
}

ArrayCircularFactory::ArrayCircularFactory() {
    noHistory = true;
}

void ArrayCircularFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraycircularInputs, table, count);
}

const FactoryPropertyTable* ArrayCircularFactory::GetPropertyTable() const {
    return &kArraycircularMembers;
}

void ArrayCircularFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    ParamPlane centre;
    std::int32_t n = 0;
    double angle = 0;
    if (!GetObjectListInput(0, list) || !GetCoordinateFrameInput(1, centre) || !GetIntInput(2, n) || n <= 1 ||
        !GetDoubleInput(3, angle) || angle == 0)
        return;
    double vertical = 0, radial = 0;
    if (!GetDoubleInput(4, vertical))
        vertical = 0;
    if (!GetDoubleInput(5, radial))
        radial = 0;
    const bool fill = IsFillMode(this);
    // A plain full turn is split into n parts, since with n - 1 the last copy would cover the
    // original. Otherwise n - 1 puts the last copy at the full angle; a vertical or radial step
    // already keeps it clear of the original.
    double divisor = 1;
    if (fill)
        divisor = std::abs(angle - 360) < 1e-12 && vertical == 0 && radial == 0 ? n : n - 1;
    ArrayCopies copies(*this, true);
    if (!copies.Prepare(list.Get()) ||
        !ArrayWithinBounds("arraycircular", double(n - 1), copies.ItemsPerPosition(),
                           std::numeric_limits<double>::infinity()))
        return;
    for (std::int32_t i = 1; i < n; ++i) {
        const double radians = (fill ? i / divisor : double(i)) * angle * M_PI / 180;
        // The rise and the radial shift grow with i, and the shift points along the frame's x axis
        // turned by the same angle, so each copy moves out in its own direction.
        const Point3d offset =
            centre.zAxis * (i * vertical) +
            (centre.xAxis * std::cos(radians) + centre.yAxis * std::sin(radians)) * (i * radial);
        Matrix4d matrix, companion;
        Matrix4d::Multiply(RotationMatrixAboutAxis(centre.origin, centre.zAxis, radians),
                           Matrix4d::Translation(offset), matrix);
        Matrix4d::Multiply(RotationMatrixAboutAxis(centre.origin, centre.zAxis, -radians),
                           Matrix4d::Translation(-offset), companion);
        copies.AddPosition(matrix, companion, created);
    }
}
