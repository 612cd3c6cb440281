// Windows as objects with a window procedure, named by HWND handles. A window belongs to the thread that
// created it: its messages are handled there, and only that thread destroys it. Until the UI binds them to
// GTK widgets, windows are headless: they take messages and nothing more.
#pragma once

#include "platform/Message.h"
#include "platform/TimerQueue.h"

#include <cstdint>
#include <vector>

namespace platform {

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
    HWND GetHwnd() const { return m_hwnd; }
    HWND GetOwner() const { return m_owner; }
    ThreadId GetThreadId() const { return m_thread; }

    // The window procedure. The base answers with DefWindowProc.
    virtual LRESULT WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    friend bool DestroyWindow(HWND);
    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;
    ThreadId m_thread = 0;
    bool m_destroying = false;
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
// The live windows of a thread, in the order they were made.
std::vector<HWND> GetThreadWindows(ThreadId thread);
ThreadId GetWindowThreadId(HWND hwnd);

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
