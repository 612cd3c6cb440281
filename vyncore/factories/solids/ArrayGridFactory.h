// The grid array factory: copies in a grid whose cell is drawn like a box.
#pragma once

#include <cstdint>

#include "factories/solids/BoxFactories.h"
#include "factory/GeometryFactoryBase.h"

class ArrayGridFactory final : public BoxFactory {
    VYN_FACTORY_CLASS(u"arraygrid")
    ArrayGridFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
