#include "factories/solids/DeleteFactory.h"

void DeleteFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
