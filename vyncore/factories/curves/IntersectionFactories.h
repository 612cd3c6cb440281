// The intersection, projection and silhouette factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class IntersectFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"intersect")
    IntersectFactory();
};

class ProjectFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"project")
    ProjectFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class SilhouetteFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"silhouette")
    SilhouetteFactory();
};
