// Navigation with a 3D mouse: the device's motion readings turn, pan and zoom the active viewport (or move
// a perspective camera), and its reset button resets the view, by the 3D-mouse settings of the view
// object. The device is reached through an input source; the program's own source talks to the spacenav
// daemon over its socket, watched by the main loop. Without a daemon nothing happens.
#pragma once

#include <functional>
#include <memory>

// One reading of the device's sensor: the cap's translation and its rotation as an axis with an angle.
struct ThreeDMouseMotion {
    double x = 0, y = 0, z = 0;
    double axisX = 0, axisY = 0, axisZ = 0, angle = 0;
};

// The key code of the device button that resets the active view.
inline constexpr int kThreeDMouseResetKey = 31;

// Where motion and key events come from. Connect starts delivering them on the UI thread (false: no
// device, nothing will come); Disconnect stops.
class ThreeDMouseSource {
public:
    virtual ~ThreeDMouseSource() = default;
    virtual bool Connect(std::function<void(const ThreeDMouseMotion&)> onMotion,
                         std::function<void(int key)> onKey) = 0;
    virtual void Disconnect() = 0;
};

// The spacenav daemon's source (a source that never connects when the program is built without it).
std::unique_ptr<ThreeDMouseSource> MakeSpacenavSource();

// Called last by the main window's start: connects the source (none given: the daemon's). A source that
// does not connect is dropped silently.
void Connect3DMouse(std::unique_ptr<ThreeDMouseSource> source = nullptr);
// Called when the main window goes.
void Disconnect3DMouse();
bool Is3DMouseConnected();

// The event handlers, on the active viewport (nothing without one or without a connected device).
void OnSensorInput(const ThreeDMouseMotion& motion);
void OnDeviceKey(int code);
