#include "factories/solids/SweepFactory.h"

namespace {

constexpr InputDescriptor kSweepInputs[] = {
    {FactoryInput_ObjectList, u"Profiles"},       {FactoryInput_ObjectList, u"Rails"},
    {FactoryInput_List, u"Orientations"},         {FactoryInput_List, u"RailOrientations"},
    {FactoryInput_String, u"Pointy ends"},        {FactoryInput_String, u"Twist"},
    {FactoryInput_Bool, u"Maintain height"},      {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Maintain tangent"},     {FactoryInput_Object, u"Scaling rail"},
    {FactoryInput_String, u"Profile synch type"}, {FactoryInput_Int, u"Num Profile Points"},
    {FactoryInput_Point, u"Flat direction"},
};

const FactoryPropertyEntry kSweepMembersEntries[] = {
    {u"showCapEnds", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kSweepMembers = MakePropertyTable(kSweepMembersEntries);

} // namespace

SweepFactory::SweepFactory() {
    asyncAllowed = true;
}

void SweepFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSweepInputs, table, count);
}

const FactoryPropertyTable* SweepFactory::GetPropertyTable() const {
    return &kSweepMembers;
}
