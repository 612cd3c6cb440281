// The direction and circular array factories (the curve and gem arrays have their own pair).
#pragma once

#include <cstdint>

#include "factories/curves/CurveArrayFactories.h"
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
