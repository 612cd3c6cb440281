#include "factories/curves/ArrayFactories.h"

namespace {

constexpr InputDescriptor kArraydirInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Int, u"Num items"},  {FactoryInput_Point, u"BasePt"},
    {FactoryInput_Point, u"OffsetPt"},     {FactoryInput_Point, u"ExtentPt"}, {FactoryInput_String, u"Mode"},
};

const FactoryPropertyEntry kNumItemsMembersEntries[] = {
    {u"numItems", &FactoryGetterWithoutValue, nullptr},
};
const FactoryPropertyTable kNumItemsMembers = MakePropertyTable(kNumItemsMembersEntries);

constexpr InputDescriptor kArraycircularInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_CoordinateFrame, u"Center pt"},
    {FactoryInput_Int, u"Num items"},        {FactoryInput_Double, u"Angle"},
    {FactoryInput_Double, u"Vertical step"}, {FactoryInput_Double, u"Radial step"},
    {FactoryInput_String, u"Angle mode"},
};

const FactoryPropertyEntry kArraycircularMembersEntries[] = {
    {u"getAngleToggleValue", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kArraycircularMembers = MakePropertyTable(kArraycircularMembersEntries);

constexpr InputDescriptor kArraycurveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Object, u"Path"},
    {FactoryInput_String, u"Mode"},        {FactoryInput_Int, u"Num items"},
    {FactoryInput_Double, u"Distance"},    {FactoryInput_String, u"Rotation mode"},
    {FactoryInput_List, u"Orientation"},   {FactoryInput_Object, u"Alignment surface"},
};

const FactoryPropertyEntry kArraycurveMembersEntries[] = {
    {u"distance", &FactoryGetterWithoutValue, nullptr},
    {u"numItems", &FactoryGetterWithoutValue, nullptr},
    {u"hitTestResult", &FactoryGetterWithoutValue, nullptr},
    {u"snapFunc", nullptr, &FactoryMethodWithoutResult},
    {u"dragBaseFunc", nullptr, &FactoryMethodWithoutResult},
    {u"dragOffsetFunc", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kArraycurveMembers = MakePropertyTable(kArraycurveMembersEntries);

constexpr InputDescriptor kArraygemInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_ObjectList, u"Path curves and surface"},
    {FactoryInput_Double, u"Spacing"},
};

} // namespace

ArrayDirFactory::ArrayDirFactory() {
    noHistory = true;
}

void ArrayDirFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraydirInputs, table, count);
}

const FactoryPropertyTable* ArrayDirFactory::GetPropertyTable() const {
    return &kNumItemsMembers;
}

ArrayCircularFactory::ArrayCircularFactory() {
    noHistory = true;
}

void ArrayCircularFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraycircularInputs, table, count);
}

const FactoryPropertyTable* ArrayCircularFactory::GetPropertyTable() const {
    return &kArraycircularMembers;
}

ArrayCurveFactory::ArrayCurveFactory() {
    noHistory = true;
}

void ArrayCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraycurveInputs, table, count);
}

const FactoryPropertyTable* ArrayCurveFactory::GetPropertyTable() const {
    return &kArraycurveMembers;
}

ArrayGemFactory::ArrayGemFactory() {
    asyncAllowed = true;
    noHistory = true;
}

void ArrayGemFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraygemInputs, table, count);
}
