#include "factories/solids/BoxFactories.h"

#include "factories/curves/RectangleFactories.h"

namespace {

constexpr InputDescriptor kBoxInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
};

const FactoryPropertyEntry kBoxMembersEntries[] = {
    {u"setupBoxSnaps", nullptr, &FactoryMethodWithoutResult},
    {u"extrusionBasePt", &FactoryGetterWithoutValue, nullptr},
    {u"rectFrame", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kBoxMembers = MakePropertyTable(kBoxMembersEntries);

constexpr InputDescriptor kBox3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},         {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Point, u"Pt C"},         {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},      {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Point, u"Extrusion pt"},
};

const FactoryPropertyEntry kBox3PtsMembersEntries[] = {
    {u"rectFrame", &FactoryGetterWithoutValue, nullptr},
    {u"rectWidth", &FactoryGetterWithoutValue, nullptr},
    {u"rectHeight", &FactoryGetterWithoutValue, nullptr},
    {u"customSnap", nullptr, &ThreePointRectangleSquareSnap},
    {u"setupBoxSnaps", nullptr, &FactoryMethodWithoutResult},
    {u"extrusionBasePt", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kBox3PtsMembers = MakePropertyTable(kBox3PtsMembersEntries);

} // namespace

BoxFactory::BoxFactory(std::uint8_t mode) : m_mode(mode) {}

void BoxFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBoxInputs, table, count);
}

const FactoryPropertyTable* BoxFactory::GetPropertyTable() const {
    return &kBoxMembers;
}

BoxCenterFactory::BoxCenterFactory() : BoxFactory(1) {}

void BoxCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBoxInputs, table, count);
}

const FactoryPropertyTable* BoxCenterFactory::GetPropertyTable() const {
    return &kBoxMembers;
}

void Box3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBox3PtsInputs, table, count);
}

const FactoryPropertyTable* Box3PtsFactory::GetPropertyTable() const {
    return &kBox3PtsMembers;
}

void BoundingBoxFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void BoundingBoxCenterFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}
