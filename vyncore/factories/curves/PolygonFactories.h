// The regular polygon factories: from the centre, from an edge, and stars.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class PolygonFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygon")
};

class PolygonEdgeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygonedge")
};

class PolygonStarFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygonstar")
};
