// The arc and conic factories.
#pragma once

#include <cstdint>

#include "factories/curves/CircleFactories.h"
#include "factory/GeometryFactoryBase.h"

class ArcCenterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arccenter")
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Arc3PtFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arc3pt")
};

// Has the circle tangent's members.
class ArcTangentFactory final : public CircleTangentFactory {
    VYN_FACTORY_CLASS(u"arctangent")
};

class ArcContinueFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arccontinue")
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class ConicFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"conic")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
