#include "factories/curves/EllipseFactories.h"

namespace {

constexpr InputDescriptor kEllipseInputs[] = {
    {FactoryInput_Point, u"Center pt"},      {FactoryInput_Point, u"First axis pt"},
    {FactoryInput_Point, u"Second axis pt"}, {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

constexpr InputDescriptor kEllipsediameterInputs[] = {
    {FactoryInput_Point, u"First axis start"},
    {FactoryInput_Point, u"First axis end"},
    {FactoryInput_Point, u"Second axis pt"},
};

constexpr InputDescriptor kEllipsecornerInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base corner"},
    {FactoryInput_Point, u"Other corner"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

HRESULT GetLastCalculatedWidth(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Double(static_cast<EllipseFactory*>(factory)->lastCalculatedWidth);
    return S_OK;
}

HRESULT GetLastCalculatedHeight(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Double(static_cast<EllipseFactory*>(factory)->lastCalculatedHeight);
    return S_OK;
}

const FactoryPropertyEntry kEllipseMembersEntries[] = {
    {u"lastCalculatedWidth", &GetLastCalculatedWidth, nullptr},
    {u"lastCalculatedHeight", &GetLastCalculatedHeight, nullptr},
};
const FactoryPropertyTable kEllipseMembers = MakePropertyTable(kEllipseMembersEntries);

} // namespace

void EllipseFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipseInputs, table, count);
}

void EllipseDiameterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipsediameterInputs, table, count);
}

void EllipseCornerFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipsecornerInputs, table, count);
}

const FactoryPropertyTable* EllipseFactory::GetPropertyTable() const {
    return &kEllipseMembers;
}
