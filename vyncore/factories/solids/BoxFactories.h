// The box factories (one class in two modes, and three points) and the bounding box factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

// What the two bounding box factories share.
class BoundingBoxFactoryBase : public GeometryFactoryBase {};

class BoxFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"box")
    explicit BoxFactory(std::uint8_t mode = 0);
    // 0 from a corner, 1 from the centre.
    std::uint8_t GetMode() const { return m_mode; }
    const FactoryPropertyTable* GetPropertyTable() const override;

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
};

class BoundingBoxFactory final : public BoundingBoxFactoryBase {
    VYN_FACTORY_CLASS(u"boundingbox")
};

class BoundingBoxCenterFactory final : public BoundingBoxFactoryBase {
    VYN_FACTORY_CLASS(u"boundingboxcenter")
};
