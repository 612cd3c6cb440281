// The one walk over the document's cached snap points that the snap markers and the hit-test map share:
// standalone curves, then B-reps that are in the document, not hidden and (unless snapping to locked
// objects) not locked, each object's end, mid and centre points in that order (a B-rep's through its
// edges). Visibility bytes kept by the map are matched to the markers by the index the walk hands out, so
// both must walk here.
#pragma once

#include <cstddef>
#include <functional>

#include "geometry/BasePoint3D.h"

class BRep;
class Curve;
class GeometryDatabase;
struct DrawingAidsSettings;

enum SnapPointKind : int {
    SnapPointKind_End = 0,
    SnapPointKind_Mid = 1,
    SnapPointKind_Centre = 2,
};

// index counts every cached point, whether its kind is enabled or not.
using SnapPointVisitor = std::function<void(std::size_t index, const Point3d& point, int kind, bool enabled)>;
void ForEachSnapPoint(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                      const SnapPointVisitor& visit);
// The same walk naming the curve (a standalone curve or an edge) and, for an edge, its B-rep.
using SnapPointOwnerVisitor = std::function<void(std::size_t index, const Point3d& point, int kind,
                                                 bool enabled, const Curve* curve, const BRep* brep)>;
void ForEachSnapPointOfObjects(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                               const SnapPointOwnerVisitor& visit);
