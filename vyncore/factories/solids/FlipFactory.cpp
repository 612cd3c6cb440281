#include "factories/solids/FlipFactory.h"

FlipFactory::FlipFactory() {
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
}

void FlipFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
