// The translating and rotating transform factories.
#pragma once

#include <cstdint>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class MoveFactory : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"move")
    MoveFactory();
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

class DragFactory final : public MoveFactory {
    VYN_FACTORY_CLASS(u"drag")
    DragFactory();
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;
    // Set by the selection drag when the object frame moves with the objects.
    bool moveObjectFrame = false;
};

class CopyFactory final : public MoveFactory {
    VYN_FACTORY_CLASS(u"copy")
    CopyFactory();
};

class RotateFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"rotate")
    RotateFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
    // The angle from "Ref A" to "Ref B" about "Center", radians; false when it cannot be had.
    bool GetReferenceAngle(double& angle);
};

class RotateAxisFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"rotateaxis")
    RotateAxisFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
    // Origin at "Axis start", z along the axis, x towards "Ref A" when that lies off the axis.
    bool GetAxisFrame(ParamPlane& frame);
    bool GetReferenceAngle(double& angle);
};

// Puts the shown object frame back where the drag began and moves it by the translation; installed by
// the selection code that owns the object frame (nothing moves until it is).
using DragObjectFrameMover = void (*)(const Point3d& translation);
void SetDragObjectFrameMover(DragObjectFrameMover mover);

// The translation that puts the base point at the distance from the edge snapped by the offset point,
// measured in the cplane (moved to pass through the base point); false when no snapped object is a
// straight edge or line off the base point.
bool TranslationFromEdgeDistance(const Point3d& base, double distance, const PickedPoint& offset,
                                 ParamPlane cplane, Point3d& translation);
