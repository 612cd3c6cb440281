// The sphere, cylinder and cone factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class SphereFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sphere")
};

class CylinderFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"cylinder")
};

class ConeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"cone")
};
