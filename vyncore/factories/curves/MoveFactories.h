// The translating and rotating transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class MoveFactory : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"move")
    MoveFactory();
};

class DragFactory final : public MoveFactory {
    VYN_FACTORY_CLASS(u"drag")
    DragFactory();
};

class CopyFactory final : public MoveFactory {
    VYN_FACTORY_CLASS(u"copy")
    CopyFactory();
};

class RotateFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"rotate")
    RotateFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class RotateAxisFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"rotateaxis")
    RotateAxisFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};
