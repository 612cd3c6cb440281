#include "factories/solids/TrimFactory.h"

namespace {

constexpr InputDescriptor kTrimInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_ObjectList, u"Cutters"},
    {FactoryInput_ObjectList, u"Fragments"}, {FactoryInput_String, u"Mode"},
    {FactoryInput_Bool, u"Extend lines"},    {FactoryInput_Bool, u"Use proj intersections"},
    {FactoryInput_List, u"Trim pts"},
};

HRESULT FinishedPickingFragments(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant*) {
    static_cast<TrimFactory*>(factory)->fragmentsPicked = true;
    return S_OK;
}

const FactoryPropertyEntry kTrimMembersEntries[] = {
    {u"generateFragments", nullptr, &FactoryMethodWithoutResult},
    {u"finishedPickingFragments", nullptr, &FinishedPickingFragments},
};
const FactoryPropertyTable kTrimMembers = MakePropertyTable(kTrimMembersEntries);

} // namespace

void TrimFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kTrimInputs, table, count);
}

const FactoryPropertyTable* TrimFactory::GetPropertyTable() const {
    return &kTrimMembers;
}

HRESULT TrimFactory::update() {
    if (!fragmentsPicked)
        return S_OK;
    return GeometryFactoryBase::update();
}
