// The network factory: a surface through two crossing sets of curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class NetworkFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"network")
    NetworkFactory();
};
