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

BaseLine3D<double> ViewCamera::ScreenToWorldLine(double x, double y) const {
    const double a = pixelSize * (x - centreX);
    const double b = pixelSize * (y - centreY);
    const Point3d offset = xAxis * a - yAxis * b;
    if (perspective)
        return {cameraPoint, cameraPoint + direction + offset};
    const Point3d start = cameraPoint + offset;
    return {start, start + direction};
}

void ViewCamera::ScreenToWorldRay(double x, double y, Point3d* origin, Point3d* unitDirection) const {
    const BaseLine3D<double> line = ScreenToWorldLine(x, y);
    Point3d d = line.end - line.start;
    d.Normalize();
    if (origin)
        *origin = line.start;
    if (unitDirection)
        *unitDirection = d;
}
