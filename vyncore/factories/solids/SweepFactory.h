// The sweep factory: profiles along one or two rails.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class SweepFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sweep")
    SweepFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
