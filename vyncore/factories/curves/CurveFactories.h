// The factories that make one curve from picked points: control points, points to pass through, a freehand
// stroke. Their scripts append the inputs.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class CurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"curve")
};

class InterpCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"interpcurve")
};

class SketchCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sketchcurve")
};
