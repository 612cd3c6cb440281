// The screen counterpart of BoundingBox3d: a rectangle in window pixels (y downwards) built by projecting
// points through a camera, with a state telling how much of what was added could be projected.
#pragma once

#include <cstddef>

#include "core/DisplayMesh.h"
#include "display/ViewCamera.h"
#include "geometry/BasePoint3D.h"

class BoundingBox3d;

enum ScreenRectState_Type : int {
    // Every point seen so far lies behind the eye.
    ScreenRectState_None = 0,
    // Some points lie behind the eye: the rectangle covers only the projected ones.
    ScreenRectState_Partial = 1,
    // Every point was projected.
    ScreenRectState_Finite = 2,
};

class ScreenRect {
public:
    bool started = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int state = ScreenRectState_None;

    void AddPoints(const ViewCamera& camera, const Point3d* points, std::size_t count);
    // The box's eight corners (which must be current).
    void AddBox(const ViewCamera& camera, const BoundingBox3d& box);
    void AddFloatVertices(const ViewCamera& camera, const DisplayMeshChunk& chunk);
    // Every chunk in order; null adds nothing.
    void AddVertexLists(const ViewCamera& camera, const DisplayMeshList* list);
    // From centred view-plane points (y up); state finite, started. With count 0 the rectangle stays
    // inverted.
    void SetFromPoints(const ViewCamera& camera, const Point2d* points, std::size_t count);

    bool ContainedIn(const Point2d& min, const Point2d& max) const;
    bool IsOutside(const Point2d& min, const Point2d& max) const;

private:
    void Grow(const Point2d& p);
};
