// The fillet and chamfer factories, on B-rep edges and on curve corners.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

// What the fillet and the chamfer share: the edges or corners they round off or cut.
class FilletFactoryBase : public GeometryFactoryBase {};

class FilletFactory final : public FilletFactoryBase {
    VYN_FACTORY_CLASS(u"fillet")
    FilletFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class ChamferFactory final : public FilletFactoryBase {
    VYN_FACTORY_CLASS(u"chamfer")
    ChamferFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
