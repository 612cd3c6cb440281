// The box factories (one class in two modes, and three points) and the bounding box factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

// What the two bounding box factories share: the box of "Objects" in the construction plane's directions.
class BoundingBoxFactoryBase : public GeometryFactoryBase {
public:
    // The frame is the construction plane; the box is the union of the objects' tight boxes in that frame.
    // True when the box is valid.
    bool ReadObjectsBox(ParamPlane& frame, BoundingBox3d& box);
};

class BoxFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"box")
    explicit BoxFactory(std::uint8_t mode = 0);
    // 0 from a corner, 1 from the centre.
    std::uint8_t GetMode() const { return m_mode; }
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // The base rectangle in the factory's mode.
    bool ReadBoxRectangle(ParamPlane& frame, double& width, double& height);
    // The rectangle and the extrusion height; true when the height is not zero.
    bool ReadBoxHeight(ParamPlane& frame, double& width, double& height, double& extrusion);

private:
    const std::uint8_t m_mode;
};

class BoxCenterFactory final : public BoxFactory {
    VYN_FACTORY_CLASS(u"boxcenter")
    BoxCenterFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Box3PtsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"box3pts")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class BoundingBoxFactory final : public BoundingBoxFactoryBase {
    VYN_FACTORY_CLASS(u"boundingbox")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class BoundingBoxCenterFactory final : public BoundingBoxFactoryBase {
    VYN_FACTORY_CLASS(u"boundingboxcenter")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// The heights at which a box on the rectangle becomes a cube (a square base) or has a square side,
// offered to the picker as snap points at both sides of the base.
struct BoxSnapPoints {
    bool cube = false;
    std::vector<Point3d> points;
};
BoxSnapPoints ComputeBoxSnapPoints(const ParamPlane& frame, double width, double height);
