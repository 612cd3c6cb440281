// The rebuild-curve factory: curves refitted or rebuilt with a point count.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class RebuildCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rebuildcurve")
    RebuildCurveFactory();
};
