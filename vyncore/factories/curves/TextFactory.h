// The text factory: font outlines as curves, surfaces or solids.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class TextFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"text")
    TextFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
