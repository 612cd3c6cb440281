// The delete factory: objects, control points, faces and trimming loops removed. Every change to a B-rep or
// curve is made on a copy that replaces it, so deleting previews and undoes like any factory.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class Curve;
class IwBrep;
class IwLoop;

class DeleteFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"delete")
    DeleteFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// A copy of the curve without its selected control points (degree lowered to fit the points left); null
// when none or all are selected, or fewer than two would remain.
Curve* RemoveSelectedControlPoints(const Curve* curve);

// Deletes every edge of the kernel B-rep that no loop uses any more, and the vertices left without edges.
void MarkUsedTopology(IwBrep* brep);
// Takes the loop with its loop-uses out of its face and deletes it; with remark, then MarkUsedTopology.
void RemoveLoop(IwLoop* loop, bool remark);
