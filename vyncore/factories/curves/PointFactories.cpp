/*
 * Creates a plain or a labelled point object from the inputs; each factory reads its values, makes
 * the object and passes it to one shared helper that adds it to the created list.
 */
#include "factories/curves/PointFactories.h"

#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

namespace {

constexpr InputDescriptor kPointInputs[] = {
    {FactoryInput_Point, u"Pt"},
};

constexpr InputDescriptor kLabelInputs[] = {
    {FactoryInput_Point, u"Pt"},
    {FactoryInput_String, u"Label"},
};

// A null object is skipped, so a failed creation leaves the list unchanged.
void AppendCreated(GeomObjectBase* object, GeomObjectVector& created) {
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

} // namespace

void PointFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPointInputs, table, count);
}

void PointFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d point;
    if (!GetPointInput(0, point))
        return;
    AppendCreated(CreatePointObject(point), created);
}

void LabelFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kLabelInputs, table, count);
}

void LabelFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d point;
    platform::WString label;
    // Both inputs must be present; without a label no point is made either, and the pass ends with
    // nothing created.
    if (!GetPointInput(0, point) || !GetStringInput(1, label))
        return;
    AppendCreated(CreatePointObjectNamed(point, label), created);
}
