#include "factories/solids/FilletFactories.h"

namespace {

constexpr InputDescriptor kFilletInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Bool, u"Straight corners"},
    {FactoryInput_List, u"Corners"},       {FactoryInput_Double, u"Radius"},
    {FactoryInput_String, u"Shape"},       {FactoryInput_Double, u"BlendScale"},
};

const FactoryPropertyEntry kFilletMembersEntries[] = {
    {u"doingEdges", &FactoryGetterWithoutValue, nullptr},
    {u"doingCurves", &FactoryGetterWithoutValue, nullptr},
    {u"generateVertices", nullptr, &FactoryMethodWithoutResult},
    {u"finishedPickingVertices", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kFilletMembers = MakePropertyTable(kFilletMembersEntries);

constexpr InputDescriptor kChamferInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Bool, u"Straight corners"},
    {FactoryInput_List, u"Corners"},       {FactoryInput_Double, u"Dist A"},
    {FactoryInput_Double, u"Dist B"},
};

} // namespace

FilletFactory::FilletFactory() {
    createdNotPickableWhilePreviewing = false;
    preserveCachedCalculations = false;
    asyncAllowed = true;
}

void FilletFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kFilletInputs, table, count);
}

const FactoryPropertyTable* FilletFactory::GetPropertyTable() const {
    return &kFilletMembers;
}

ChamferFactory::ChamferFactory() {
    createdNotPickableWhilePreviewing = false;
    preserveCachedCalculations = false;
    asyncAllowed = true;
}

void ChamferFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kChamferInputs, table, count);
}

const FactoryPropertyTable* ChamferFactory::GetPropertyTable() const {
    return &kFilletMembers;
}
