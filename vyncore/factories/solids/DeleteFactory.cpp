#include "factories/solids/DeleteFactory.h"

namespace {} // namespace

void DeleteFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
