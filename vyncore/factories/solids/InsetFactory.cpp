#include "factories/solids/InsetFactory.h"

namespace {

constexpr InputDescriptor kInsetInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_Double, u"Thickness"},
    {FactoryInput_String, u"Direction"},     {FactoryInput_Bool, u"Expand"},
    {FactoryInput_Bool, u"Separate height"}, {FactoryInput_Double, u"Height"},
    {FactoryInput_Bool, u"Grooved"},         {FactoryInput_Double, u"Groove width"},
};

} // namespace

InsetFactory::InsetFactory() {
    asyncAllowed = true;
}

void InsetFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kInsetInputs, table, count);
}
