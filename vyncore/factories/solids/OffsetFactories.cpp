#include "factories/solids/OffsetFactories.h"

namespace {

constexpr InputDescriptor kOffsetInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Distance"},
    {FactoryInput_CoordinateFrame, u"Offset pt"},
    {FactoryInput_String, u"Corner type"},
    {FactoryInput_Bool, u"Trim"},
    {FactoryInput_Bool, u"Flip"},
    {FactoryInput_Bool, u"Both sides"},
    {FactoryInput_Bool, u"Cap ends"},
};

const FactoryPropertyEntry kOffsetMembersEntries[] = {
    {u"curveOffsetDistance", &FactoryGetterWithoutValue, nullptr},
    {u"anyOpenCurves", &FactoryGetterWithoutValue, nullptr},
    {u"getCurvePlane", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kOffsetMembers = MakePropertyTable(kOffsetMembersEntries);

constexpr InputDescriptor kShellInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Distance"},
    {FactoryInput_String, u"Direction"},
};

} // namespace

OffsetFactory::OffsetFactory() {
    asyncAllowed = true;
}

void OffsetFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kOffsetInputs, table, count);
}

const FactoryPropertyTable* OffsetFactory::GetPropertyTable() const {
    return &kOffsetMembers;
}

ShellFactory::ShellFactory() {
    asyncAllowed = true;
}

void ShellFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kShellInputs, table, count);
}
