// The flip factory: curve directions and surface normals reversed.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class FlipFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"flip")
    FlipFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
