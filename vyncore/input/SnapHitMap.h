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
};

// The tester in use (the default map until another is installed; null puts the default back).
SnapHitTester& GetSnapHitTester();
void SetSnapHitTester(SnapHitTester* tester);
// How many times the default map was rebuilt (for tests and the bench).
std::uint64_t GetSnapHitMapBuilds();
