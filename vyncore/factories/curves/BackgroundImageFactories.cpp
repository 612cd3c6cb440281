#include "factories/curves/BackgroundImageFactories.h"

namespace {

constexpr InputDescriptor kBackgroundimageInputs[] = {
    {FactoryInput_String, u"FileName"},
    {FactoryInput_CoordinateFrame, u"Base"},
    {FactoryInput_Point, u"Corner"},
};

const FactoryPropertyEntry kBackgroundimageMembersEntries[] = {
    {u"getOpenFileName", nullptr, &FactoryMethodWithoutResult},
    {u"addSnaps", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kBackgroundimageMembers = MakePropertyTable(kBackgroundimageMembersEntries);

constexpr InputDescriptor kAlignbackgroundimageInputs[] = {
    {FactoryInput_Point, u"P1"},
    {FactoryInput_Point, u"P2"},
    {FactoryInput_Point, u"P3"},
    {FactoryInput_Point, u"P4"},
};

const FactoryPropertyEntry kAlignbackgroundimageMembersEntries[] = {
    {u"setImage", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kAlignbackgroundimageMembers =
    MakePropertyTable(kAlignbackgroundimageMembersEntries);

} // namespace

void BackgroundImageFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBackgroundimageInputs, table, count);
}

const FactoryPropertyTable* BackgroundImageFactory::GetPropertyTable() const {
    return &kBackgroundimageMembers;
}

void AlignBackgroundImageFactory::GetInputDescriptions(const InputDescriptor** table,
                                                       std::uint32_t* count) const {
    ReturnInputDescriptors(kAlignbackgroundimageInputs, table, count);
}

const FactoryPropertyTable* AlignBackgroundImageFactory::GetPropertyTable() const {
    return &kAlignbackgroundimageMembers;
}
