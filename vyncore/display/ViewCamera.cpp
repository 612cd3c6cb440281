#include "display/ViewCamera.h"

namespace {

ViewCamera::CornerPair CornersOf(const ClipPlane& plane) {
    int against = (plane.a < 0 ? 4 : 0) | (plane.b < 0 ? 2 : 0) | (plane.c < 0 ? 1 : 0);
    return {against, 7 - against};
}

} // namespace

void ViewCamera::UpdateCornerTables() {
    nearCorners = CornersOf(nearPlane);
    farCorners = CornersOf(farPlane);
    for (int i = 0; i < 4; ++i)
        sideCorners[i] = CornersOf(sidePlanes[i]);
}

void ViewCamera::ProjectPoints(std::size_t count, const Point3d* points, Point2d* out) const {
    for (std::size_t i = 0; i < count; ++i) {
        Point4d q = TransformPoint4(worldToWindow, points[i]);
        if (perspective && q.w != 0)
            out[i] = {q.x / q.w, q.y / q.w};
        else
            out[i] = {q.x, q.y};
    }
}

void ViewCamera::ViewPlaneToWindow(std::size_t count, const Point2d* points, Point2d* out) const {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = {points[i].x + centreX, centreY - points[i].y};
}
