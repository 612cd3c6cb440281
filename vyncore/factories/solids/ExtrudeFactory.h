// The extrude factory: profiles moved along a distance, a direction or a path.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class ExtrudeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"extrude")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
