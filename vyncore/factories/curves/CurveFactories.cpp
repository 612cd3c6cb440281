#include "factories/curves/CurveFactories.h"

void CurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void InterpCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void SketchCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}
