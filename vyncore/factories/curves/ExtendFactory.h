// The extend factory: curves lengthened to the nearest of the boundary objects, or two open curves
// towards each other until they meet. A free curve is replaced by its extended form; an edge of a B-rep
// stays and its extended copy is added.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class ExtendFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"extend")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
