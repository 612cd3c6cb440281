#include "factories/curves/PolygonFactories.h"

namespace {

constexpr InputDescriptor kPolygonInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Bool, u"Circumscribed"},
};

constexpr InputDescriptor kPolygonedgeInputs[] = {
    {FactoryInput_CoordinateFrame, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Bool, u"Flip"},
};

constexpr InputDescriptor kPolygonstarInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Point, u"Second radius"},
};

} // namespace

void PolygonFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonInputs, table, count);
}

void PolygonEdgeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonedgeInputs, table, count);
}

void PolygonStarFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonstarInputs, table, count);
}
