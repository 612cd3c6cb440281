// The add-point factory: a control point or knot added to a curve where the user picks.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class AddPointFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"addpoint")
    AddPointFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
