#include "factories/solids/JoinFactories.h"

JoinFactory::JoinFactory() {
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
    asyncAllowed = true;
    noHistory = true;
}

void JoinFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

SeparateFactory::SeparateFactory() {
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
    noHistory = true;
}

void SeparateFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

ShrinkTrimmedSrfFactory::ShrinkTrimmedSrfFactory() {
    noHistory = true;
}

void ShrinkTrimmedSrfFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

MergeFactory::MergeFactory() {
    noHistory = true;
}

void MergeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
