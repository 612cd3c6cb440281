#include "factories/curves/ObjectFrameFactories.h"

namespace {

constexpr InputDescriptor kExplodemoveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Scale factor"},
    {FactoryInput_Point, u"Origin"},
};

constexpr InputDescriptor kObjectframescaleInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Frame"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Int, u"WhichGrip"},
    {FactoryInput_Point, u"DragBasePt"},
    {FactoryInput_Point, u"RefPt"},
    {FactoryInput_Int, u"Dim"},
    {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_Bool, u"From Corner"},
    {FactoryInput_Bool, u"Enable mirror copy"},
};

constexpr InputDescriptor kObjectframerotatewheelInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Frame"},
    {FactoryInput_Bool, u"Make copies"},
};

} // namespace

ExplodeMoveFactory::ExplodeMoveFactory() {
    historyComputedInProcess = true;
}

void ExplodeMoveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExplodemoveInputs, table, count);
}

ObjectFrameScaleFactory::ObjectFrameScaleFactory() {
    historyComputedInProcess = true;
}

void ObjectFrameScaleFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframescaleInputs, table, count);
}

ObjectFrameRotateFactory::ObjectFrameRotateFactory() {
    historyComputedInProcess = true;
}

void ObjectFrameRotateFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframescaleInputs, table, count);
}

ObjectFrameRotateWheelFactory::ObjectFrameRotateWheelFactory() {
    historyComputedInProcess = true;
}

void ObjectFrameRotateWheelFactory::GetInputDescriptions(const InputDescriptor** table,
                                                         std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframerotatewheelInputs, table, count);
}
