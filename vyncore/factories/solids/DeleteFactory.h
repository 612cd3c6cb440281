// The delete factory: objects, control points, faces and trimming loops removed.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class DeleteFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"delete")
};
