// What the viewports need of the window system and of their neighbours (point input and selection, the
// command engine, the view settings, the construction plane, the main window). Each neighbour installs its
// entries when it starts; an entry left empty does the headless default stated beside it, so viewports work
// alone in tests and before the toolkit binds windows to widgets.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "platform/Message.h"

class Viewport;
class ViewPanel;

// Window messages of the viewport windows (the Windows numbers).
namespace vynmsg {
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CANCELMODE = 0x001F;
inline constexpr std::uint32_t WM_NCDESTROY = 0x0082;
using platform::MK_CONTROL;
using platform::MK_SHIFT;
using platform::WM_CAPTURECHANGED;
using platform::WM_LBUTTONDOWN;
using platform::WM_LBUTTONUP;
using platform::WM_MBUTTONDOWN;
using platform::WM_MBUTTONUP;
using platform::WM_MOUSELEAVE;
using platform::WM_MOUSEMOVE;
using platform::WM_MOUSEWHEEL;
using platform::WM_RBUTTONDOWN;
using platform::WM_RBUTTONUP;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;

// lParam of a mouse message: the signed 16-bit halves.
inline platform::LPARAM MakePointParam(int x, int y) {
    return platform::LPARAM((std::uint32_t(std::uint16_t(x))) | (std::uint32_t(std::uint16_t(y)) << 16));
}
inline int PointParamX(platform::LPARAM l) {
    return std::int16_t(std::uint16_t(std::uintptr_t(l) & 0xffff));
}
inline int PointParamY(platform::LPARAM l) {
    return std::int16_t(std::uint16_t((std::uintptr_t(l) >> 16) & 0xffff));
}
} // namespace vynmsg

// A screen rectangle: left, top inclusive; right, bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The window system as the viewports use it. Headless defaults: the capture is one remembered window, the
// cursor is where the last mouse message was (or where a test puts it), key states are set by tests, a
// child window's client origin on screen is its top-level window's rectangle plus the child rectangles,
// and there is no native window to present into.
struct ViewportWindowServices {
    std::function<void(platform::HWND)> setCapture;
    std::function<void()> releaseCapture;
    std::function<platform::HWND()> getCapture;
    std::function<void(int* x, int* y)> getCursorPos;
    // Negative when the key is down.
    std::function<short(int virtualKey)> getKeyState;
    // The window under a screen point (the deepest child).
    std::function<platform::HWND(int x, int y)> windowFromPoint;
    // Marks the window for repainting; updateWindow paints it now when marked.
    std::function<void(platform::HWND)> invalidateWindow;
    std::function<void(platform::HWND)> updateWindow;
    // Places (screen coordinates) and shows or hides a window.
    std::function<void(platform::HWND, const PixelRect& screen, bool show)> placeWindow;
    // Adds the window's client origin on screen to the point; false when it cannot tell.
    std::function<bool(platform::HWND, int* x, int* y)> clientToScreen;
    // The native window (an X11 window id) the device layer presents a viewport into; 0 for none.
    std::function<std::uintptr_t(platform::HWND)> getNativeWindow;
};

// The small page of a viewport's zoom, pan and rotate buttons: a window of the interface inside the
// viewport, over its bottom edge. The interface makes one for each viewport when it has pages; a viewport
// works without one.
class ViewControlsWindow {
public:
    virtual ~ViewControlsWindow() = default;
    // Moves the window to the rectangle (client coordinates of the viewport) and shows or hides it.
    virtual void Place(const PixelRect& rect, bool show) = 0;
    // Puts the script property "active" of the page's element with the id.
    virtual void SetButtonActive(const char16_t* id, bool active) = 0;
};

