// The boolean factories: difference, union, intersection and merge of solids and surfaces.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class BooleanDifferenceFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleandifference")
    BooleanDifferenceFactory();
};

class BooleanUnionFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanunion")
    BooleanUnionFactory();
};

class BooleanIntersectionFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanintersection")
    BooleanIntersectionFactory();
};

class BooleanMergeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"booleanmerge")
    BooleanMergeFactory();
};
