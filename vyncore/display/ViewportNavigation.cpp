// Moving a viewport's camera: pan, zoom and rotate, the wheel, and the modal loops that drive them from
// mouse drags and from the view-controls buttons.
#include <algorithm>
#include <cmath>

#include "core/Init.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "platform/EventLoop.h"

namespace {

// Wheel acceleration, shared by all viewports.
struct WheelAcceleration {
    // Minimum steps taken in the current run; each one makes the next 0.5 units longer.
    unsigned count = 0;
    // Tick of the last such step; 0 means that no run is in progress.
    std::uint32_t lastTick = 0;
};

WheelAcceleration& Acceleration() {
    static WheelAcceleration state;
    return state;
}

// Turns the x and y of p about the x and y of c.
Point3d RotateXY(const Point3d& p, const Point3d& c, double a) {
    // Positive angles turn from x towards y: with c at the origin and a quarter turn, (1, 0)
    // becomes (0, 1). The height z is kept.
    const double s = std::sin(a), k = std::cos(a);
    const double x = p.x - c.x, y = p.y - c.y;
    return {c.x + k * x - s * y, c.y + s * x + k * y, p.z};
}

// Rodrigues' rotation of v about the unit axis.
Point3d RotateAboutAxis(const Point3d& v, Point3d axis, double a) {
    // A zero axis defines no rotation, so v comes back unchanged. The axis is a copy and callers
    // may pass any length.
    if (axis.Normalize() == 0)
        return v;
    const double s = std::sin(a), k = std::cos(a);
    return v * k + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - k));
}

Point3d Normalized(Point3d v) {
    v.Normalize();
    return v;
}

// The wheel is left out on purpose of the loops: GetNextMouseEvent dispatches it like any other
// message, and WheelStep ignores it under capture.
bool IsMouseMessage(std::uint32_t m) {
    return m == vynmsg::WM_MOUSEMOVE || m == vynmsg::WM_LBUTTONDOWN || m == vynmsg::WM_LBUTTONUP ||
           m == vynmsg::WM_RBUTTONDOWN || m == vynmsg::WM_RBUTTONUP || m == vynmsg::WM_MBUTTONDOWN ||
           m == vynmsg::WM_MBUTTONUP;
}

bool IsButtonUp(MouseLoopEvent e) {
    return e == MouseLoopEvent_LeftUp || e == MouseLoopEvent_MiddleUp || e == MouseLoopEvent_RightUp;
}

