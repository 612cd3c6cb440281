// The rectangle factories: corner to corner, centre to corner (one class in two modes), and three points.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class RectangleFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rectangle")
    explicit RectangleFactory(std::int32_t mode = 0);
    // 0 corner to corner, 1 centre to corner.
    std::int32_t GetMode() const { return m_mode; }
    const FactoryPropertyTable* GetPropertyTable() const override;

private:
    const std::int32_t m_mode;
};

class RectCenterFactory final : public RectangleFactory {
    VYN_FACTORY_CLASS(u"rectcenter")
    RectCenterFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Rect3PtsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rect3pts")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
