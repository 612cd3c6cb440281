// Dragging the selected objects: a drag that starts on an object moves every selected object (with Ctrl
// held, a copy of it) through the "drag" factory, with a point picker restricted to the plane through the
// start point.
#pragma once

#include "input/ClickSelection.h"

class GeomObjectBase;
class Viewport;

// Runs one drag from the press at (x, y) on the hit; rawHit is the object the cursor was over before a
// face or edge stood for its B-rep. Returns at once when a drag is already running.
void DragSelectedObjects(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* rawHit);
