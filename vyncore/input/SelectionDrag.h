// Dragging the selected objects: a drag that starts on an object moves every selected object (with Ctrl
// held, a copy of it) through the "drag" factory, with a point picker restricted to the plane through the
// start point.
#pragma once

#include <cstdint>
#include <vector>

#include "com/Unknown.h"

#include "geometry/ObjectSnapInfo.h"
#include "input/ClickSelection.h"

class GeomObjectBase;
class GeometryFactoryBase;
class PointPickerObject;
class Viewport;

// The point picker of a drag: its point goes to the factory's input, it finishes when the button comes
// up, and it works on the plane through the start point, which is its base point.
ComPtr<PointPickerObject> MakeDragPicker(GeometryFactoryBase* factory, std::uint32_t input,
                                         const Point3d& start, const std::vector<ObjectSnapInfo>* snaps);

// With object snaps on (and End, Mid, Quad or Cen among them): the snap location of the pressed object
// nearest the cursor within 1.5 snap radii (of points that coincide on screen, the one nearest the eye),
// its first kind and every snap record there, in kind order. Free curves offer their end, mid and
// quadrant points; a B-rep (or the B-rep of a pressed face or edge) those of its edges with their centres,
// and the centres of its faces.
bool SnapDragStartToObject(GeomObjectBase* object, Viewport* viewport, int x, int y, Point3d& point,
                           ObjectSnap_Type& kind, std::vector<ObjectSnapInfo>& snaps);
// Runs one drag from the press at (x, y) on the hit; rawHit is the object the cursor was over before a
// face or edge stood for its B-rep. Returns at once when a drag is already running.
void DragSelectedObjects(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* rawHit);
