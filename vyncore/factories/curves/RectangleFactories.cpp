#include "factories/curves/RectangleFactories.h"

namespace {

constexpr InputDescriptor kRectangleInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Bool, u"Rounded"},
    {FactoryInput_Point, u"Round pt"},
    {FactoryInput_Double, u"Round radius"},
};

const FactoryPropertyEntry kRectMembersEntries[] = {
    {u"pointRadius", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kRectMembers = MakePropertyTable(kRectMembersEntries);

constexpr InputDescriptor kRect3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},     {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},  {FactoryInput_Bool, u"Rounded"},
    {FactoryInput_Point, u"Round pt"}, {FactoryInput_Double, u"Round radius"},
};

const FactoryPropertyEntry kRect3PtsMembersEntries[] = {
    {u"pointRadius", &FactoryGetterWithoutValue, nullptr},
    {u"rectFrame", &FactoryGetterWithoutValue, nullptr},
    {u"rectWidth", &FactoryGetterWithoutValue, nullptr},
    {u"rectHeight", &FactoryGetterWithoutValue, nullptr},
    {u"customSnap", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kRect3PtsMembers = MakePropertyTable(kRect3PtsMembersEntries);

} // namespace

RectangleFactory::RectangleFactory(std::int32_t mode) : m_mode(mode) {}

void RectangleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRectangleInputs, table, count);
}

const FactoryPropertyTable* RectangleFactory::GetPropertyTable() const {
    return &kRectMembers;
}

RectCenterFactory::RectCenterFactory() : RectangleFactory(1) {}

void RectCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRectangleInputs, table, count);
}

const FactoryPropertyTable* RectCenterFactory::GetPropertyTable() const {
    return &kRectMembers;
}

void Rect3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRect3PtsInputs, table, count);
}

const FactoryPropertyTable* Rect3PtsFactory::GetPropertyTable() const {
    return &kRect3PtsMembers;
}
