// The extend factory: curves lengthened to boundaries.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class ExtendFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"extend")
};
