// The boolean factories: difference, union, intersection and merge of solids and surfaces.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class IwBrep;

class BooleanDifferenceFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleandifference")
    BooleanDifferenceFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class BooleanUnionFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanunion")
    BooleanUnionFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class BooleanIntersectionFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanintersection")
    BooleanIntersectionFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class BooleanMergeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanmerge")
    BooleanMergeFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// The pieces of a result body (taken) as new B-rep objects that take their properties from the sources
// whose faces they hold; appended to created.
void AddBooleanResult(IwBrep* body, const MergeSourceIds& sources, GeomObjectVector& created);
