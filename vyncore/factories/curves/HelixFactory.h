// The helix factory.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class HelixFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"helix")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
