/*
 * Supplies ProbeFactory with a table of nine inputs, each of a different kind. The table has
 * static storage, so a pointer to it stays valid for the whole run.
 */
#include "FactoryTestSupport.h"

namespace {

constexpr InputDescriptor kProbeInputs[] = {
    {FactoryInput_Point, u"Pt"},     {FactoryInput_CoordinateFrame, u"Frame"},
    {FactoryInput_Bool, u"Flag"},    {FactoryInput_Double, u"Size"},
    {FactoryInput_Int, u"Count"},    {FactoryInput_String, u"Text"},
    {FactoryInput_Object, u"Thing"}, {FactoryInput_ObjectList, u"Things"},
    {FactoryInput_List, u"Values"},
};

} // namespace

void ProbeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kProbeInputs, table, count);
}
