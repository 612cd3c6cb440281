#include "factories/curves/AddPointFactory.h"

namespace {

constexpr InputDescriptor kAddpointInputs[] = {
    {FactoryInput_Bool, u"Is corner"},
};

const FactoryPropertyEntry kAddpointMembersEntries[] = {
    {u"setSnapFunc", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kAddpointMembers = MakePropertyTable(kAddpointMembersEntries);

} // namespace

AddPointFactory::AddPointFactory() {
    createdNotPickableWhilePreviewing = false;
    preserveCachedCalculations = false;
}

void AddPointFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kAddpointInputs, table, count);
}

const FactoryPropertyTable* AddPointFactory::GetPropertyTable() const {
    return &kAddpointMembers;
}
