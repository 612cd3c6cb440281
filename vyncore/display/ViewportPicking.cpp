// Screen positions turned into model points: on a plane, on the construction plane with grid snapping, on a
// 3D line; the plan-view test.
#include <cmath>

#include "core/Globals.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"

// Meets the sight line through (x, y) with the plane. *point is written only on success. The t < 0
// test is limited to perspective because a parallel camera has no eye for a point to lie behind.
bool Viewport::PickPointOnPlane(double x, double y, const ParamPlane& plane, Point3d* point) const {
    const Line3d line = m_camera.ScreenToWorldLine(x, y);
    const PlaneEquation equation(plane.origin, plane.zAxis);
    double t = 0;
    if (!equation.IntersectSegment(line, &t))
        return false;
    if (m_camera.IsPerspective() && t < 0)
        return false; // behind the eye
    Point3d p = line.PointAt(t);
    equation.SnapToAxisPlane(p);
    *point = p;
    return true;
}

bool Viewport::PickCPlanePoint(double x, double y, Point3d* point) const {
    Point3d p;
    if (!m_camera.IsSized() || !PickPointOnPlane(x, y, m_cplane, &p))
        return false;
    const ViewportServices& services = GetViewportServices();
    // The grid hook is optional; without it the exact plane point is returned.
    if (services.snapToGrid)
        services.snapToGrid(m_cplane, p);
    *point = p;
    return true;
}

namespace {

// Drops (x, y) at a right angle onto the line s0-s1 and gives its place there as u, 0 at s0 and 1
// at s1, not clamped. With s0 = (0, 0), s1 = (10, 0) and position (4, 7), u = 40 / 100 = 0.4.
bool ScreenParameter(const Point2d& s0, const Point2d& s1, double x, double y, double* u) {
    const double dx = s1.x - s0.x, dy = s1.y - s0.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return false;
    *u = ((x - s0.x) * dx + (y - s0.y) * dy) / length2;
    return true;
}

} // namespace

// Treats line as unbounded: the parameter is 0 at its start, 1 at its end and may fall outside
// that range. The parameter pointer may be null.
bool Viewport::ClosestPointOnLine(double x, double y, const Line3d& line, Point3d* point,
                                  double* parameter) const {
    const ViewCamera& camera = m_camera;
    const Point3d v = line.end - line.start;
    const PlaneEquation& cameraPlane = camera.GetCameraPlane();
    auto parallelCase = [&]() {
        Line3d pick = camera.ScreenToWorldLine(x, y);
        Point3d d = pick.end - pick.start;
        d.Normalize();
        pick.end = pick.start + d;
        double T = 0;
        if (!line.ClosestParameters(pick, &T))
            return false;
        *point = line.PointAt(T);
        if (parameter)
            *parameter = T;
        return true;
    };
    if (!camera.IsPerspective())
        return parallelCase();

    const Point3d& forward = camera.GetDirection();
    // q0 is put on a plane more than ten line lengths ahead of the eye, so q1, one line length
    // further on, cannot drop behind it.
    const double farDistance = 10 * v.Length() + 1;
    const PlaneEquation farPlane(camera.GetCameraPoint() + forward * farDistance, forward);
    double t = 0;
    // No crossing means the line runs sideways to the view at one depth, so no perspective
    // correction is needed.
    if (!farPlane.IntersectSegment(line, &t)) {
        if (cameraPlane.Evaluate(line.start) <= 0 || cameraPlane.Evaluate(line.end) <= 0)
            return false;
        return parallelCase();
    }
    const Point3d q0 = line.start + v * t, q1 = q0 + v;
    const double z0 = cameraPlane.Evaluate(q0), z1 = cameraPlane.Evaluate(q1);
    if (z0 <= 0 || z1 <= 0)
        return false;
    Point2d s[2];
    const Point3d qs[2] = {q0, q1};
    camera.ProjectPoints(2, qs, s);
    const double sdx = s[1].x - s[0].x, sdy = s[1].y - s[0].y;
    // The line is seen end on: its two projections coincide and give no direction to measure
    // along.
    if (sdx * sdx + sdy * sdy < 1e-13)
        return false;
    double u = 0;
    if (!ScreenParameter(s[0], s[1], x, y, &u))
        return false;
    // Beyond the vanishing point the screen position has no point of the line.
    const double sign = v.Dot(forward) > 0 ? 1 : -1;
    // Stands in for the line's vanishing point; sign picks the direction that recedes from the
    // eye.
    const Point3d e = q0 + v * (sign * camera.GetFar() * 100000);
    Point2d se;
    camera.ProjectPoints(1, &e, &se);
    double ue = 0;
    if (!ScreenParameter(s[0], s[1], se.x, se.y, &ue))
        return false;
    if ((ue > 0 && ue < u) || (ue <= 0 && u < ue))
        return false;
    // On screen 1/depth and parameter/depth vary linearly, but the parameter itself does not, so
    // both are interpolated and then divided. With t = 0, z0 = 11, z1 = 12 and u = 0.5, T is
    // 11/23, about 0.478, not 0.5.
    const double w0 = 1 / z0, w1 = 1 / z1;
    const double q = w0 + u * (w1 - w0);
    if (q == 0)
        return false;
    const double T = (((t + 1) * w1 - t * w0) * u + t * w0) / q;
    *point = line.start + v * T;
    if (parameter)
        *parameter = T;
    return true;
}

bool Viewport::IsPlanView() const {
    // Looking along the plane's normal from either side counts.
    return !m_camera.IsPerspective() && VectorsParallel(m_camera.GetDirection(), m_cplane.zAxis);
}

// Construction planes for directions and for the active view.

namespace {

ParamPlane& WorkerConstructionPlane() {
    static ParamPlane plane;
    return plane;
}

ParamPlane FrontPlane() {
    return ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
}

ParamPlane RightPlane() {
    return ParamPlane({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
}

} // namespace

// Returns the first match, not the nearest, so the order of candidates is a priority: the planes
// of cplane come before the world ones. With eitherWay the returned normal may point against
// direction. If nothing matches, a plane through the world origin is built.
ParamPlane BestPlaneForDirection(const ParamPlane& cplane, const Point3d& direction, bool eitherWay) {
    Point3d d = direction;
    d.Normalize();
    ParamPlane candidates[6];
    cplane.GetOrthoPlanes(&candidates[0], &candidates[1], &candidates[2]);
    candidates[3] = MakeWorldFrame();
    candidates[4] = FrontPlane();
    candidates[5] = RightPlane();
    for (const ParamPlane& plane : candidates)
        if (eitherWay ? VectorsParallel(plane.zAxis, d) : VectorsCodirectional(plane.zAxis, d))
            return plane;
    ParamPlane result;
    result.SetOriginAndNormal({0, 0, 0}, d);
    return result;
}

void SetWorkerConstructionPlane(const ParamPlane& plane) {
    WorkerConstructionPlane() = plane;
}

// A compute process gets the plane last given to SetWorkerConstructionPlane, and the active
// viewport is not consulted.
ParamPlane GetActiveConstructionPlane() {
    if (g_IsComputeProcess)
        return WorkerConstructionPlane();
    if (Viewport* viewport = GetActiveViewport())
        return viewport->GetConstructionPlane();
    return MakeWorldFrame();
}
