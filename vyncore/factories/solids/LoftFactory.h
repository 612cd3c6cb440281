// The loft factory: a surface through section curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class LoftFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"loft")
    LoftFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
