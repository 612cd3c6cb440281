/*
 * Makes spheres, cylinders and cones from a circle frame and radius, the last two also from an
 * axis. Cylinder and cone share their input table and AppendAxisSolid, and differ only in the
 * create function they pass to it. ReadAxisInputs turns the circle's frame so that its z runs
 * along the axis.
 */
#include "factories/solids/PrimitiveFactories.h"

#include <cmath>

#include "factories/curves/CircleFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"

namespace {

constexpr double kSizeZero = 1e-12;

constexpr InputDescriptor kSphereInputs[] = {
    {FactoryInput_Bool, u"Is radius"},
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius pt"},
    {FactoryInput_Double, u"Radius"},
};

// ReadAxisInputs fetches the end point and height by position, 4 and 5, so the order here must
// stay in step with it.
constexpr InputDescriptor kCylinderInputs[] = {
    {FactoryInput_Bool, u"Is radius"},  {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Radius pt"}, {FactoryInput_Double, u"Radius"},
    {FactoryInput_Point, u"End pt"},    {FactoryInput_Double, u"Height"},
};

void Append(GeomObjectBase* object, GeomObjectVector& created) {
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

// The solid on the axis, else the base circle as the preview.
void AppendAxisSolid(GeometryFactoryBase* factory, BRep* (*create)(const ParamPlane&, double, double),
                     GeomObjectVector& created) {
    ParamPlane frame;
    double radius = 0, height = 0;
    if (ReadAxisInputs(factory, frame, radius, height)) {
        Append(create(frame, radius, height), created);
        return;
    }
    // Read afresh, because ReadAxisInputs may already have turned the frame towards the end point.
    if (CircleFrameFromInputs(factory, frame, radius))
        Append(CreateCircleObject(frame, radius, nullptr), created);
}

} // namespace

bool ReadAxisInputs(GeometryFactoryBase* factory, ParamPlane& frame, double& radius, double& height) {
    Point3d end;
    // The circle is read first because it supplies the origin the end point is measured from. The
    // limit is kSizeZero squared, and it keeps a zero vector out of Normalize.
    if (!CircleFrameFromInputs(factory, frame, radius) || !factory->GetPointInput(4, end) ||
        PointDistanceSquared(end, frame.origin) < 1e-24)
        return false;
    Point3d z = end - frame.origin;
    z.Normalize();
    const Point3d x = PerpendicularUnitVector(z);
    Point3d y = CrossProduct(z, x);
    y.Normalize();
    frame.Set(frame.origin, x, y, z);
    // The end point gives the direction, while a typed height overrides its distance: with the end
    // 5 away and a height of 3, the result is 3.
    if (!factory->GetDoubleInput(5, height) || std::abs(height) < kSizeZero)
        height = PointDistance(frame.origin, end);
    if (std::abs(height) < kSizeZero)
        return false;
    // A negative height runs away from the end point. Negating x together with z keeps the frame
    // right-handed: for z = (0, 0, 1) and height -3, the axis becomes (0, 0, -1) and the height 3.
    if (height < 0) {
        frame.Set(frame.origin, -x, y, -z);
        height = -height;
    }
    return true;
}

void SphereFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSphereInputs, table, count);
}

void SphereFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double radius = 0;
    if (CircleFrameFromInputs(this, frame, radius))
        Append(CreateSphereObject(frame, radius), created);
}

void CylinderFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCylinderInputs, table, count);
}

void CylinderFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    AppendAxisSolid(this, &CreateCylinderObject, created);
}

void ConeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCylinderInputs, table, count);
}

void ConeFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    AppendAxisSolid(this, &CreateConeObject, created);
}
