#include "factories/solids/ArrayGridFactory.h"

namespace {

constexpr InputDescriptor kArraygridInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
    {FactoryInput_Int, u"NumCopies X"},
    {FactoryInput_Int, u"NumCopies Y"},
    {FactoryInput_Int, u"NumCopies Z"},
    {FactoryInput_ObjectList, u"Objects"},
};

} // namespace

ArrayGridFactory::ArrayGridFactory() {
    noHistory = true;
}

void ArrayGridFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraygridInputs, table, count);
}