// x^n for an integer n >= 0 by repeated squaring.
double IntegerPower(double x, unsigned n) {
    // For n = 5, binary 101, the result takes x, skips x^2 and takes x^4, giving x^5 in three
    // rounds. For n = 0 it stays 1.
    double result = 1;
    while (n) {
        if (n & 1)
            result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// Refuses zero, negative, infinite and NaN factors, which a very long drag or an odd sensitivity
// could produce and which would ruin the camera for good.
bool IsUsableFactor(double f) {
    return std::isfinite(f) && f > 0;
}

// Where the pick line through a client point meets the plane.
bool HitPlane(const ViewCamera& camera, const PlaneEquation& plane, double x, double y, Point3d* hit) {
    // Returns false when the line and plane have no usable intersection; callers then zoom without
    // holding the cursor's point.
    return plane.IntersectLinePoint(camera.ScreenToWorldLine(x, y), hit);
}

// The plane a zoom keeps the cursor's point on: far ahead, 100 times the target's depth (at least 100 units).
PlaneEquation ZoomReferencePlane(const ViewCamera& camera, double depth) {
    // A depth of 2 puts the plane 200 units ahead; a depth of 0.5 would give 50 and is raised to
    // 100.
    const double reach = std::max(100 * depth, 100.0);
    return PlaneEquation(camera.GetCameraPoint() + camera.GetDirection() * reach, camera.GetDirection());
}

// Within 120 pixels of the window's centre.
bool IsNearCentre(double x, double y, int width, int height) {
    // Squares are compared to avoid a root; a point exactly 120 pixels away counts as outside.
    const double dx = x - width / 2.0, dy = y - height / 2.0;
    return dx * dx + dy * dy < 120.0 * 120.0;
}

} // namespace

// Ends the run, so the next accelerated step starts again at one unit.
void ResetWheelAcceleration() {
    Acceleration() = {};
}

// Measures along the line of sight to the point nearest the target, so a target off the axis gives
// less than its full distance. Being a distance it is never negative, and it is 0 when no nearest
// point is found.
double Viewport::TargetDepth() const {
    const Point3d& p = m_camera.GetCameraPoint();
    Point3d foot;
    if (!Line3d(p, p + m_camera.GetDirection()).ClosestPoint(m_target, &foot))
        return 0;
    return PointDistance(p, foot);
}

// Camera and target move together, which leaves the viewing direction and their distance as they
// were.
void Viewport::MovePair(const Point3d& offset) {
    m_camera.SetCameraLocation(m_camera.GetCameraPoint() + offset);
    m_target = m_target + offset;
}

// Arguments are in tenths of the view size: 10 moves by one whole view. Positive backForward moves
// backwards, hence the subtraction.
void Viewport::Pan(double rightLeft, double upDown, double backForward) {
    // In perspective the view's width at the target's distance: d v (v being the width at unit distance).
    const double size = m_camera.IsPerspective()
                            ? PointDistance(m_camera.GetCameraPoint(), m_target) * m_camera.GetViewSize()
                            : m_camera.GetViewSize();
    const double step = size * 0.1;
    MovePair(m_camera.GetRight() * (step * rightLeft) + m_camera.GetUp() * (step * upDown) -
             m_camera.GetDirection() * (step * backForward));
    Invalidate();
    SyncLinkedOrthoViews(this);
}

// A factor below 1 zooms in. With a usable point, the world point under it stays under it; without
// one, the zoom is about the view's centre.
void Viewport::Zoom(double factor, const Point2d* point, bool accelerate) {
    bool atPoint =
        point && point->x >= 0 && point->y >= 0 && point->x < m_clientWidth && point->y < m_clientHeight;
    const bool nearCentre = atPoint && IsNearCentre(point->x, point->y, m_clientWidth, m_clientHeight);
    const double depth = TargetDepth();
    const double reach = std::max(100 * depth, 100.0);
    // The plane is fixed before the camera moves, and the same plane is used after it. Otherwise
    // hit0 and hit1 would not be comparable.
    const PlaneEquation reference = ZoomReferencePlane(m_camera, depth);
    Point3d hit0;
    if (atPoint && !HitPlane(m_camera, reference, point->x, point->y, &hit0))
        atPoint = false;

    // A parallel view does not change its scale with distance, so only the view size is scaled.
    if (!m_camera.IsPerspective()) {
        m_camera.SetViewSize(factor * m_camera.GetViewSize());
    } else {
        const Point3d& camera = m_camera.GetCameraPoint();
        const Point3d& forward = m_camera.GetDirection();
        // Places the camera on the view axis through the target: a depth of 10 and a factor of 0.8
        // leave 8.
        Point3d newCamera = m_target - forward * (depth * factor);
        const std::uint32_t t = ViewportTickCount();
        WheelAcceleration& state = Acceleration();
        // Near the centre with the target on the remembered point, the zoom closes in on that
        // point, so it must not be pushed past it by minimum steps.
        const bool off = nearCentre && m_target == m_rememberedZoomPoint;
        if (accelerate && !off && factor < 1) {
            double step;
            // The unsigned difference stays right when the tick counter wraps. A pause of 500 ms
            // or more starts a new run.
            if (state.lastTick == 0 || t - state.lastTick > 499) {
                step = 1;
                state.count = 0;
            } else {
                // After three steps the next is 2.5 units. The cap keeps the camera short of the
                // reference plane, which lies reach units ahead.
                step = std::min(state.count * 0.5 + 1, 0.9 * reach);
            }
            // Near the target a proportional step shrinks towards nothing. At depth 1 a factor of
            // 0.8 moves only 0.2, less than the first step of 1, so the camera advances 1 and the
            // target is put 1 ahead of it. Zooming in can thus pass through the old target.
            if (PointDistance(newCamera, camera) < step) {
                ++state.count;
                state.lastTick = t;
                newCamera = camera + forward * step;
                m_target = newCamera + forward * step;
            } else {
                // The proportional step was long enough by itself, so the run ends.
                state = {};
            }
        } else {
            state = {};
        }
        m_camera.SetCameraLocation(newCamera);
    }

    // Parallel views are always corrected. A perspective view skips it only when the cursor is
    // near the centre and the target is the remembered point, so that the target does not drift.
    if (atPoint && (!m_camera.IsPerspective() || !(m_target == m_rememberedZoomPoint) || !nearCentre)) {
        Point3d hit1;
        if (HitPlane(m_camera, reference, point->x, point->y, &hit1))
            MovePair(hit0 - hit1);
    }
    Invalidate();
    SyncLinkedOrthoViews(this);
}

// Angles are in radians. The new position, direction and up vector are worked out first and given
// to the camera as one frame; plain forces style 0 whatever the settings say.
void Viewport::Rotate(double yaw, double pitch, double roll, bool plain) {
    // A NaN or infinity would spread through the whole frame, so such calls are ignored.
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(roll))
        return;
    const Point3d camera = m_camera.GetCameraPoint();
    const Point3d forward = m_camera.GetDirection(), right = m_camera.GetRight(), up = m_camera.GetUp();
    const double d = PointDistance(camera, m_target);
    const int style = plain ? 0 : GetViewNavigationSettings().RotationStyle;
    Point3d newCamera = camera, newUp;
    // Style 2 looks around: the camera stays and the target swings about it.
    if (style == 2) {
        // Cosine and sine of the pitch, both times d, keep the target at distance d; a positive
        // pitch raises it.
        Point3d newTarget = camera + forward * (d * std::cos(pitch)) + up * (d * std::sin(pitch));
        newUp = Normalized(CrossProduct(right, newTarget - camera));
        newTarget = RotateXY(newTarget, camera, yaw);
        // Up is a direction, not a position, so it turns about the origin.
        newUp = RotateXY(newUp, {0, 0, 0}, yaw);
        m_target = newTarget;
    } else {
        // The other styles orbit: the target stays and the camera moves on a circle of radius d,
        // downwards for a positive pitch.
        newCamera = m_target - forward * (d * std::cos(pitch)) - up * (d * std::sin(pitch));
        newUp = Normalized(CrossProduct(right, m_target - newCamera));
        // Style 1 yaws about the view's own up vector as it was before the pitch; otherwise the
        // yaw is about the vertical through the target.
        if (style == 1) {
            newCamera = m_target + RotateAboutAxis(newCamera - m_target, up, yaw);
            newUp = RotateAboutAxis(newUp, up, yaw);
        } else {
            newCamera = RotateXY(newCamera, m_target, yaw);
            newUp = RotateXY(newUp, {0, 0, 0}, yaw);
        }
    }
    // Taken after pitch and yaw, so that the roll turns about the final line of sight.
    Point3d direction = m_target - newCamera;
    if (roll != 0)
        newUp = RotateAboutAxis(newUp, direction, roll);
    // Squared lengths are tested, so a direction or up vector shorter than 0.001 is not passed on
    // as a camera frame.
    if (direction.Dot(direction) > 1e-6 && newUp.Dot(newUp) > 1e-6) {
        direction.Normalize();
        m_camera.SetCameraFrame(newCamera, direction, newUp);
        Invalidate();
        AnnounceChange(ViewportProperty_UpDownAngle);
        AnnounceChange(ViewportProperty_LeftRightAngle);
        AnnounceChange(ViewportProperty_TiltAngle);
    }
}

