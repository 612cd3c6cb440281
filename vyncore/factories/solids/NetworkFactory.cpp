#include "factories/solids/NetworkFactory.h"

namespace {

constexpr InputDescriptor kNetworkInputs[] = {
    {FactoryInput_ObjectList, u"U curves"},
    {FactoryInput_ObjectList, u"V curves"},
    {FactoryInput_List, u"U orientations"},
    {FactoryInput_List, u"V orientations"},
};

} // namespace

NetworkFactory::NetworkFactory() {
    asyncAllowed = true;
}

void NetworkFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kNetworkInputs, table, count);
}
