// The circle factories: centre and radius, diameter, three points, tangent to curves.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

// The circle of inputs 0 to 3 ("Is radius", "Center", "Radius pt", "Radius"): "Radius" (a diameter unless
// "Is radius"), else the distance to the radius point; a radius point off the frame's plane turns the frame
// so that its x axis points at it. False without a frame or with a radius below 1e-12.
bool CircleFrameFromInputs(GeometryFactoryBase* factory, ParamPlane& frame, double& radius);

class CircleFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circle")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class CircleDiameterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circlediameter")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class Circle3PtFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circle3pt")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class CircleTangentFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"circletangent")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The curve parameters of the last solve through a point: the start of the next one.
    std::vector<double> cachedParameters;
    // The radius of the last successful solve; 0 after a failed one.
    double lastRadius = 0;

protected:
    // Shows each tangent point as a point labelled "Tan".
    void AddTangentPoints(const std::vector<Point3d>& points);
};
