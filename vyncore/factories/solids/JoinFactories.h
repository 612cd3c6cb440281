// The join, separate, merge and shrink factories: topology edits of curves and B-reps that make no new
// geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

// Curves joined end to end into chains; open B-reps sewn together.
class JoinFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"join")
    JoinFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Curves split into their segments; B-reps into faces, or picked faces taken out of their B-rep.
class SeparateFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"separate")
    SeparateFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // Only the separated parts end up selected: what is left of a B-rep is deselected once the created
    // objects are selected (after the flash pause too).
    void SelectObjectsNow() override;

    // The pieces left of B-reps after picked faces were taken out (never emptied).
    std::vector<ComPtr<IVynGeomObject>> remainder;
};

// Surfaces of trimmed faces cut down to their trims.
class ShrinkTrimmedSrfFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"shrinktrimmedsrf")
    ShrinkTrimmedSrfFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Vertices between edges that continue each other removed, the edges made one.
class MergeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"merge")
    MergeFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
