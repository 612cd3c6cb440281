#include "factories/curves/IntersectionFactories.h"

namespace {

constexpr InputDescriptor kProjectInputs[] = {
    {FactoryInput_ObjectList, u"BaseObjects"},
    {FactoryInput_ObjectList, u"TargetObjects"},
    {FactoryInput_String, u"Mode"},
    {FactoryInput_Point, u"Direction start pt"},
    {FactoryInput_Point, u"Direction end pt"},
};

const FactoryPropertyEntry kProjectMembersEntries[] = {
    {u"setDefaultDirection", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kProjectMembers = MakePropertyTable(kProjectMembersEntries);

constexpr InputDescriptor kSilhouetteInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Camera"},
    {FactoryInput_Point, u"Direction"},    {FactoryInput_Bool, u"Perspective"},
    {FactoryInput_Bool, u"Include edges"},
};

} // namespace

IntersectFactory::IntersectFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void IntersectFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

ProjectFactory::ProjectFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void ProjectFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kProjectInputs, table, count);
}

const FactoryPropertyTable* ProjectFactory::GetPropertyTable() const {
    return &kProjectMembers;
}

SilhouetteFactory::SilhouetteFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void SilhouetteFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSilhouetteInputs, table, count);
}
