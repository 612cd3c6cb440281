#include "factories/curves/ExtendFactory.h"

namespace {

constexpr InputDescriptor kExtendInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_ObjectList, u"Boundaries"},
};

} // namespace

void ExtendFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExtendInputs, table, count);
}
