#include "factories/curves/RebuildCurveFactory.h"

namespace {

constexpr InputDescriptor kRebuildcurveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_String, u"Mode"},
    {FactoryInput_Double, u"Tolerance"},   {FactoryInput_Int, u"Point count"},
    {FactoryInput_Bool, u"Delete inputs"}, {FactoryInput_Bool, u"Keep corners"},
};

} // namespace

RebuildCurveFactory::RebuildCurveFactory() {
    selectCreatedAfterUpdate = true;
}

void RebuildCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRebuildcurveInputs, table, count);
}
