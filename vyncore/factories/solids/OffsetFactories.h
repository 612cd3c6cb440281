// The offset and shell factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class OffsetFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"offset")
    OffsetFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class ShellFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"shell")
    ShellFactory();
};
