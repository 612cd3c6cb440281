// The scaling transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class ScaleFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale")
    ScaleFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Scale2DFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale2d")
    Scale2DFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Scale1DFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale1d")
    Scale1DFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class ScaleNonUniformFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scalenonuniform")
    ScaleNonUniformFactory();
};
