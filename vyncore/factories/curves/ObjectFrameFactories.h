// The object-frame transform factories and the explode move. The object frame starts the first three
// with its rectangle ("Frame", "Width", "Height"), the grip dragged and the drag points: a corner grip
// scales (in one direction, in the frame's plane or uniformly, mirrored when pulled across the centre,
// or as a mirror copy on the grip's reflection across the far side), the rotate handle rotates about the
// frame's centre, the rotate wheel applies a ready frame. The explode move spreads objects, or the faces
// of one solid, away from a centre.
#pragma once

#include <cstdint>
#include <vector>

#include "factories/curves/TransformFactoryBase.h"
#include "factory/GeometryFactoryBase.h"

class ExplodeMoveFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"explodemove")
    ExplodeMoveFactory();
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;

    // B-reps made from the faces of a single input solid, made once and kept for later passes.
    std::vector<CComClassPtr<GeomObjectBase>> explodedFaces;
};

class ObjectFrameScaleFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframescale")
    ObjectFrameScaleFactory();
    bool IsMakeCopies() override;
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;

    bool axisLineShown = false;
    bool axisSnapEngaged = false;
    bool axisSnapGivenUp = false;
    bool mirrorCopyActive = false;
    bool mirrorCopyShown = false;

private:
    // Dim from the drag in the viewport (Shift, the axis snap), written back to "Dim"; axisY tells which
    // axis a one-sided scale follows. False when the reference point was not picked in a viewport.
    bool DimFromViewport(const ParamPlane& frame, double width, double height, const Point3d& base,
                         std::int32_t& dim, bool& axisY);
};

class ObjectFrameRotateFactory final : public TransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframerotate")
    ObjectFrameRotateFactory();
    bool IsMakeCopies() override;
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;

    double lastAngle = 0; // radians
};

class ObjectFrameRotateWheelFactory final : public MatrixTransformFactoryBase {
    VYN_FACTORY_CLASS(u"objectframerotatewheel")
    ObjectFrameRotateWheelFactory();
    bool IsMakeCopies() override;
    bool CalculateTransform() override;
};

// The object frame geometry of a mirror copy (frame coordinates u, v of the targets): the grip reflected
// across the far side along X and along Y, each enabled unless its side is degenerate.
struct MirrorCopyTargets {
    Point3d x, y;
    bool xEnabled = false, yEnabled = false;
};
MirrorCopyTargets GetMirrorCopyTargets(const ParamPlane& frame, double width, double height, int grip);
// The plane of an X (else Y) mirror copy: a point on it and its normal.
void GetMirrorCopyPlane(const ParamPlane& frame, double width, double height, int grip, bool alongY,
                        Point3d& point, Point3d& normal);

// What turns the object frame shown in the viewports by a matrix, installed by the object frame; the
// rotate factory calls it after each pass that moves the originals (not for copies, not in the worker).
using ObjectFrameRotator = void (*)(const Matrix4d& matrix);
void SetObjectFrameRotator(ObjectFrameRotator rotator);
