#include "factories/solids/PlaneFactories.h"

namespace {

constexpr InputDescriptor kPlaneInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

constexpr InputDescriptor kPlane3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},   {FactoryInput_Point, u"Pt B"},    {FactoryInput_Point, u"Pt C"},
    {FactoryInput_Double, u"Width"}, {FactoryInput_Double, u"Height"},
};

const FactoryPropertyEntry kPlane3PtsMembersEntries[] = {
    {u"rectWidth", &FactoryGetterWithoutValue, nullptr},
    {u"rectHeight", &FactoryGetterWithoutValue, nullptr},
    {u"customSnap", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kPlane3PtsMembers = MakePropertyTable(kPlane3PtsMembersEntries);

} // namespace

void PlaneFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlaneInputs, table, count);
}

void PlaneCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlaneInputs, table, count);
}

void Plane3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlane3PtsInputs, table, count);
}

const FactoryPropertyTable* Plane3PtsFactory::GetPropertyTable() const {
    return &kPlane3PtsMembers;
}

void PlanarSrfFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
