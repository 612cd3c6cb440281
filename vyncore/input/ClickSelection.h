// Selection with the mouse when no command picks points: a click picks the object (or control point)
// under the cursor, a drag on empty space draws a selection window, a drag that starts on an object moves
// the selection (or a point of a curve that shows its points), and while the mouse moves the object under
// the cursor is highlighted. The object picker uses the same calls while a command waits on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/BaseLine3D.h"

class GeomObjectBase;
class Viewport;

// What a click found: an object, or one control point of an object; the distance in squared pixels.
struct PickHit {
    GeomObjectBase* object = nullptr;
    std::int32_t controlPoint = -1; // -1: the object itself
    std::int32_t squaredDistance = 0;

    bool IsControlPoint() const { return controlPoint >= 0; }
    explicit operator bool() const { return object != nullptr; }
};

// Radii a press must leave before it counts as a drag.
inline constexpr int kControlPointDragRadius = 7;
inline constexpr int kCurvePointDragRadius = 11;
inline constexpr int kObjectDragRadius = 15;

inline constexpr const char16_t* kDragRecordName = u"Drag";
inline constexpr const char16_t* kDragCurveRecordName = u"DragCurve";

// Modifier states as the selection reads them: Ctrl only (no Shift, no Alt), and Shift with Ctrl.
bool IsCtrlOnlyDown();
bool IsShiftCtrlDown();

// Finds the hit under the cursor and gives it the highlight; true when any highlight changed. With
// grips allowed an object-frame grip nearer than the hit wins (gripHit set, hit empty). rawHit is the
// object the map found before a face or edge was promoted to its B-rep.
bool PickObjectsAtPoint(Viewport* viewport, int x, int y, PickHit& hit, bool gripsAllowed, bool* gripHit,
                        GeomObjectBase** rawHit);
// Mouse move without buttons; redraws at once when the highlight changed.
void UpdateHighlightAtPoint(Viewport* viewport, int x, int y, bool gripsAllowed, bool windowAllowed);
// Left button down: click, window or drag; true when the selection changed.
bool HandleSelectionMouseDown(Viewport* viewport, int x, int y, bool dragAllowed, bool windowAllowed);

// Flips the hit's selected bit (no notice) and keeps the B-rep and the hit-test map in step; an object
// that becomes selected records the click ray.
void ToggleHitSelection(const PickHit& hit, const Line3d* ray = nullptr);
// Sets the hit's selected bit when it differs; unless quiet, the selection counter moves.
void SetHitSelected(const PickHit& hit, bool selected, bool quiet);
// Sets or clears the highlight of the hit (an index beyond the control points is ignored).
void SetPickHighlight(bool on, const PickHit& hit);

// Selects (or deselects) the objects as one selection change from the user: the selection undo's restore
// point first, then one notice, a redraw and the new mark. Locked or hidden objects and objects under a
// selection lock are passed by when selecting. With deselectOthers every other object loses its
// selection first. True when anything changed.
bool SelectObjectsFromUser(const std::vector<GeomObjectBase*>& objects, bool selected, bool deselectOthers);

// Every object a viewport's hit-test map shows is selected (its top-level object, unless a B-rep whose
// faces or edges are selected); true when anything changed.
bool SelectVisible();

// Puts the selection into the viewports' idle mouse handling (in place of the object frame's own) and
// installs the object frame's selection hooks and the pick size.
void InstallSelectionMouseHandling();
