/*
 * Repeats the input objects over a three-dimensional grid whose spacing is the size of a box read
 * by the BoxFactory base. The base first builds that box, which is shown ghosted as a guide, and
 * then the same inputs are read as cell sizes. ArrayCopies makes the copies, one pair of
 * translations per grid position, once the size check has passed.
 */
#include "factories/solids/ArrayGridFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/ObjectList.h"
#include "factories/curves/ArrayCopies.h"
#include "geometry/ObjectKinds.h"

namespace {

constexpr InputDescriptor kArraygridInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
    {FactoryInput_Int, u"NumCopies X"},
    {FactoryInput_Int, u"NumCopies Y"},
    {FactoryInput_Int, u"NumCopies Z"},
    {FactoryInput_ObjectList, u"Objects"},
};

} // namespace

ArrayGridFactory::ArrayGridFactory() {
    noHistory = true;
}

void ArrayGridFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraygridInputs, table, count);
}

void ArrayGridFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    // The grid cell, drawn like the box it would be.
    GeomObjectVector cell;
    BoxFactory::ProcessObjects(originals, cell);
    // The cell goes to the display and not into created, so the box does not become part of the
    // result.
    for (const ComPtr<IVynGeomObject>& object : cell)
        if (GeomObjectBase* base = GetGeomObjectBaseOf(object.Get()); base && IsBRepObject(base)) {
            base->SetGhosted(1);
            AddUIObject(object.Get(), true);
        }
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(9, list))
        return;
    std::int32_t counts[3] = {1, 1, 1};
    // A missing count, zero or a negative number means one layer along that axis.
    for (int axis = 0; axis < 3; ++axis)
        if (!GetIntInput(6 + axis, counts[axis]) || counts[axis] < 1)
            counts[axis] = 1;
    ParamPlane frame;
    if (!GetCoordinateFrameInput(0, frame))
        SetCoordinateFrameInput(0, MakeWorldFrame());
    double width = 0, height = 0, depth = 0;
    if (!ReadBoxHeight(frame, width, height, depth) && !ReadBoxRectangle(frame, width, height))
        return;
    ArrayCopies copies(*this, false);
    if (!copies.Prepare(list.Get()))
        return;
    const double sizes[3] = {std::abs(width), std::abs(height), std::abs(depth)};
    // Only axes with more than one layer limit the step, so a flat grid with zero depth and one
    // layer in z is not judged by that zero.
    double step = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis)
        if (counts[axis] > 1)
            step = std::min(step, sizes[axis]);
    // Multiplied as doubles because three large counts would overflow 32 bits. A 3 by 2 by 1 grid
    // gives 6 - 1 = 5 positions.
    const double positions = double(counts[0]) * double(counts[1]) * double(counts[2]) - 1;
    if (!ArrayWithinBounds("arraygrid", positions, copies.ItemsPerPosition(), step))
        return;
    for (std::int32_t z = 0; z < counts[2]; ++z)
        for (std::int32_t y = 0; y < counts[1]; ++y)
            for (std::int32_t x = 0; x < counts[0]; ++x) {
                // The first position is where the originals already stand.
                if (x == 0 && y == 0 && z == 0)
                    continue;
                // The signed sizes are used here, so a box drawn towards negative x grows the grid
                // that way too. The second matrix is the inverse translation.
                const Point3d offset =
                    frame.xAxis * (x * width) + frame.yAxis * (y * height) + frame.zAxis * (z * depth);
                copies.AddPosition(Matrix4d::Translation(offset), Matrix4d::Translation(-offset), created);
            }
}
