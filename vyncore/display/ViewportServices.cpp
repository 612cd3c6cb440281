/*
 * Sends each window-system call of the viewports to the entry installed in one shared table or,
 * when that entry is empty, to a headless state kept in memory. The choice is made anew on each
 * call and for each entry on its own. Entries that belong together, such as those that set,
 * release and get the capture, therefore have to be installed together, or one call would write to
 * the host and another read the headless state.
 */
#include "display/ViewportServices.h"

#include <map>

#include "display/Viewport.h"
#include "platform/MessageQueue.h"

namespace {

struct HeadlessState {
    platform::HWND capture = nullptr;
    int cursorX = 0, cursorY = 0;
    std::map<int, bool> keys;
};

// Built on the first call, so it can be used whatever the order in which other files' statics are
// set up. All windows and threads of the process share this one state.
HeadlessState& Headless() {
    static HeadlessState state;
    return state;
}

} // namespace

ViewportWindowServices& GetViewportWindowServices() {
    static ViewportWindowServices services;
    return services;
}

ViewportServices& GetViewportServices() {
    static ViewportServices services;
    return services;
}

ViewNavigationSettings& GetViewNavigationSettings() {
    static ViewNavigationSettings settings;
    return settings;
}

void ViewportSetCapture(platform::HWND hwnd) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.setCapture)
        services.setCapture(hwnd);
    else
        Headless().capture = hwnd;
}

void ViewportReleaseCapture() {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.releaseCapture)
        services.releaseCapture();
    else
        Headless().capture = nullptr;
}

platform::HWND ViewportGetCapture() {
    const ViewportWindowServices& services = GetViewportWindowServices();
    return services.getCapture ? services.getCapture() : Headless().capture;
}

void ViewportGetCursorPos(int* x, int* y) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.getCursorPos) {
        services.getCursorPos(x, y);
        return;
    }
    *x = Headless().cursorX;
    *y = Headless().cursorY;
}

bool IsViewportKeyDown(int virtualKey) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    // Only the sign bit counts: -32768 means down, while 1, a key that is toggled on but not held,
    // means up.
    if (services.getKeyState)
        return services.getKeyState(virtualKey) < 0;
    auto it = Headless().keys.find(virtualKey);
    // A key that was never set reads as up, and find() keeps the query from adding an entry to the
    // map.
    return it != Headless().keys.end() && it->second;
}

platform::HWND ViewportWindowFromPoint(int x, int y) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.windowFromPoint)
        return services.windowFromPoint(x, y);
    // Headless: the last made visible viewport whose screen rectangle holds the point.
    platform::HWND found = nullptr;
    const std::shared_ptr<platform::MessageQueue> queue = platform::GetCurrentMessageQueue();
    if (!queue)
        return nullptr;
    for (platform::HWND hwnd : platform::GetThreadWindows(queue->GetThreadId())) {
        auto* viewport = dynamic_cast<Viewport*>(platform::GetWindowObject(hwnd));
        // The loop doesn't stop at a match: a later window in the list replaces an earlier one,
        // which settles overlaps.
        if (viewport && viewport->IsVisible() && viewport->GetScreenRect().Contains(x, y))
            found = hwnd;
    }
    return found;
}

bool ViewportClientToScreen(platform::HWND hwnd, int* x, int* y) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.clientToScreen)
        return services.clientToScreen(hwnd, x, y);
    // On this failure the point is left as it was.
    if (!platform::IsWindow(hwnd))
        return false;
    // A top-level window's rectangle is on the screen, a child's in its parent's client area.
    for (platform::HWND at = hwnd; at; at = platform::GetParent(at)) {
        // Example: for a child at (10, 20) in a top-level window at (100, 50), the point (3, 4)
        // becomes (13, 24) and then (113, 74).
        platform::Rect rect;
        platform::GetWindowRect(at, rect);
        *x += rect.left;
        *y += rect.top;
    }
    return true;
}

std::uintptr_t ViewportNativeWindow(platform::HWND hwnd) {
    const ViewportWindowServices& services = GetViewportWindowServices();
    return services.getNativeWindow ? services.getNativeWindow(hwnd) : 0;
}

void SetHeadlessCursorPos(int x, int y) {
    Headless().cursorX = x;
    Headless().cursorY = y;
}

void SetHeadlessKeyDown(int virtualKey, bool down) {
    Headless().keys[virtualKey] = down;
}

std::uint32_t ViewportTickCount() {
    // 32 bits hold about 49.7 days of milliseconds, so compare two ticks by their unsigned
    // difference, not by which is larger.
    return std::uint32_t(platform::EnsureMessageQueue().GetClock().NowMs());
}
