// The mirror, align and orient transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class MirrorFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"mirror")
    MirrorFactory();
    bool IsMakeCopies() override;
    bool GetTransform(Matrix4d& matrix, Matrix4d& companion) override;
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;
    // The mirror plane through the base point containing its frame's Z and the direction to the end point
    // (projected onto the frame's plane); false when that direction is zero.
    bool ReadMirrorPlane(Point3d& origin, Point3d& normal, Point3d& projectedEnd);
};

class AlignFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"align")
    AlignFactory();
    bool IsMakeCopies() override { return false; }
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;
};

class OrientFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"orient")
    OrientFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

class OrientLineToLineFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"orientlinetoline")
    OrientLineToLineFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};
