// The blend factory: a surface between two edges or curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class BlendFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"blend")
    BlendFactory();
};
