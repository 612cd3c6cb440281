// Shared step of the analytic surfaces: a frame moved by a similarity.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwTransform.h"

// The frame carried by the similarity; scale gets its factor, reflected tells whether it reverses
// orientation (the new frame's z axis is then opposite to the mapped z axis). False for other transforms.
bool TransformFrame(const IwTransform& transform, IwAxis2Placement& frame, double& scale, bool& reflected);
