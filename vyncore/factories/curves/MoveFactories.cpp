#include "factories/curves/MoveFactories.h"

namespace {

constexpr InputDescriptor kMoveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},        {FactoryInput_Point, u"Base pt"},
    {FactoryInput_Point, u"Offset pt"},           {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_Double, u"Distance from edge"}, {FactoryInput_CoordinateFrame, u"From edge cplane"},
};

constexpr InputDescriptor kRotateInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Double, u"Angle"},       {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},        {FactoryInput_Bool, u"Make copies"},
};

const FactoryPropertyEntry kAngleMembersEntries[] = {
    {u"angle", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kAngleMembers = MakePropertyTable(kAngleMembersEntries);

constexpr InputDescriptor kRotateaxisInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"},     {FactoryInput_Double, u"Angle"},
    {FactoryInput_Point, u"Ref A"},        {FactoryInput_Point, u"Ref B"},
    {FactoryInput_Bool, u"Make copies"},
};

const FactoryPropertyEntry kRotateaxisMembersEntries[] = {
    {u"plane", &FactoryGetterWithoutValue, nullptr},
    {u"angle", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kRotateaxisMembers = MakePropertyTable(kRotateaxisMembersEntries);

} // namespace

MoveFactory::MoveFactory() {
    historyComputedInProcess = true;
}

void MoveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

DragFactory::DragFactory() {
    historyComputedInProcess = true;
}

void DragFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

CopyFactory::CopyFactory() {
    historyComputedInProcess = true;
}

void CopyFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMoveInputs, table, count);
}

RotateFactory::RotateFactory() {
    historyComputedInProcess = true;
}

void RotateFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRotateInputs, table, count);
}

const FactoryPropertyTable* RotateFactory::GetPropertyTable() const {
    return &kAngleMembers;
}

RotateAxisFactory::RotateAxisFactory() {
    historyComputedInProcess = true;
}

void RotateAxisFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRotateaxisInputs, table, count);
}

const FactoryPropertyTable* RotateAxisFactory::GetPropertyTable() const {
    return &kRotateaxisMembers;
}
