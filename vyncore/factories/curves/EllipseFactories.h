// The ellipse factories: from the centre, from a diameter, from corners.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class EllipseFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"ellipse")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // Full lengths of the two axes of the last calculation.
    double lastCalculatedWidth = 0;
    double lastCalculatedHeight = 0;
};

class EllipseDiameterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"ellipsediameter")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class EllipseCornerFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"ellipsecorner")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