// One notch in or out; only the sign of delta counts, not its size.
void Viewport::WheelStep(int delta, bool small, const Point2d* clientPoint) {
    // A drag loop computes the camera itself, so the wheel must not move it in between.
    if (ViewportGetCapture())
        return;
    double factor = small ? 0.95 : 0.8;
    // The reciprocal makes opposite notches cancel: 0.8 in and 1.25 out multiply to 1.
    if (delta < 0)
        factor = 1 / factor;
    const bool inside = clientPoint && clientPoint->x >= 0 && clientPoint->y >= 0 &&
                        clientPoint->x < m_clientWidth && clientPoint->y < m_clientHeight;
    // The small step also turns acceleration off, so that it stays fine close to the target.
    Zoom(factor, inside ? clientPoint : nullptr, !small);
}

void Viewport::OnMouseWheel(platform::WPARAM wParam, platform::LPARAM lParam) {
    // The high word is signed: 0xff88 must become -120, not 65416.
    int delta = std::int16_t(std::uint16_t((wParam >> 16) & 0xffff));
    if (delta == 0)
        return;
    // Done after the zero test and before the factor is chosen, so only the direction changes.
    if (GetViewNavigationSettings().ReverseScrollWheel)
        delta = -delta;
    const bool small = IsViewportKeyDown(vynmsg::VK_CONTROL);
    // The message position is in screen coordinates.
    int x = vynmsg::PointParamX(lParam), y = vynmsg::PointParamY(lParam);
    ScreenToClient(&x, &y);
    const Point2d point{double(x), double(y)};
    WheelStep(delta, small, &point);
}

