#include "factories/curves/CircleFactories.h"

namespace {

constexpr InputDescriptor kCircleInputs[] = {
    {FactoryInput_Bool, u"Is radius"},  {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius pt"}, {FactoryInput_Double, u"Radius"},
    {FactoryInput_Bool, u"Vertical"},
};

constexpr InputDescriptor kCirclediameterInputs[] = {
    {FactoryInput_CoordinateFrame, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Bool, u"Vertical"},
};

constexpr InputDescriptor kCircle3PtInputs[] = {
    {FactoryInput_Point, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},
};

constexpr InputDescriptor kCircletangentInputs[] = {
    {FactoryInput_Bool, u"Is radius"}, {FactoryInput_Point, u"Pt A"},    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Radius"},
};

const FactoryPropertyEntry kTangentMembersEntries[] = {
    {u"frame", &FactoryGetterWithoutValue, nullptr},
    {u"lastRadius", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kTangentMembers = MakePropertyTable(kTangentMembersEntries);

} // namespace

void CircleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircleInputs, table, count);
}

void CircleDiameterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCirclediameterInputs, table, count);
}

void Circle3PtFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircle3PtInputs, table, count);
}

void CircleTangentFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kCircletangentInputs, table, count);
}

const FactoryPropertyTable* CircleTangentFactory::GetPropertyTable() const {
    return &kTangentMembers;
}
