// The trim factory: objects cut into fragments the user picks to keep or remove.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class TrimFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"trim")
    const FactoryPropertyTable* GetPropertyTable() const override;
    // Runs only once the user has finished picking fragments.
    HRESULT update() override;

    bool fragmentsPicked = false;
};
