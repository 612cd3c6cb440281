// The scaling transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class ScaleFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale")
    ScaleFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

class Scale2DFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale2d")
    Scale2DFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

class Scale1DFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scale1d")
    Scale1DFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

class ScaleNonUniformFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"scalenonuniform")
    ScaleNonUniformFactory();
    bool IsMakeCopies() override { return false; }
    bool CalculateTransform() override;
};

// The reference ratio |Ref B - centre| / |Ref A - centre| of inputs 3 and 4. Not computed (false, ratio
// untouched) when a point is missing or a reference distance is below 1e-12; computed but failed (false,
// ratio set) when the quotient is below 1e-12.
bool ReferenceScaleRatio(GeometryFactoryBase* factory, const Point3d& centre, double& ratio, bool& computed);
