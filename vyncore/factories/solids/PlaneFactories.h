// The plane factories (rectangular planar surfaces) and the planar surface from curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class PlaneFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"plane")
};

class PlaneCenterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"planecenter")
};

class Plane3PtsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"plane3pts")
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class PlanarSrfFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"planarsrf")
};
