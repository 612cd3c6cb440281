// The circle factories: centre and radius, diameter, three points, tangent to curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class CircleFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circle")
};

class CircleDiameterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circlediameter")
};

class Circle3PtFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circle3pt")
};

class CircleTangentFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circletangent")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
