/*
 * Turns the readings of a 3D mouse into movement of the active viewport. One source object, kept
 * in a function-local static, is both the event feed and the connected flag: the handlers do
 * nothing while it is null. With spacenav support built in, the daemon's socket wakes the main
 * loop, which drains the queued events and hands motions and button presses to OnSensorInput and
 * OnDeviceKey. A motion is applied as rotation, then pan, then zoom, under settings read afresh
 * for each reading, so a changed setting counts from the next one.
 */
#include "ui/ThreeDMouse.h"

#include <cmath>

#include "core/Log.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "objectmodel/ObjectModel.h"

#if VYN_HAVE_SPNAV
#include <glib-unix.h>
#include <spnav.h>
#endif

namespace {

struct ThreeDMouseConnection {
    std::unique_ptr<ThreeDMouseSource> source;
};

ThreeDMouseConnection& Connection() {
    static ThreeDMouseConnection connection;
    return connection;
}

bool Finite(double a, double b, double c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

ThreeDMouseSettings CurrentSettings() {
    const ViewObject* view = GetViewObject();
    return view ? view->Settings().mouse3d : ThreeDMouseSettings();
}

#if VYN_HAVE_SPNAV
// The spacenav daemon: its socket is watched by the main loop; each motion event becomes one reading (the
// rotation vector split into its axis and length), the first button the reset key.
class SpacenavSource final : public ThreeDMouseSource {
public:
    ~SpacenavSource() override { Disconnect(); }

    bool Connect(std::function<void(const ThreeDMouseMotion&)> onMotion,
                 std::function<void(int)> onKey) override {
        if (spnav_open() == -1)
            return false;
        const int fd = spnav_fd();
        // The connection is already open here but m_open is not set, so Disconnect would not close
        // it: this path has to.
        if (fd < 0) {
            spnav_close();
            return false;
        }
        m_onMotion = std::move(onMotion);
        m_onKey = std::move(onKey);
        m_watch = g_unix_fd_add(fd, G_IO_IN, &SpacenavSource::OnReadable, this);
        m_open = true;
        return true;
    }

    void Disconnect() override {
        // The watch goes before the socket closes, so the main loop is not left polling a closed
        // descriptor. Both members are reset, so the destructor's call after an earlier Disconnect
        // does nothing.
        if (m_watch)
            g_source_remove(m_watch);
        m_watch = 0;
        if (m_open)
            spnav_close();
        m_open = false;
    }

private:
    static gboolean OnReadable(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<SpacenavSource*>(data);
        spnav_event event;
        while (spnav_poll_event(&event)) {
            if (event.type == SPNAV_EVENT_MOTION) {
                ThreeDMouseMotion motion;
                motion.x = event.motion.x;
                motion.y = event.motion.y;
                motion.z = event.motion.z;
                const double rx = event.motion.rx, ry = event.motion.ry, rz = event.motion.rz;
                motion.angle = std::sqrt(rx * rx + ry * ry + rz * rz);
                // A reading of (3, 0, 4) gives angle 5 and axis (0.6, 0, 0.8). Without rotation
                // the axis stays zero, which avoids dividing by zero.
                if (motion.angle > 0) {
                    motion.axisX = rx / motion.angle;
                    motion.axisY = ry / motion.angle;
                    motion.axisZ = rz / motion.angle;
                }
                if (self->m_onMotion)
                    self->m_onMotion(motion);
            } else if (event.type == SPNAV_EVENT_BUTTON && event.button.press && self->m_onKey) {
                // Only presses count. Buttons are numbered from 0: button 0 becomes the reset key,
                // button 1 becomes code 2, which OnDeviceKey ignores.
                self->m_onKey(event.button.bnum == 0 ? kThreeDMouseResetKey : event.button.bnum + 1);
            }
        }
        return G_SOURCE_CONTINUE;
    }

    std::function<void(const ThreeDMouseMotion&)> m_onMotion;
    std::function<void(int)> m_onKey;
    guint m_watch = 0;
    bool m_open = false;
};
#endif

} // namespace

std::unique_ptr<ThreeDMouseSource> MakeSpacenavSource() {
#if VYN_HAVE_SPNAV
    return std::make_unique<SpacenavSource>();
#else
    return nullptr;
#endif
}

void Connect3DMouse(std::unique_ptr<ThreeDMouseSource> source) {
    Disconnect3DMouse();
    if (!source)
        source = MakeSpacenavSource();
    if (!source)
        return;
    // The source is stored only after Connect succeeds, so an event delivered during Connect finds
    // no connected device and is dropped.
    if (!source->Connect([](const ThreeDMouseMotion& motion) { OnSensorInput(motion); },
                         [](int key) { OnDeviceKey(key); }))
        return;
    VYN_LOG("3D mouse connected");
    Connection().source = std::move(source);
}

void Disconnect3DMouse() {
    // Moving the source out first makes Is3DMouseConnected false while it shuts down; it is
    // destroyed when this block ends.
    if (std::unique_ptr<ThreeDMouseSource> source = std::move(Connection().source))
        source->Disconnect();
}

bool Is3DMouseConnected() {
    return Connection().source != nullptr;
}

void OnDeviceKey(int code) {
    if (!Is3DMouseConnected() || code != kThreeDMouseResetKey)
        return;
    if (Viewport* viewport = GetActiveViewport())
        viewport->ResetOrFit(ResetMode_FitSelectedOrAllIfUnchanged);
}

void OnSensorInput(const ThreeDMouseMotion& motion) {
    if (!Is3DMouseConnected())
        return;
    Viewport* viewport = GetActiveViewport();
    if (!viewport)
        return;
    const ThreeDMouseSettings s = CurrentSettings();

    // Rotation turns only 3D views.
    if (viewport->Is3D() && Finite(motion.axisX, motion.axisY, motion.axisZ) && std::isfinite(motion.angle) &&
        motion.angle != 0) {
        double angle = motion.angle;
        // A speed of zero or less leaves the reading unscaled instead of stopping the movement;
        // pan and zoom speeds work the same way.
        if (s.rotationSpeed > 0)
            angle *= s.rotationSpeed;
        if (s.reverseRotation)
            angle = -angle;
        // An angle of 512 about the x axis gives g = -0.5, so a = -0.5 and b and c are 0.
        const double g = angle * (-1.0 / 1024);
        const double a = g * motion.axisX;
        double b = g * motion.axisY, c = g * motion.axisZ;
        if (s.swapTwistTilt)
            std::swap(b, c);
        const double tilt = s.allowRotationTilt ? b : 0;
        viewport->Rotate(c, a, tilt, false);
    }

    if (!Finite(motion.x, motion.y, motion.z))
        return;
    double px = -motion.x / 256, py = -motion.y / 256, pz = -motion.z / 256;
    // The swap comes before the reversals and speeds, so those follow the resulting movement: a
    // swapped device z is reversed and scaled as pan.
    if (s.swapPanZoom)
        std::swap(py, pz);
    if (s.reversePan) {
        px = -px;
        py = -py;
    }
    if (s.panSpeed > 0) {
        px *= s.panSpeed;
        py *= s.panSpeed;
    }
    if (px != 0 || py != 0)
        viewport->Pan(px, py, 0);

    if (pz == 0)
        return;
    if (s.reverseZoom)
        pz = -pz;
    // In a 3D view this adds to reverseZoom: with both set, the two reversals cancel out.
    if (viewport->Is3D() && s.reverse3DViewZoom)
        pz = -pz;
    if (s.zoomSpeed > 0)
        pz *= s.zoomSpeed;
    ViewCamera& camera = viewport->GetCamera();
    if (!camera.IsPerspective() || s.zoomApproachTarget) {
        // The factor grows with the push: a device z of 256 gives pz = -1 and 0.9985^100, about
        // 0.86; the opposite push gives about 1.16.
        const double factor = std::pow(pz < 0 ? 0.9985 : 1.0015, std::fabs(pz) * 100);
        if (factor > 0)
            viewport->Zoom(factor, nullptr, false);
        return;
    }
    // A perspective camera moves along its view; the target is pushed ahead when the camera reaches it.
    const Point3d direction = camera.GetDirection();
    // With pz = -1 the eye moves 12 times the direction vector forwards.
    const Point3d eye = camera.GetCameraPoint() + direction * (pz * -12);
    camera.SetCameraLocation(eye);
    // The dot product measures how far the target lies ahead of the new eye; below 1, or behind
    // it, the target is set one direction vector ahead.
    if ((viewport->GetTarget() - eye).Dot(direction) < 1)
        viewport->SetTarget(eye + direction);
    viewport->Invalidate();
}
