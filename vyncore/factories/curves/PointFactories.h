// The point factory, which places a point object, and the label factory, which places a point object
// carrying a text.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class PointFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"point")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class LabelFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"label")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
