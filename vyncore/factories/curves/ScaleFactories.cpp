#include "factories/curves/ScaleFactories.h"

namespace {

constexpr InputDescriptor kScaleInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},  {FactoryInput_Point, u"Origin"},
    {FactoryInput_Double, u"Scale factor"}, {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},         {FactoryInput_Bool, u"Make copies"},
};

const FactoryPropertyEntry kScaleMembersEntries[] = {
    {u"scale", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kScaleMembers = MakePropertyTable(kScaleMembersEntries);

constexpr InputDescriptor kScale2DInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},  {FactoryInput_CoordinateFrame, u"Origin"},
    {FactoryInput_Double, u"Scale factor"}, {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},         {FactoryInput_Bool, u"Make copies"},
};

constexpr InputDescriptor kScalenonuniformInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_CoordinateFrame, u"OriginFrame"},
    {FactoryInput_Double, u"XScale"},      {FactoryInput_Double, u"YScale"},
    {FactoryInput_Double, u"ZScale"},
};

} // namespace

ScaleFactory::ScaleFactory() {
    historyComputedInProcess = true;
}

void ScaleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScaleInputs, table, count);
}

const FactoryPropertyTable* ScaleFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

Scale2DFactory::Scale2DFactory() {
    historyComputedInProcess = true;
}

void Scale2DFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScale2DInputs, table, count);
}

const FactoryPropertyTable* Scale2DFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

Scale1DFactory::Scale1DFactory() {
    historyComputedInProcess = true;
}

void Scale1DFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScaleInputs, table, count);
}

const FactoryPropertyTable* Scale1DFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

ScaleNonUniformFactory::ScaleNonUniformFactory() {
    historyComputedInProcess = true;
}

void ScaleNonUniformFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScalenonuniformInputs, table, count);
}
