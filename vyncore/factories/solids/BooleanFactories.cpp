#include "factories/solids/BooleanFactories.h"

namespace {

constexpr InputDescriptor kBooleandifferenceInputs[] = {
    {FactoryInput_ObjectList, u"Base objects"},
    {FactoryInput_ObjectList, u"Cutting objects"},
    {FactoryInput_Bool, u"Keep cutting objects"},
};

constexpr InputDescriptor kBooleanintersectionInputs[] = {
    {FactoryInput_ObjectList, u"Base objects"},
    {FactoryInput_ObjectList, u"Intersectors"},
};

} // namespace

BooleanDifferenceFactory::BooleanDifferenceFactory() {
    asyncAllowed = true;
}

void BooleanDifferenceFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kBooleandifferenceInputs, table, count);
}

BooleanUnionFactory::BooleanUnionFactory() {
    asyncAllowed = true;
}

void BooleanUnionFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

BooleanIntersectionFactory::BooleanIntersectionFactory() {
    asyncAllowed = true;
}

void BooleanIntersectionFactory::GetInputDescriptions(const InputDescriptor** table,
                                                      std::uint32_t* count) const {
    ReturnInputDescriptors(kBooleanintersectionInputs, table, count);
}

BooleanMergeFactory::BooleanMergeFactory() {
    asyncAllowed = true;
}

void BooleanMergeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