// The capture loops.

MouseLoopEvent Viewport::GetNextMouseEvent(Point2d* point, platform::UINT_PTR timerId, platform::MSG* copy) {
    // The move that made DragDetect report a drag is handed out once more, so the drag loop that
    // follows does not lose it. A matching message is built for callers that want a copy.
    if (m_detectedMovePending) {
        m_detectedMovePending = false;
        if (point)
            *point = m_detectedMove;
        if (copy) {
            *copy = platform::MSG{};
            copy->hwnd = GetHwnd();
            copy->message = vynmsg::WM_MOUSEMOVE;
            copy->lParam = vynmsg::MakePointParam(int(m_detectedMove.x), int(m_detectedMove.y));
        }
        return MouseLoopEvent_Move;
    }
    for (;;) {
        platform::MSG msg;
        if (!platform::GetMessage(msg)) {
            // The quit message has been consumed; posting it again lets the outer loops end too.
            platform::PostQuitMessage(int(msg.wParam));
            return MouseLoopEvent_Cancelled;
        }
        if (copy)
            *copy = msg;
        if (IsMouseMessage(msg.message)) {
            int x = vynmsg::PointParamX(msg.lParam), y = vynmsg::PointParamY(msg.lParam);
            if (point)
                *point = {double(x), double(y)};
            // Without a cursor service the position comes from the messages, since dispatch to
            // OnMouseMove is bypassed here.
            if (msg.hwnd == GetHwnd() && !GetViewportWindowServices().getCursorPos) {
                ClientToScreen(&x, &y);
                SetHeadlessCursorPos(x, y);
            }
            switch (msg.message) {
            case vynmsg::WM_MOUSEMOVE:
                return MouseLoopEvent_Move;
            case vynmsg::WM_LBUTTONDOWN:
                return MouseLoopEvent_LeftDown;
            case vynmsg::WM_LBUTTONUP:
                return MouseLoopEvent_LeftUp;
            case vynmsg::WM_RBUTTONDOWN:
                return MouseLoopEvent_RightDown;
            case vynmsg::WM_RBUTTONUP:
                return MouseLoopEvent_RightUp;
            case vynmsg::WM_MBUTTONDOWN:
                return MouseLoopEvent_MiddleDown;
            default:
                return MouseLoopEvent_MiddleUp;
            }
        }
        // Timers of other windows or with other ids are dispatched as usual, and an id of 0 means
        // the caller wants no timer.
        if (msg.message == platform::WM_TIMER && msg.hwnd == GetHwnd() && msg.wParam == timerId &&
            timerId != 0)
            return MouseLoopEvent_Timer;
        // Escape is taken before key routing, so it ends the loop and does nothing else.
        if (msg.message == platform::WM_KEYDOWN && msg.wParam == vynmsg::VK_ESCAPE)
            return MouseLoopEvent_Cancelled;
        core::DispatchMessageWithKeyRouting(msg);
        // Dispatching may have run WindowProc with WM_CANCELMODE or WM_CAPTURECHANGED, or code
        // that released the capture.
        if (m_captureCancelled || !ViewportGetCapture())
            return MouseLoopEvent_Cancelled;
    }
}

// Tells a drag from a click while the button is down: 0 for a move beyond radius, 1 for a release,
// 2 for a cancel. With repost the release goes back to the queue for whoever handles the click.
int Viewport::DragDetect(int x, int y, int radius, std::uint32_t delayMs, bool repost) {
    if (radius == 0)
        radius = 15;
    const std::uint32_t start = ViewportTickCount();
    ViewportSetCapture(GetHwnd());
    // Cleared after the capture is taken, because a change of capture can itself set it.
    m_captureCancelled = false;
    m_detectedMovePending = false;
    int result = 2;
    for (bool done = false; !done;) {
        Point2d p;
        platform::MSG msg;
        switch (GetNextMouseEvent(&p, 0, &msg)) {
        case MouseLoopEvent_LeftUp:
        case MouseLoopEvent_MiddleUp:
        case MouseLoopEvent_RightUp:
            if (repost)
                platform::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            result = 1;
            done = true;
            break;
        case MouseLoopEvent_Move: {
            // With a delay, early moves are ignored however far they go; 0 turns the delay off.
            if (delayMs && ViewportTickCount() - start < delayMs)
                break;
            const double dx = p.x - x, dy = p.y - y;
            // With a radius of 15, an offset of (9, 12) gives 225, which is not above 225 and is
            // still a click.
            if (dx * dx + dy * dy > double(radius) * radius) {
                result = 0;
                done = true;
                // Must be set after the event was read, for GetNextMouseEvent clears it.
                m_detectedMovePending = true;
                m_detectedMove = p;
            }
            break;
        }
        case MouseLoopEvent_Cancelled:
            result = 2;
            done = true;
            break;
        default:
            break;
        }
    }
    // Released even when a drag was found; the drag loop takes the capture again in BeginLoop.
    ViewportReleaseCapture();
    CheckCursorLeftPanel();
    return result;
}

