#include "factories/solids/LoftFactory.h"

namespace {

constexpr InputDescriptor kLoftInputs[] = {
    {FactoryInput_ObjectList, u"Sections"},
    {FactoryInput_List, u"Orientations"},
    {FactoryInput_String, u"Style"},
    {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Closed"},
    {FactoryInput_String, u"Profile synch type"},
    {FactoryInput_Int, u"Num Profile Points"},
};

const FactoryPropertyEntry kLoftMembersEntries[] = {
    {u"canHaveCaps", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kLoftMembers = MakePropertyTable(kLoftMembersEntries);

} // namespace

LoftFactory::LoftFactory() {
    asyncAllowed = true;
}

void LoftFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kLoftInputs, table, count);
}

const FactoryPropertyTable* LoftFactory::GetPropertyTable() const {
    return &kLoftMembers;
}
