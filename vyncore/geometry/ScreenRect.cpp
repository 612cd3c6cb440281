/*
 * Accumulates a pixel rectangle around projected points and compares it with a window.
 * AddVertexLists feeds AddFloatVertices, and that and AddBox feed AddPoints, which carries started
 * and state over from call to call, so several sources can share one rectangle. SetFromPoints
 * instead discards what was gathered and starts afresh. Both tests consult state as well as the
 * bounds, because the bounds cover everything added only when it is finite.
 */
#include "geometry/ScreenRect.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "geometry/BoundingBox3d.h"

void ScreenRect::Grow(const Point2d& p) {
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x);
    ymax = std::max(ymax, p.y);
}

void ScreenRect::AddPoints(const ViewCamera& camera, const Point3d* points, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Points on the negative side of the near plane are never projected; they only lower the
        // state. A non-perspective camera skips this test.
        if (camera.IsPerspective() && camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(points[i]) < 0) {
            if (!started) {
                started = true;
                state = ScreenRectState_None;
                xmin = ymin = xmax = ymax = 0;
            } else if (state == ScreenRectState_Finite) {
                state = ScreenRectState_Partial;
            }
            continue;
        }
        Point2d p;
        camera.ProjectPoints(1, &points[i], &p);
        if (!started) {
            started = true;
            state = ScreenRectState_Finite;
            xmin = xmax = p.x;
            ymin = ymax = p.y;
        } else if (state == ScreenRectState_None) {
            // The bounds are still placeholder zeros here, so they are replaced, not grown, or
            // pixel (0,0) would be included. A skipped point followed by one at (300,200) gives
            // 300..300 by 200..200, partial.
            state = ScreenRectState_Partial;
            xmin = xmax = p.x;
            ymin = ymax = p.y;
        } else {
            Grow(p);
        }
    }
}

void ScreenRect::AddBox(const ViewCamera& camera, const BoundingBox3d& box) {
    AddPoints(camera, box.corners, 8);
}

void ScreenRect::AddFloatVertices(const ViewCamera& camera, const DisplayMeshChunk& chunk) {
    if (!chunk.vertices)
        return;
    for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
        const DisplayVertex& v = chunk.vertices[i];
        Point3d p(v.x, v.y, v.z);
        AddPoints(camera, &p, 1);
    }
}

void ScreenRect::AddVertexLists(const ViewCamera& camera, const DisplayMeshList* list) {
    if (!list)
        return;
    for (const DisplayMeshChunk& chunk : *list)
        AddFloatVertices(camera, chunk);
}

void ScreenRect::SetFromPoints(const ViewCamera& camera, const Point2d* points, std::size_t count) {
    // Inverted bounds make the first Grow set all four sides.
    xmin = ymin = DBL_MAX;
    xmax = ymax = -DBL_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        Point2d w;
        camera.CenteredToPixels(1, &points[i], &w);
        Grow(w);
    }
    state = ScreenRectState_Finite;
    started = true;
}

bool ScreenRect::ContainedIn(const Point2d& min, const Point2d& max) const {
    return started && state == ScreenRectState_Finite && xmin >= min.x && xmax <= max.x && ymin >= min.y &&
           ymax <= max.y;
}

bool ScreenRect::IsOutside(const Point2d& min, const Point2d& max) const {
    if (state == ScreenRectState_None)
        return true;
    // The unprojected points could lie anywhere, so a partial rectangle is never reported as
    // outside.
    if (state == ScreenRectState_Partial)
        return false;
    return xmax < min.x || xmin > max.x || ymax < min.y || ymin > max.y;
}
