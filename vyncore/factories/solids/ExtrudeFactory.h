// The extrude factory: profiles moved along a distance, a direction or a path. Closed planar loop groups
// give capped solids, open chains open surfaces, faces solids or open tubes.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "kernel/geom/IwTArray.h"

class BRep;
class BoundingBox3d;
class Curve;
class Face;
class IwBSplineCurve;
class IwCurve;

class ExtrudeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"extrude")
    ExtrudeFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The base point and direction; explicit when "Dir A" and "Dir B" give it.
    bool GetExtrusionFrame(Point3d& base, Point3d& direction, bool& explicitFrame);
    // Turned to agree with the directions used so far (within 1°), else towards the nearest world axis and
    // remembered.
    Point3d OrientDirection(const Point3d& direction);

private:
    std::vector<Point3d> m_directions;
};

// The curves (kernel copies stay the caller's) swept straight: null when |distance| < 1e-12 or the kernel
// fails. With both sides the sweep starts at -distance and runs twice as far.
BRep* ExtrudeCurvesLinear(const IwTArray<IwCurve*>& curves, const Point3d& direction, double distance,
                          bool cap, bool bothSides, bool skipMeshing);
// A surface certainly passing through the box: the curve swept along the direction over the box's span
// (measured from the plane through the point), 1.2 times as long, centred on it. Null when the span is
// below 1e-12 or the sweep fails. skipMeshing is passed to the new object.
BRep* ExtrudeCurveAcrossBox(const Curve* curve, const BoundingBox3d& box, const Point3d& point,
                            const Point3d& direction, bool cap, bool skipMeshing);
BRep* ExtrudeFaceLinear(Face* face, const Point3d& direction, double distance, bool cap, bool bothSides);
// Along a path curve (copied by the caller, taken here); capped through the planar hole capper.
CComClassPtr<GeomObjectBase> ExtrudeCurvesAlongPath(const IwTArray<IwCurve*>& curves, IwBSplineCurve* path,
                                                    bool cap);
BRep* ExtrudeFaceAlongPath(Face* face, IwBSplineCurve* path, bool cap);
