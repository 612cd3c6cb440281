// The bases of the transform factories: TransformFactoryBase for every factory that moves copies of its
// objects, MatrixTransformFactoryBase for those whose transform is one matrix worked out from the inputs.
#pragma once

#include "factory/GeometryFactoryBase.h"

class TransformFactoryBase : public GeometryFactoryBase {};

class MatrixTransformFactoryBase : public TransformFactoryBase {};
