/*
 * Flattens the camera values that make up a projection into sixteen doubles in a fixed order, so
 * that two pass keys can compare cameras by value; the perspective flag becomes 1 or 0.
 */
#include "display/CapturedLines.h"

#include "display/ViewCamera.h"

std::array<double, 16> CapturedLinePass::CameraValues(const ViewCamera& camera) {
    const Point3d& p = camera.GetCameraPoint();
    const Point3d& d = camera.GetDirection();
    const Point3d& u = camera.GetUp();
    return {p.x,
            p.y,
            p.z,
            d.x,
            d.y,
            d.z,
            u.x,
            u.y,
            u.z,
            camera.GetNear(),
            camera.GetFar(),
            camera.GetScaleX(),
            camera.GetScaleY(),
            camera.GetWidth(),
            camera.GetHeight(),
            camera.IsPerspective() ? 1.0 : 0.0};
}