// Follows the mouse until the left button is released, which gives true; a cancel gives false.
// start must hold a point when startGiven is set, and end may be null.
bool Viewport::TrackRubberBand(bool startGiven, bool centred, Point2d* start, Point2d* end,
                               const std::function<void(Viewport*, int, int, int, int)>& callback) {
    ViewportSetCapture(GetHwnd());
    m_captureCancelled = false;
    bool result = false;
    bool going = true;
    if (!startGiven) {
        for (;;) {
            Point2d p;
            const MouseLoopEvent e = GetNextMouseEvent(&p, 0);
            if (e == MouseLoopEvent_Cancelled) {
                going = false;
                break;
            }
            // Under capture, presses outside the window arrive too; they are ignored and the wait
            // goes on.
            if (e == MouseLoopEvent_LeftDown && p.x >= 0 && p.y >= 0 && p.x < m_clientWidth &&
                p.y < m_clientHeight) {
                *start = p;
                break;
            }
        }
    }
    if (going) {
        // The band starts as a single point; in the plain form corner 0, 1 then stays and corner
        // 2, 3 follows the cursor.
        m_rubberBand[0] = m_rubberBand[2] = int(start->x);
        m_rubberBand[1] = m_rubberBand[3] = int(start->y);
    }
    while (going) {
        Point2d p;
        const MouseLoopEvent e = GetNextMouseEvent(&p, 0);
        // The release is handled like a move first, so its position counts as the end point.
        if (e == MouseLoopEvent_Move || e == MouseLoopEvent_LeftUp) {
            // A width of 800 allows 0 to 799. The inner max keeps the upper bound from falling
            // below 0 in an empty window, where clamp would be undefined.
            p.x = std::clamp(p.x, 0.0, double(std::max(m_clientWidth - 1, 0)));
            p.y = std::clamp(p.y, 0.0, double(std::max(m_clientHeight - 1, 0)));
            if (end)
                *end = p;
            if (!centred) {
                m_rubberBand[2] = int(p.x);
                m_rubberBand[3] = int(p.y);
            } else {
                // start is the middle: from 100 with the cursor at 130 or at 70, the band runs
                // from 70 to 130.
                const int dx = int(std::fabs(p.x - start->x)), dy = int(std::fabs(p.y - start->y));
                m_rubberBand[0] = int(start->x) - dx;
                m_rubberBand[1] = int(start->y) - dy;
                m_rubberBand[2] = int(start->x) + dx;
                m_rubberBand[3] = int(start->y) + dy;
            }
            if (e == MouseLoopEvent_LeftUp) {
                result = true;
                break;
            }
            // Set only on a move, so a click without one never shows a band.
            m_rubberBandShown = true;
            if (callback) {
                // A callback takes over the drawing; without one the window is repainted at once,
                // so the band keeps up with the mouse.
                callback(this, int(start->x), int(start->y), int(p.x), int(p.y));
            } else {
                Invalidate();
                Update();
            }
        } else if (e == MouseLoopEvent_Cancelled) {
            break;
        }
    }
    if (m_rubberBandShown) {
        m_rubberBandShown = false;
        Invalidate();
    }
    ViewportReleaseCapture();
    CheckCursorLeftPanel();
    return result;
}

// Common start of the navigation loops, to be paired with EndLoop.
void Viewport::BeginLoop(bool clearHighlights) {
    RemoveTags(false);
    const ViewportServices& services = GetViewportServices();
    if (clearHighlights && services.clearAllHighlights && services.clearAllHighlights())
        InvalidateViewports();
    ViewportSetCapture(GetHwnd());
    // m_detectedMovePending is not touched here, as the loop's first event may be the move saved
    // by DragDetect.
    m_captureCancelled = false;
}

