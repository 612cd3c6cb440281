#include "factories/curves/ArcFactories.h"

namespace {

constexpr InputDescriptor kArccenterInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Start"},
    {FactoryInput_Point, u"End"},
    {FactoryInput_Double, u"Angle"},
    {FactoryInput_Bool, u"Elliptical"},
};

const FactoryPropertyEntry kAngleMembersEntries[] = {
    {u"angle", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kAngleMembers = MakePropertyTable(kAngleMembersEntries);

constexpr InputDescriptor kArc3PtInputs[] = {
    {FactoryInput_Point, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},
    {FactoryInput_String, u"Style"},
};

constexpr InputDescriptor kArctangentInputs[] = {
    {FactoryInput_Bool, u"Is radius"}, {FactoryInput_Point, u"Pt A"},    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},     {FactoryInput_Double, u"Radius"}, {FactoryInput_Point, u"Side pt"},
};

constexpr InputDescriptor kArccontinueInputs[] = {
    {FactoryInput_Point, u"Start pt"},
    {FactoryInput_Point, u"End pt"},
    {FactoryInput_Double, u"Angle"},
};

constexpr InputDescriptor kConicInputs[] = {
    {FactoryInput_Point, u"Start pt"},   {FactoryInput_Point, u"End pt"}, {FactoryInput_Point, u"Apex pt"},
    {FactoryInput_Point, u"Through pt"}, {FactoryInput_Double, u"Rho"},
};

const FactoryPropertyEntry kConicMembersEntries[] = {
    {u"rho", &FactoryGetterWithoutValue, nullptr},
    {u"setTanTanSnapPt", nullptr, &FactoryMethodWithoutResult},
    {u"setPlane", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kConicMembers = MakePropertyTable(kConicMembersEntries);

} // namespace

void ArcCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArccenterInputs, table, count);
}

const FactoryPropertyTable* ArcCenterFactory::GetPropertyTable() const {
    return &kAngleMembers;
}

void Arc3PtFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArc3PtInputs, table, count);
}

void ArcTangentFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArctangentInputs, table, count);
}

void ArcContinueFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArccontinueInputs, table, count);
}

const FactoryPropertyTable* ArcContinueFactory::GetPropertyTable() const {
    return &kAngleMembers;
}

void ConicFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kConicInputs, table, count);
}

const FactoryPropertyTable* ConicFactory::GetPropertyTable() const {
    return &kConicMembers;
}
