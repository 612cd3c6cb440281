// The one walk over the document's snap points that the snap markers and the hit-test map share:
// standalone curves, then B-reps that are in the document, not hidden and (unless snapping to locked
// objects) not locked. Each curve or edge gives its end, mid and centre points in that order, then (when a
// construction plane is given) the quadrant points of its segments for that plane; a B-rep gives those of
// its edges, then the centres of its faces. Visibility bytes kept by the map are matched to the markers by
// the index the walk hands out, so both must walk here, with the same plane.
#pragma once

#include <cstddef>
#include <functional>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

class BRep;
class Curve;
class GeometryDatabase;
struct DrawingAidsSettings;

enum SnapPointKind : int {
    SnapPointKind_End = 0,
    SnapPointKind_Mid = 1,
    SnapPointKind_Centre = 2,
    SnapPointKind_Quad = 3,
};

// index counts every point, whether its kind is enabled or not. A face's centre comes with no curve.
using SnapPointVisitor = std::function<void(std::size_t index, const Point3d& point, int kind, bool enabled)>;
void ForEachSnapPoint(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                      const SnapPointVisitor& visit, const ParamPlane* cplane = nullptr);
// The same walk naming the curve (a standalone curve or an edge; null for a face's centre) and, for an
// edge or a face, its B-rep.
using SnapPointOwnerVisitor = std::function<void(std::size_t index, const Point3d& point, int kind,
                                                 bool enabled, const Curve* curve, const BRep* brep)>;
void ForEachSnapPointOfObjects(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                               const SnapPointOwnerVisitor& visit, const ParamPlane* cplane = nullptr);