// Pass timer as true if it may still be running, or it would go on firing after the loop. A saved
// move nobody fetched is dropped.
void Viewport::EndLoop(bool timer) {
    m_detectedMovePending = false;
    if (timer)
        platform::KillTimer(GetHwnd(), kViewportTimerId);
    ViewportReleaseCapture();
    CheckCursorLeftPanel();
}

// Works like a joystick: moves only record the offset from the start, and each timer event applies
// it through tick. The motion thus goes on while the mouse is held still, faster the further it is
// from the start.
void Viewport::ButtonDrag(const char16_t* button, bool clearHighlights,
                          const std::function<void(double dx, double dy)>& tick) {
    BeginLoop(clearHighlights);
    SetViewControlButtonActive(button, true);
    platform::SetTimer(GetHwnd(), kViewportTimerId, kViewportTimerMs);
    int x0 = 0, y0 = 0;
    // Offsets are differences of screen positions, so they do not depend on this window's origin.
    ViewportGetCursorPos(&x0, &y0);
    double dx = 0, dy = 0;
    for (;;) {
        const MouseLoopEvent e = GetNextMouseEvent(nullptr, kViewportTimerId);
        if (IsButtonUp(e) || e == MouseLoopEvent_Cancelled)
            break;
        if (e == MouseLoopEvent_Move) {
            int x = 0, y = 0;
            ViewportGetCursorPos(&x, &y);
            dx = x - x0;
            dy = y - y0;
        } else if (e == MouseLoopEvent_Timer) {
            tick(dx, dy);
        }
    }
    SetViewControlButtonActive(button, false);
    EndLoop(true);
}

void Viewport::ZoomButtonDrag() {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    const double depth0 = TargetDepth();
    // Fixed at the start: a depth of 10 gives a limit of 0.5 and a step of 0.1. The lower bounds
    // keep both above zero when the depth is 0.
    const double minDistance = std::max(0.05 * depth0, 0.05), minStep = std::max(0.01 * depth0, 0.02);
    const double sensitivity = settings.ZoomButtonSensitivity;
    // p holds the offset at which pushing began and lasts between ticks; 0 means not pushing.
    double p = 0;
    bool pushed = false;
    ButtonDrag(u"zoombtn", false, [&](double, double offset) {
        const double dy = settings.ReverseZoomButton ? -offset : offset;
        if (dy == 0)
            return;
        const double m = std::fabs(dy), power = m * sensitivity;
        double factor;
        if (dy < 0) {
            // Moving up zooms in. At sensitivity 1 an offset of -100 gives about 0.86 per tick.
            factor = std::pow(0.9985, power);
        } else {
            factor = std::pow(1.0015, power);
            // Zooming out ends the push, so the next one begins at the minimum step.
            p = 0;
        }
        if (!IsUsableFactor(factor))
            return;
        if (!m_camera.IsPerspective()) {
            m_camera.SetViewSize(factor * m_camera.GetViewSize());
        } else {
            const Point3d& camera = m_camera.GetCameraPoint();
            Point3d newCamera = m_target + (camera - m_target) * factor;
            // Closer than the limit, scaling would hardly move the camera. Camera and target
            // advance by the same step instead, so the zoom can go on through the target unless it
            // is the remembered point.
            if (dy < 0 && !(m_target == m_rememberedZoomPoint) &&
                PointDistance(newCamera, m_target) < minDistance) {
                double step = minStep;
                // The first push uses the minimum step. If it began at 50 pixels and the offset is
                // now 70, at sensitivity 1 the step is 1.04^20, about 2.2 times as long.
                if (p == 0)
                    p = dy;
                else if (m - std::fabs(p) > 0)
                    step = std::pow(1.04, (m - std::fabs(p)) * sensitivity) * minStep;
                pushed = true;
                newCamera = camera + m_camera.GetDirection() * step;
                m_target = m_target + m_camera.GetDirection() * step;
            }
            m_camera.SetCameraLocation(newCamera);
        }
        Invalidate();
        SyncLinkedOrthoViews(this);
    });
    // Pushing leaves the target very close to the camera. It goes back to the starting depth on
    // the line of sight, so later pans and rotations work at a useful scale.
    if (m_camera.IsPerspective() && pushed && TargetDepth() < depth0)
        m_target = m_camera.GetCameraPoint() + m_camera.GetDirection() * depth0;
}

