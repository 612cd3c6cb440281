// The join, separate, merge and shrink factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class JoinFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"join")
    JoinFactory();
};

class SeparateFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"separate")
    SeparateFactory();
};

class ShrinkTrimmedSrfFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"shrinktrimmedsrf")
    ShrinkTrimmedSrfFactory();
};

class MergeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"merge")
    MergeFactory();
};
