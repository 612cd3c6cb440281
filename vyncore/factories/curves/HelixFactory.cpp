#include "factories/curves/HelixFactory.h"

namespace {

constexpr InputDescriptor kHelixInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base point"},
    {FactoryInput_Point, u"End point"},
    {FactoryInput_Point, u"Helix start point"},
    {FactoryInput_Double, u"Start radius"},
    {FactoryInput_Point, u"End radius point"},
    {FactoryInput_Double, u"End radius"},
    {FactoryInput_Double, u"Num turns"},
    {FactoryInput_Double, u"Pitch"},
    {FactoryInput_String, u"Mode"},
    {FactoryInput_Bool, u"Reverse twist"},
};

const FactoryPropertyEntry kHelixMembersEntries[] = {
    {u"getStartPlane", nullptr, &FactoryMethodWithoutResult},
    {u"getEndPlane", nullptr, &FactoryMethodWithoutResult},
    {u"getStartRadius", nullptr, &FactoryMethodWithoutResult},
    {u"getEndRadius", nullptr, &FactoryMethodWithoutResult},
    {u"getHeight", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kHelixMembers = MakePropertyTable(kHelixMembersEntries);

} // namespace

void HelixFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kHelixInputs, table, count);
}

const FactoryPropertyTable* HelixFactory::GetPropertyTable() const {
    return &kHelixMembers;
}