void Viewport::PanButtonDrag() {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    // At sensitivity 1 an offset of 100 pixels gives 0.5, which Pan turns into 5% of the view size
    // per tick.
    const double speed = settings.PanButtonSensitivity * 0.005;
    const double sign = settings.ReversePanButton ? -1 : 1;
    // The vertical sign is opposite because window y grows downwards.
    ButtonDrag(u"panbtn", false,
               [&](double dx, double dy) { Pan(sign * speed * dx, -sign * speed * dy, 0); });
}

void Viewport::RotateButtonDrag() {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    ButtonDrag(u"rotatebtn", true, [&](double dx, double dy) {
        const double k = settings.RotateButtonSensitivity * 0.0005;
        // At sensitivity 1, 100 pixels turn the view 0.05 radians per tick; the limit of 0.3 is
        // reached at 600 pixels and prevents wild spinning.
        double yaw = std::clamp(dx * k, -0.3, 0.3), pitch = std::clamp(dy * k, -0.3, 0.3);
        if (settings.ReverseRotateButton)
            yaw = -yaw, pitch = -pitch;
        Rotate(yaw, pitch, 0, false);
    });
}

// Each move computes the zoom from the state saved at the press, not from the previous move, so
// rounding does not build up.
void Viewport::ZoomDrag(int x, int y) {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    BeginLoop(true);
    int sx = x, sy = y;
    ClientToScreen(&sx, &sy);
    const Point3d camera0 = m_camera.GetCameraPoint(), target0 = m_target;
    const double size0 = m_camera.GetViewSize();
    // Made before the first change and kept for the whole drag, like the hit point on it.
    const PlaneEquation reference = ZoomReferencePlane(m_camera, TargetDepth());
    Point3d hit0;
    const bool hasHit0 = HitPlane(m_camera, reference, x, y, &hit0);
    const bool nearCentre = IsNearCentre(x, y, m_clientWidth, m_clientHeight);
    for (;;) {
        const MouseLoopEvent e = GetNextMouseEvent(nullptr, 0);
        if (IsButtonUp(e) || e == MouseLoopEvent_Cancelled)
            break;
        if (e != MouseLoopEvent_Move)
            continue;
        int cxs = 0, cys = 0;
        ViewportGetCursorPos(&cxs, &cys);
        int v = cys - sy;
        if (settings.ReverseZoomButton)
            v = -v;
        // Upward drags zoom in: 100 pixels up give about 0.5, 70 pixels down about 2. v is negated
        // first, as the power takes an unsigned exponent.
        const double factor = v < 0 ? IntegerPower(0.993, unsigned(-v)) : IntegerPower(1.01, unsigned(v));
        if (!IsUsableFactor(factor))
            continue;
        if (m_camera.IsPerspective()) {
            m_camera.SetCameraLocation(target0 + (camera0 - target0) * factor);
        } else {
            // The correction below adds to the current location, so the location must start from
            // the saved one each time or the shifts would pile up.
            m_camera.SetCameraLocation(camera0);
            m_camera.SetViewSize(factor * size0);
        }
        if (hasHit0 && (!m_camera.IsPerspective() || !(m_target == m_rememberedZoomPoint) || !nearCentre)) {
            Point3d hit1;
            // Uses the press position, not the current cursor, because the point first grabbed is
            // the one to hold.
            if (HitPlane(m_camera, reference, x, y, &hit1)) {
                m_camera.SetCameraLocation(m_camera.GetCameraPoint() + (hit0 - hit1));
                // Target and camera get the same shift from their uncorrected places, which keeps
                // the direction.
                m_target = target0 + (hit0 - hit1);
            }
        }
        Invalidate();
        SyncLinkedOrthoViews(this);
    }
    EndLoop(false);
}

