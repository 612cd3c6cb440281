#include "factories/solids/RevolveFactories.h"

namespace {

constexpr InputDescriptor kRevolveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"},     {FactoryInput_Double, u"Angle"},
    {FactoryInput_Bool, u"Cap ends"},
};

constexpr InputDescriptor kRailrevolveInputs[] = {
    {FactoryInput_Object, u"Profile"}, {FactoryInput_Object, u"Rail"},   {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"}, {FactoryInput_Bool, u"Cap ends"},
};

} // namespace

RevolveFactory::RevolveFactory() {
    asyncAllowed = true;
}

void RevolveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRevolveInputs, table, count);
}

RailRevolveFactory::RailRevolveFactory() {
    asyncAllowed = true;
}

void RailRevolveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRailrevolveInputs, table, count);
}