// The View settings that navigation reads (section "View" of vyn.ini), installed by the View object.
struct ViewNavigationSettings {
    int RotationStyle = 0; // 0 World, 1 Free, 2 FirstPerson
    bool ReverseRotateButton = false;
    bool ReverseRotateMouse = false;
    bool ReversePanButton = false;
    bool ReverseScrollWheel = false;
    bool ReverseZoomButton = false;
    bool SwapPanRotateMouse = false;
    bool DisableAutoPan = false;
    double ZoomButtonSensitivity = 1;
    double PanButtonSensitivity = 1;
    double RotateButtonSensitivity = 1;
    bool LinkOrthoViews = false;
    bool ShowViewControls = true;
};

// The neighbours' operations. Empty entries: nothing waits, no command runs, no picker, no grid snap, the
// world plane for every view.
struct ViewportServices {
    // Point input and selection.
    std::function<bool()> hasActivePointPicker;
    std::function<bool()> clearAllHighlights;
    std::function<void(Viewport*, int x, int y)> selectionMouseDown;
    std::function<void(Viewport*, int x, int y)> updateHighlightAtPoint;
    std::function<void(const ParamPlane&, Point3d&)> snapToGrid;
    // Command execution: a command is running or pending; something is waited on; the waited-on object's
    // viewport input (message code as in WM_*, viewport, x, y); ending its wait; the done and cancel buttons
    // of the command panel; repeating the last command.
    std::function<bool()> isCommandRunning;
    std::function<bool()> isWaiting;
    std::function<void(std::uint32_t message, Viewport*, int x, int y)> forwardToWaitingObject;
    std::function<void(int result)> endWait;
    std::function<bool()> pressDoneButton;
    std::function<bool()> pressCancelElement;
    std::function<void()> repeatLastCommand;
    // Point read-out fields.
    std::function<void(const Point3d&)> setPointTextFields;
    std::function<void()> clearPointTextFields;
    // The global construction plane, and whether it applies to all views (else only to the 3D view).
    std::function<ParamPlane()> getConstructionPlane;
    std::function<bool()> constructionPlaneForAllViews;
    // With the plane applied to all views: the ortho views are turned to it (empty: true).
    std::function<bool()> constructionPlaneOrientOrthoViews;
    std::function<void()> resetConstructionPlane;
    // The main window's view panel, and giving the keyboard focus to the main window.
    std::function<ViewPanel*()> getMainViewPanel;
    std::function<void()> focusMainWindow;
    // A flyout window is shown.
    std::function<bool()> isAnyFlyoutVisible;
    // A mouse wheel message a scrollable page element takes instead of the viewports.
    std::function<bool(platform::WPARAM, platform::LPARAM)> routeWheelToScrollable;
    // Picking a point for the zoom area: true with the point when the pick finished; snapped tells whether
    // an object snap made it. Empty: the zoom area does nothing.
    std::function<bool(Viewport*, Point3d* point, bool* snapped)> pickZoomAreaPoint;
    // The zoom-area prompts: pushing and popping the page of the command panel and switching to the second
    // prompt.
    std::function<void(bool push)> zoomAreaPage;
    std::function<void()> zoomAreaSecondPrompt;
};

ViewportWindowServices& GetViewportWindowServices();
ViewportServices& GetViewportServices();
ViewNavigationSettings& GetViewNavigationSettings();

// The window-system calls with their headless defaults.
void ViewportSetCapture(platform::HWND hwnd);
void ViewportReleaseCapture();
platform::HWND ViewportGetCapture();
void ViewportGetCursorPos(int* x, int* y);
bool IsViewportKeyDown(int virtualKey);
platform::HWND ViewportWindowFromPoint(int x, int y);
bool ViewportClientToScreen(platform::HWND hwnd, int* x, int* y);
std::uintptr_t ViewportNativeWindow(platform::HWND hwnd);
// Headless: where the cursor is and which keys are down.
void SetHeadlessCursorPos(int x, int y);
void SetHeadlessKeyDown(int virtualKey, bool down);
// The tick count of the calling thread's loop clock (milliseconds).
std::uint32_t ViewportTickCount();