// Inside the inner area the view follows the mouse move by move. Outside it a timer keeps panning
// while the mouse rests near or beyond the edge.
void Viewport::PanDrag(int x, int y) {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    BeginLoop(true);
    PixelRect inner{85, 85, m_clientWidth - 85, m_clientHeight - 85};
    // A window of 170 pixels or less in either direction has no inner area left, so the whole
    // window serves.
    if (inner.IsEmpty())
        inner = {0, 0, m_clientWidth, m_clientHeight};
    // The area is widened around the press so that one near the edge does not start auto-pan at
    // once: a press at x = 20 moves the left side to -25.
    inner.left = std::min(inner.left, x - 45);
    inner.top = std::min(inner.top, y - 45);
    inner.right = std::max(inner.right, x + 45);
    inner.bottom = std::max(inner.bottom, y + 45);
    // Pan takes tenths of the view size, so a drag across the shorter side moves by one full view
    // size. The max avoids a division by zero.
    const double scale = 10.0 / std::max(1, std::min(m_clientWidth, m_clientHeight));
    double px = x, py = y;
    bool autoPan = false;
    double ax = 0, ay = 0;
    for (;;) {
        Point2d p;
        const MouseLoopEvent e = GetNextMouseEvent(&p, kViewportTimerId);
        if (IsButtonUp(e) || e == MouseLoopEvent_Cancelled)
            break;
        if (e == MouseLoopEvent_Move) {
            if (settings.DisableAutoPan || inner.Contains(int(p.x), int(p.y))) {
                Pan((px - p.x) * scale, -(py - p.y) * scale, 0);
                if (autoPan) {
                    platform::KillTimer(GetHwnd(), kViewportTimerId);
                    autoPan = false;
                }
            } else if (!autoPan) {
                // The crossing point becomes the anchor of the auto-pan. This move does not pan,
                // and further ones outside only change the speed.
                platform::SetTimer(GetHwnd(), kViewportTimerId, kViewportTimerMs);
                autoPan = true;
                ax = p.x;
                ay = p.y;
            }
            // Kept up to date during auto-pan too, so that coming back inside pans by the last
            // move and not by the whole way outside.
            px = p.x;
            py = p.y;
        } else if (e == MouseLoopEvent_Timer && autoPan) {
            // The timer event carries no mouse position, so the cursor is asked for and brought
            // into client coordinates like the anchor.
            int cx = 0, cy = 0;
            ViewportGetCursorPos(&cx, &cy);
            ScreenToClient(&cx, &cy);
            constexpr double kPerPixel = 0.0035714285714285713; // 1/280
            // At 28 pixels from the anchor this is 0.1, or 1% of the view size per tick.
            Pan((ax - cx) * kPerPixel, -(ay - cy) * kPerPixel, 0);
        }
    }
    // The button may be released outside the inner area with the timer still running.
    EndLoop(autoPan);
}

void Viewport::RotateDrag(int x, int y) {
    const ViewNavigationSettings& settings = GetViewNavigationSettings();
    BeginLoop(true);
    double px = x, py = y;
    for (;;) {
        Point2d p;
        const MouseLoopEvent e = GetNextMouseEvent(&p, 0);
        if (IsButtonUp(e) || e == MouseLoopEvent_Cancelled)
            break;
        if (e != MouseLoopEvent_Move)
            continue;
        // 0.35 degrees per pixel, in radians: a drag of 100 pixels turns the view by 35 degrees.
        constexpr double kPerPixel = M_PI / 180 * 0.35;
        double yaw = (px - p.x) * kPerPixel, pitch = (py - p.y) * kPerPixel;
        if (settings.ReverseRotateMouse)
            yaw = -yaw, pitch = -pitch;
        Rotate(yaw, pitch, 0, false);
        // Rotation builds on the current camera, so each move must count only from the previous
        // one.
        px = p.x;
        py = p.y;
    }
    EndLoop(false);
}

// The swap applies to 3D views only; other views pan even when it is set.
void Viewport::PanOrRotateDrag(int x, int y) {
    if (GetViewNavigationSettings().SwapPanRotateMouse && Is3D())
        RotateDrag(x, y);
    else
        PanDrag(x, y);
}

// Does not test Is3D itself: callers must do so first, as the press handlers do.
void Viewport::RotateOrPanDrag(int x, int y) {
    if (GetViewNavigationSettings().SwapPanRotateMouse)
        PanDrag(x, y);
    else
        RotateDrag(x, y);
}

// Offers the wheel first to a scrollable element, then to the viewport under the cursor, then to
// the active one. A visible flyout or a hidden viewport lets it lapse.
void RouteMouseWheelToViewport(platform::WPARAM wParam, platform::LPARAM lParam) {
    // Guards against re-entry: a hook or the zoom may cause another wheel message, which is then
    // ignored instead of recursing.
    static bool inside = false;
    if (inside)
        return;
    inside = true;
    const ViewportServices& services = GetViewportServices();
    const bool scrolled = services.routeWheelToScrollable && services.routeWheelToScrollable(wParam, lParam);
    if (!scrolled && !(services.isAnyFlyoutVisible && services.isAnyFlyoutVisible())) {
        Viewport* viewport = GetViewportUnderCursor();
        if (!viewport)
            viewport = GetActiveViewport();
        if (viewport && viewport->IsVisible())
            viewport->OnMouseWheel(wParam, lParam);
    }
    inside = false;
}
