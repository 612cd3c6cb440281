// The inset factory: faces inset and pushed in or out.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class InsetFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"inset")
    InsetFactory();
};
