// The object-frame transform factories and the explode move.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class ExplodeMoveFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"explodemove")
    ExplodeMoveFactory();
};

class ObjectFrameScaleFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframescale")
    ObjectFrameScaleFactory();
};

class ObjectFrameRotateFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframerotate")
    ObjectFrameRotateFactory();
};

class ObjectFrameRotateWheelFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframerotatewheel")
    ObjectFrameRotateWheelFactory();
};
