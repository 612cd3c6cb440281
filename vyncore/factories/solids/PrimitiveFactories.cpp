#include "factories/solids/PrimitiveFactories.h"

namespace {

constexpr InputDescriptor kSphereInputs[] = {
    {FactoryInput_Bool, u"Is radius"},
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius pt"},
    {FactoryInput_Double, u"Radius"},
};

constexpr InputDescriptor kCylinderInputs[] = {
    {FactoryInput_Bool, u"Is radius"},  {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Radius pt"}, {FactoryInput_Double, u"Radius"},
    {FactoryInput_Point, u"End pt"},    {FactoryInput_Double, u"Height"},
};

} // namespace

void SphereFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSphereInputs, table, count);
}

void CylinderFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCylinderInputs, table, count);
}

void ConeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCylinderInputs, table, count);
}
