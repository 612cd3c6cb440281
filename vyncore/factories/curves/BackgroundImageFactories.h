// The background-image factories: placing an image and aligning it; their work is done by the
// background-image code.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class BackgroundImageFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"backgroundimage")
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class AlignBackgroundImageFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"alignbackgroundimage")
    const FactoryPropertyTable* GetPropertyTable() const override;
};
