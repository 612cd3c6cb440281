#include "factories/solids/ExtrudeFactory.h"

namespace {

constexpr InputDescriptor kExtrudeInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Distance pt"},
    {FactoryInput_Double, u"Distance"},    {FactoryInput_Point, u"Dir A"},
    {FactoryInput_Point, u"Dir B"},        {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Both sides"},    {FactoryInput_Object, u"Path"},
    {FactoryInput_Bool, u"Path reversed"},
};

const FactoryPropertyEntry kExtrudeMembersEntries[] = {
    {u"getExtrusionPlane", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kExtrudeMembers = MakePropertyTable(kExtrudeMembersEntries);

} // namespace

void ExtrudeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExtrudeInputs, table, count);
}

const FactoryPropertyTable* ExtrudeFactory::GetPropertyTable() const {
    return &kExtrudeMembers;
}
