// The sphere, cylinder and cone factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class SphereFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sphere")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class CylinderFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"cylinder")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class ConeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"cone")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// The base circle (inputs 0 to 3), then the axis towards "End pt" (input 4) with the length of "Height"
// (input 5) or, when that is zero, of the distance to the end point. The frame's z axis is the axis; a
// negative height turns the frame over and makes the height positive. False when the circle does not
// read, the end point is missing or on the base point, or the height is zero.
bool ReadAxisInputs(GeometryFactoryBase* factory, ParamPlane& frame, double& radius, double& height);
