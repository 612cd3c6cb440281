// Window selection: a rectangle dragged on empty space selects what lies inside it; dragged from right
// to left it is a crossing window, which also selects what it touches. With Ctrl only it deselects.
#pragma once

#include <map>
#include <vector>

#include "geometry/ScreenRect.h"
#include "input/ClickSelection.h"

class GeomObjectBase;
class Viewport;

// What one window drag learnt about the objects' drawn geometry (their screen rectangles), so that every
// move of the drag does not project it again.
struct WindowSelectionCache {
    std::map<const GeomObjectBase*, ScreenRect> rects;
};

// The rubber band's callback: highlights what a window from the start to the current point would take.
void WindowSelectionPreview(Viewport* viewport, int startX, int startY, int x, int y,
                            WindowSelectionCache& cache);
// Selects (or with Ctrl only deselects) what the window takes; true when anything was hit.
bool WindowSelect(Viewport* viewport, int startX, int startY, int endX, int endY,
                  WindowSelectionCache& cache);
// The hits of a window between the corners (client pixels, min < max). Mode 0 takes only unselected
// things, mode 1 only selected ones.
void CollectWindowHits(Viewport* viewport, const Point2d& min, const Point2d& max, bool crossing, int mode,
                       WindowSelectionCache& cache, std::vector<PickHit>& hits);
