#include "factories/solids/BlendFactory.h"

namespace {

constexpr InputDescriptor kBlendInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_List, u"Orientations"},
    {FactoryInput_String, u"Continuity"},
    {FactoryInput_Double, u"Bulge"},
};

} // namespace

BlendFactory::BlendFactory() {
    asyncAllowed = true;
}

void BlendFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBlendInputs, table, count);
}
