// The direction, circular, curve and gem array factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class ArrayDirFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraydir")
    ArrayDirFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // The "offset, extent" count and step; false (with the values computed so far) when the rule fails.
    bool ReadExtentRule(std::int64_t& count, Point3d& step);
};

class ArrayCircularFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraycircular")
    ArrayCircularFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class ArrayCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraycurve")
    ArrayCurveFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class ArrayGemFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraygem")
    ArrayGemFactory();
};
