// The revolve factories: profiles turned about an axis, and a profile turned along a rail.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class RevolveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"revolve")
    RevolveFactory();
};

class RailRevolveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"railrevolve")
    RailRevolveFactory();
};
