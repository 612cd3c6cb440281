// What object snapping asks of a viewport's hit testing: the objects near a cursor position (curve
// segments, edge segments, construction lines, point objects and faces) ordered by their squared pixel
// distance, and whether a point is hidden behind a face. The default map keeps, per viewport, the
// projected display polylines of the document's curves and edges in screen cells and the screen boxes of
// faces, rebuilt when the camera, the window size or the document changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/BasePoint3D.h"

class Viewport;
class GeomObjectBase;

// A point an object keeps for snapping: an End, Mid, Cen or Quad of a curve or edge segment, the Cen of a
// polygonal face's loop, a point object or a shown control point.
struct SnapPointEntry {
    Point3d point;
    std::int32_t kind = 0;              // an ObjectSnap_Type
    GeomObjectBase* object = nullptr;   // the segment, face or point object; null for a control point
    GeomObjectBase* topLevel = nullptr; // the document object it belongs to
    double parameter = 0;
    std::uint32_t index = 0; // in the map
};

struct SnapHit {
    GeomObjectBase* object = nullptr; // a curve segment, construction line, point object or face
    double squaredDistance = 0;       // pixels squared; 0 for a face whose screen box holds the cursor
};

class SnapHitTester {
public:
    virtual ~SnapHitTester() = default;
    // Brings the map of the viewport up to date.
    virtual void Ensure(Viewport* viewport) = 0;
    // Objects within the radius (pixels) of the cursor, nearest first; faces after the curves.
    virtual void QueryNear(Viewport* viewport, double x, double y, double radius,
                           std::vector<SnapHit>& out) = 0;
    // False when a face of the document lies between the eye and the point.
    virtual bool IsPointVisible(Viewport* viewport, const Point3d& point) = 0;
    // The kept snap points whose projection lies within the radius of the cursor, in document order.
    virtual void QuerySnapPoints(Viewport* viewport, double x, double y, double radius,
                                 std::vector<const SnapPointEntry*>& out) = 0;
    // The construction lines of the document.
    virtual void ConstructionLines(Viewport* viewport, std::vector<GeomObjectBase*>& out) = 0;
    // IsPointVisible for a kept point, remembered until the map is rebuilt.
    virtual bool IsSnapPointVisible(Viewport* viewport, const SnapPointEntry& entry) = 0;
};

// The tester in use (the default map until another is installed; null puts the default back).
SnapHitTester& GetSnapHitTester();
void SetSnapHitTester(SnapHitTester* tester);
// How many times the default map was rebuilt (for tests and the bench).
std::uint64_t GetSnapHitMapBuilds();
