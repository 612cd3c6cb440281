// The regular polygon factories: from the centre, from an edge, and stars.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class PolygonFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygon")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class PolygonEdgeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygonedge")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class PolygonStarFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polygonstar")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// The sides (input 2, at least 3), the frame of input 0 turned so that its x axis points at the radius
// point (input 1) projected onto its plane, and the distance of that projection from the centre. False
// when an input is missing or the radius is zero.
bool ReadPolygonFrame(int& sides, ParamPlane& frame, GeometryFactoryBase* factory, double& radius);
