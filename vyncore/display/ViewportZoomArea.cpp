// The zoom-area command: pick a point, drag a rectangle centred on it, and zoom the view to what the
// rectangle shows.
#include <algorithm>
#include <cmath>

#include "display/ViewFitting.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"

namespace {

// A parallel view's new size for a rectangle of w x h pixels, k units a pixel, in a window of the given size.
double ZoomAreaSize(double w, double h, double k, double width, double height) {
    // The view size measures the shorter side of the window. The need of the longer side is scaled
    // by the window's proportions, and the larger need wins so that the whole rectangle fits.
    if (width <= height)
        return std::max(w * k, h * k * width / height);
    // Example: 200 x 150 pixels at k = 0.5 in an 800 x 400 window need max(50, 75) = 75, which
    // shows 150 x 75 units.
    return std::max(w * k * height / width, h * k);
}

} // namespace

void Viewport::ZoomArea() {
    // One flag for all viewports: a second call that arrives while the pick or the drag is still
    // going on returns at once. Each return after it is set has to clear it.
    static bool running = false;
    if (running)
        return;
    const ViewportServices& services = GetViewportServices();
    if (!services.pickZoomAreaPoint)
        return;
    running = true;
    RemoveTags(false);
    if (services.zoomAreaPage)
        services.zoomAreaPage(true);
    bool pagePushed = services.zoomAreaPage != nullptr;
    // Pops the page only if it was pushed, and at most once, so pushes and pops stay paired.
    auto popPage = [&] {
        if (pagePushed) {
            services.zoomAreaPage(false);
            pagePushed = false;
        }
    };
    Point3d P;
    bool snapped = false;
    if (!services.pickZoomAreaPoint(this, &P, &snapped)) {
        popPage();
        running = false;
        return;
    }
    if (services.zoomAreaSecondPrompt)
        services.zoomAreaSecondPrompt();

    // A point off the window or behind the eye: look at it first.
    int px = 0, py = 0;
    m_camera.ProjectPointToPixel(P, &px, &py);
    // A point behind the eye can still project to a pixel inside the window, so the pixel test
    // alone would miss it. A parallel view has no such case.
    const bool behind = m_camera.IsPerspective() && m_camera.GetCameraPlane().Evaluate(P) <= 0;
    if (behind || px < 1 || px >= m_clientWidth || py < 1 || py >= m_clientHeight) {
        // The depth is read before the target changes. Stepping back from P by that depth along
        // the unchanged direction puts P on the view axis.
        const double depth = TargetDepth();
        m_target = P;
        m_camera.SetCameraLocation(P - m_camera.GetDirection() * depth);
        Invalidate();
    }
    Point2d s0;
    // Projected only now, because the camera may just have moved and the pixel found above would
    // be stale.
    m_camera.ProjectPoints(1, &P, &s0);
    m_viewControlsShown = false;
    Point2d end = s0;
    const bool finished = TrackRubberBand(true, true, &s0, &end);
    const double dx = std::fabs(end.x - s0.x), dy = std::fabs(end.y - s0.y);
    popPage();
    // A drag of 4 pixels or less in either direction counts as no rectangle. A camera already
    // turned to P stays there.
    if (!finished || dx <= 4 || dy <= 4) {
        running = false;
        return;
    }
    // The drag gives half the size: from (300, 200) to (340, 230) the rectangle runs from 260 to
    // 340 across and from 170 to 230 down.
    const double left = s0.x - dx, right = s0.x + dx, top = s0.y - dy, bottom = s0.y + dy;
    if (snapped)
        m_rememberedZoomPoint = P;
    if (!m_camera.IsPerspective()) {
        const double k = m_camera.GetPixelSize();
        Point3d cameraPoint = m_camera.GetCameraPoint();
        if (!snapped) {
            const double cx = (left + right) / 2, cy = (top + bottom) / 2;
            // The offset of the rectangle's centre from the window's centre, in world units: 100
            // pixels to the right at k = 0.5 moves the view 50 units right. The up term is
            // subtracted because pixel y grows downwards. Camera and target take the same shift,
            // which keeps the direction and depth.
            const Point3d shift = m_camera.GetRight() * ((cx - m_clientWidth / 2.0) * k) -
                                  m_camera.GetUp() * ((cy - m_clientHeight / 2.0) * k);
            cameraPoint = cameraPoint + shift;
            m_target = m_target + shift;
        } else {
            const double depth = TargetDepth();
            // A snapped point becomes the target itself, free of the rounding that a way through
            // pixels would bring.
            m_target = P;
            cameraPoint = P - m_camera.GetDirection() * depth;
        }
        const double size = ZoomAreaSize(right - left, bottom - top, k, m_clientWidth, m_clientHeight);
        m_camera.SetCameraLocation(cameraPoint);
        m_camera.SetViewSize(size);
    } else {
        Point3d d[4];
        const double corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (int i = 0; i < 4; ++i) {
            const Line3d line = m_camera.ScreenToWorldLine(corners[i][0], corners[i][1]);
            d[i] = line.end - line.start;
            d[i].Normalize();
        }
        const Point3d &tl = d[0], &tr = d[1], &bl = d[2], &br = d[3];
        const Point3d& eye = m_camera.GetCameraPoint();
        auto side = [&](const Point3d& n) {
            Point3d u = n;
            u.Normalize();
            return PlaneEquation(eye, u);
        };
        // Four planes through the eye, one for each edge of the rectangle. The order of the two
        // corners decides which way a normal faces, so swapping the arguments would turn that side
        // inside out.
        const ClipPlaneList sides = {side(CrossProduct(bl, tl)), side(CrossProduct(tr, br)),
                                     side(CrossProduct(tl, tr)), side(CrossProduct(br, bl))};
        // The plane, target and depth are saved before the zoom, since the check at the end
        // compares the new camera with the old view.
        const PlaneEquation oldPlane = m_camera.GetCameraPlane();
        const Point3d oldTarget = m_target;
        const double depth = TargetDepth();
        if (snapped)
            m_target = P;
        // When this zoom fails, the points where the corner rays meet the construction plane are
        // fitted instead. A corner whose ray misses the plane is left out, and with no hits there
        // is no second try.
        if (!ZoomToObjects(m_camera, false, snapped, false, &m_target, depth, &sides, nullptr)) {
            std::vector<Point3d> hits;
            for (const auto& c : corners) {
                Point3d hit;
                if (PickPointOnPlane(c[0], c[1], m_cplane, &hit))
                    hits.push_back(hit);
            }
            if (!hits.empty())
                ZoomToObjects(m_camera, false, snapped, false, &m_target, depth, &sides, &hits);
        }
        // A negative value means that the new eye lies behind the plane of the old one, so the
        // zoom would have moved the view back.
        if (oldPlane.Evaluate(m_camera.GetCameraPoint()) < 0) {
            // Never backwards: 70 % of the old depth in front of the old target.
            m_target = oldTarget;
            m_camera.SetCameraLocation(oldTarget - m_camera.GetDirection() * (0.7 * depth));
        }
    }
    Invalidate();
    SyncLinkedOrthoViews(this);
    running = false;
}
