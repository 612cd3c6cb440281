// Windows as objects with a window procedure, named by HWND handles. A window belongs to the thread that
// created it: its messages are handled there, and only that thread destroys it.
//
// A window keeps its own place, visibility, show state and title. Without a native peer it is headless:
// the functions below change those fields (and send WM_SIZE as a window system would), which is all
// layout code and its tests need. The UI binds a window to a GTK widget by giving it a NativeWindowPeer
// (platform/gtk/GtkWindows.h); the peer then carries each change to the screen and reports the window
// system's own changes back through the Note... members.
#pragma once

#include "platform/Message.h"
#include "platform/TimerQueue.h"

#include "platform/Text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// What stands for a window on screen. Calls come after the window's own fields changed.
class NativeWindowPeer {
public:
    virtual ~NativeWindowPeer() = default;
    // A top-level window: its client area in screen coordinates; a child: its rectangle in the parent's
    // client area.
    virtual void SetBounds(const Rect& rect) = 0;
    virtual void Show(int command) = 0;
    virtual void SetTitle(WStringView title) = 0;
    // Frame and caption of a top-level window on or off.
    virtual void SetFramed(bool) {}
    // The window takes input (true) or not.
    virtual void SetEnabled(bool) {}
    // The window is being destroyed (after WM_DESTROY); the peer goes right after.
    virtual void Destroy() {}
};

class Window {
public:
    Window();
    // Destroys the window when it is still alive; by then only the base procedure sees WM_DESTROY, so a
    // derived class that handles it destroys the window in its own destructor.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window on the calling thread (which gets a message queue) and sends it WM_CREATE;
    // null when it already exists or WM_CREATE answered -1.
    HWND Create(HWND owner = nullptr);
    // The same for a child window placed in the parent's client area.
    HWND CreateChild(HWND parent);
    HWND GetHwnd() const { return m_hwnd; }
    HWND GetOwner() const { return m_owner; }
    HWND GetParent() const { return m_parent; }
    ThreadId GetThreadId() const { return m_thread; }

    // The native peer (owned by the window from now on); null makes the window headless again.
    void SetNativePeer(std::unique_ptr<NativeWindowPeer> peer);
    NativeWindowPeer* GetNativePeer() const { return m_peer.get(); }

    // What the window system changed by itself (the user moved, resized, maximised the window), told by
    // the peer: the fields follow and WM_MOVE / WM_SIZE / WM_WINDOWPOSCHANGED are sent as they apply.
    void NoteNativeBounds(const Rect& rect);
    void NoteNativeState(bool visible, bool minimized, bool maximized);

    // The fields (see the free functions below).
    const Rect& GetRect() const { return m_rect; }
    bool IsVisible() const { return m_visible; }
    bool IsMinimized() const { return m_minimized; }
    bool IsMaximized() const { return m_maximized; }
    const WString& GetTitle() const { return m_title; }
    // The last normal (neither minimised nor maximised) rectangle.
    const Rect& GetNormalRect() const { return m_normalRect; }
    bool IsFramed() const { return m_framed; }
    bool IsEnabled() const { return m_enabled; }

    // The window procedure. The base answers with DefWindowProc.
    virtual LRESULT WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    friend bool DestroyWindow(HWND);
    friend bool SetWindowPos(HWND, int, int, int, int, std::uint32_t);
    friend bool ShowWindow(HWND, int);
    friend bool SetWindowText(HWND, WStringView);
    friend bool SetWindowFramed(HWND, bool);
    friend bool EnableWindow(HWND, bool);
    void ApplyRect(const Rect& rect, bool fromNative);

    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;
    HWND m_parent = nullptr;
    ThreadId m_thread = 0;
    bool m_destroying = false;
    Rect m_rect;
    Rect m_normalRect;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_maximized = false;
    bool m_framed = true;
    bool m_enabled = true;
    WString m_title;
    std::unique_ptr<NativeWindowPeer> m_peer;
};

// WM_CLOSE destroys the window; every other message answers 0.
LRESULT DefWindowProc(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// True while the handle names a live window.
bool IsWindow(HWND hwnd);
// The object behind a live window; null otherwise.
Window* GetWindowObject(HWND hwnd);
// Sends WM_DESTROY, kills the window's timers and forgets the handle. Only the owner thread may; false
// otherwise or when the handle is not a window.
bool DestroyWindow(HWND hwnd);
// The parent of a child window; null for a top-level window or a handle that is not a window.
HWND GetParent(HWND hwnd);
// The top-level window a window lies in (itself when it is one); GetAncestor(GA_ROOT).
HWND GetRootWindow(HWND hwnd);
// The live windows of a thread, in the order they were made.
std::vector<HWND> GetThreadWindows(ThreadId thread);
ThreadId GetWindowThreadId(HWND hwnd);

// Places the window: x, y in the parent's client area for a child, in screen coordinates for a top-level
// window (its client area); SWP_NOMOVE / SWP_NOSIZE keep position or size, SWP_SHOWWINDOW shows it. A
// changed size sends WM_SIZE. Window thread only.
bool SetWindowPos(HWND hwnd, int x, int y, int cx, int cy, std::uint32_t flags);
// The window's rectangle: a child's in its parent's client area, a top-level window's client area on the
// screen. False when the handle is not a window.
bool GetWindowRect(HWND hwnd, Rect& rect);
// The client area: (0, 0, width, height).
bool GetClientRect(HWND hwnd, Rect& rect);
// SW_* commands; answers whether the window was visible before. A maximise or restore of a top-level
// window goes through WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool IsIconic(HWND hwnd);
bool SetWindowText(HWND hwnd, WStringView text);
WString GetWindowText(HWND hwnd);
// Frame and caption of a top-level window (WS_CAPTION | WS_THICKFRAME).
bool SetWindowFramed(HWND hwnd, bool framed);
bool IsWindowFramed(HWND hwnd);
// Lets the window take input or not (a modal dialog disables its owner); answers whether it was disabled
// before. A new window is enabled.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

// Queues the message for the window's thread; false when the handle is not a window.
bool PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure; from another thread the message is handled on the window's thread while
// this one waits (and handles what is sent to it). 0 when the handle is not a window.
LRESULT SendMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// Window timers deliver WM_TIMER (wParam = id) to the window, or call proc instead when one is given;
// thread timers (hwnd null) need a proc or are read from the queue as WM_TIMER with a null window.
// Timers live on the calling thread's queue, which for a window timer must be the window's thread.
// Returns the timer id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs, TimerProc proc = {});
// The same, firing once.
UINT_PTR SetOneShotTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs, TimerProc proc = {});
bool KillTimer(HWND hwnd, UINT_PTR id);

} // namespace platform
