// The mirror, align and orient transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class MirrorFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"mirror")
    MirrorFactory();
};

class AlignFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"align")
    AlignFactory();
};

class OrientFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"orient")
    OrientFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class OrientLineToLineFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"orientlinetoline")
    OrientLineToLineFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
