#include "factories/curves/TextFactory.h"

namespace {

constexpr InputDescriptor kTextInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base point"},
    {FactoryInput_String, u"Text"},
    {FactoryInput_String, u"Font"},
    {FactoryInput_Bool, u"Bold"},
    {FactoryInput_Bool, u"Italic"},
    {FactoryInput_String, u"Type"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Bool, u"PreviewMode"},
};

const FactoryPropertyEntry kTextMembersEntries[] = {
    {u"getFonts", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kTextMembers = MakePropertyTable(kTextMembersEntries);

} // namespace

TextFactory::TextFactory() {
    asyncAllowed = true;
}

void TextFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kTextInputs, table, count);
}

const FactoryPropertyTable* TextFactory::GetPropertyTable() const {
    return &kTextMembers;
}
