#include "factories/curves/MirrorFactories.h"

namespace {

constexpr InputDescriptor kMirrorInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"End pt"},
    {FactoryInput_Bool, u"Delete inputs"},
};

constexpr InputDescriptor kAlignInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Alignment pt"},
    {FactoryInput_String, u"Align mode"},
};

constexpr InputDescriptor kOrientInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Base frame"},
    {FactoryInput_CoordinateFrame, u"Target frame"},
    {FactoryInput_Bool, u"Make copies"},
};

const FactoryPropertyEntry kOrientMembersEntries[] = {
    {u"commitAndPrepOther", nullptr, &FactoryMethodWithoutResult},
    {u"getViewFrame", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kOrientMembers = MakePropertyTable(kOrientMembersEntries);

constexpr InputDescriptor kOrientlinetolineInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},     {FactoryInput_Point, u"Base start point"},
    {FactoryInput_Point, u"Base end point"},   {FactoryInput_Point, u"Target start point"},
    {FactoryInput_Point, u"Target end point"}, {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_String, u"Scaling"},         {FactoryInput_Point, u"Last used normal"},
};

const FactoryPropertyEntry kOrientltlMembersEntries[] = {
    {u"commitAndPrepOther", nullptr, &FactoryMethodWithoutResult},
};
const FactoryPropertyTable kOrientltlMembers = MakePropertyTable(kOrientltlMembersEntries);

} // namespace

MirrorFactory::MirrorFactory() {
    historyComputedInProcess = true;
    refreshOriginalsOnEveryUpdate = true;
}

void MirrorFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kMirrorInputs, table, count);
}

AlignFactory::AlignFactory() {
    historyComputedInProcess = true;
}

void AlignFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kAlignInputs, table, count);
}

OrientFactory::OrientFactory() {
    historyComputedInProcess = true;
}

void OrientFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kOrientInputs, table, count);
}

const FactoryPropertyTable* OrientFactory::GetPropertyTable() const {
    return &kOrientMembers;
}

OrientLineToLineFactory::OrientLineToLineFactory() {
    historyComputedInProcess = true;
}

void OrientLineToLineFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kOrientlinetolineInputs, table, count);
}

const FactoryPropertyTable* OrientLineToLineFactory::GetPropertyTable() const {
    return &kOrientltlMembers;
}
