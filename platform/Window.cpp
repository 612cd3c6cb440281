/*
 * Keeps a process-wide table from handles to Window objects and their threads, and builds the
 * window functions on it. Create enters a window in the table and DestroyWindow takes it out; in
 * between, functions given a handle look it up first, so a dead handle gives false, null or 0
 * instead of a stale pointer. SetWindowPos, ShowWindow and the other setters refuse calls from
 * other threads, because the mutex guards the table and the handle counter, not the window's
 * fields. Rectangle changes meet in ApplyRect and show state changes in NoteNativeState, whether
 * they come from the program or from the native peer.
 */
#include "platform/Window.h"

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct WindowRecord {
    Window* window;
    ThreadId thread;
};

std::mutex g_windowsMutex;
// Keyed by handle value; handle values only grow, so ordering by key is creation order.
std::map<std::uintptr_t, WindowRecord>& Windows() {
    // Never deleted, so a Window destroyed during static destruction still finds the map. Callers
    // hold g_windowsMutex.
    static auto* windows = new std::map<std::uintptr_t, WindowRecord>();
    return *windows;
}
std::uintptr_t g_nextHandle = 0x10000;

// Copies the record out, so the lock is released before a caller runs a window procedure, which
// may itself call functions that lock this non-recursive mutex.
bool FindRecord(HWND hwnd, WindowRecord& record) {
    std::lock_guard lock(g_windowsMutex);
    auto it = Windows().find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == Windows().end())
        return false;
    record = it->second;
    return true;
}

UINT_PTR StartTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs, bool repeat, TimerProc proc) {
    if (hwnd && GetWindowThreadId(hwnd) != GetCurrentThreadId())
        return 0;
    MessageQueue& queue = EnsureMessageQueue();
    return queue.GetTimers().Set(hwnd, id, elapseMs, repeat, std::move(proc), queue.GetClock().NowMs());
}

} // namespace

Window::Window() = default;

Window::~Window() {
    if (m_hwnd && !DestroyWindow(m_hwnd)) {
        // Destroyed from another thread: no WM_DESTROY, but the handle must not outlive the object.
        std::lock_guard lock(g_windowsMutex);
        Windows().erase(reinterpret_cast<std::uintptr_t>(m_hwnd));
    }
}

HWND Window::CreateChild(HWND parent) {
    if (m_hwnd || !IsWindow(parent))
        return nullptr;
    // Set before Create so that a WM_CREATE handler already sees the parent; taken back if
    // creation fails.
    m_parent = parent;
    HWND hwnd = Create(nullptr);
    if (!hwnd)
        m_parent = nullptr;
    return hwnd;
}

void Window::SetNativePeer(std::unique_ptr<NativeWindowPeer> peer) {
    m_peer = std::move(peer);
}

// The single place where m_rect changes. The fields are updated before the peer and the window
// procedure are called, so handlers read the new rectangle. With fromNative the peer is not told,
// since the change came from it. WM_MOVE and WM_SIZE are each sent only when position or size
// really differs.
void Window::ApplyRect(const Rect& rect, bool fromNative) {
    const bool moved = rect.left != m_rect.left || rect.top != m_rect.top;
    const bool sized = rect.Width() != m_rect.Width() || rect.Height() != m_rect.Height();
    m_rect = rect;
    if (!m_minimized && !m_maximized)
        m_normalRect = rect;
    if (!fromNative && m_peer && (moved || sized))
        m_peer->SetBounds(rect);
    if (moved)
        WindowProc(WM_MOVE, 0, MakeLParam(rect.left, rect.top));
    if (sized) {
        WPARAM kind = m_minimized ? SIZE_MINIMIZED : m_maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        WindowProc(WM_SIZE, kind, MakeLParam(rect.Width(), rect.Height()));
    }
}

void Window::NoteNativeBounds(const Rect& rect) {
    // This also stops the echo when a peer reports back the bounds SetWindowPos has just given it.
    if (!m_hwnd || rect == m_rect)
        return;
    // WM_WINDOWPOSCHANGING is sent while the fields still hold the old rectangle,
    // WM_WINDOWPOSCHANGED after WM_MOVE and WM_SIZE. The change has already happened on screen, so
    // edits a handler makes to pos are not applied.
    WINDOWPOS pos{m_hwnd, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER};
    WindowProc(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    ApplyRect(rect, true);
    WindowProc(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// Takes the complete new state and returns early when nothing differs, so ShowWindow and a peer
// can both report the same change and the messages go out once. Unlike in NoteNativeBounds, the
// fields are already changed when WM_WINDOWPOSCHANGING arrives.
void Window::NoteNativeState(bool visible, bool minimized, bool maximized) {
    if (!m_hwnd || (visible == m_visible && minimized == m_minimized && maximized == m_maximized))
        return;
    m_visible = visible;
    m_minimized = minimized;
    m_maximized = maximized;
    WINDOWPOS pos{m_hwnd,         m_rect.left,     m_rect.top,
                  m_rect.Width(), m_rect.Height(), SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE};
    WindowProc(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    WindowProc(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // The rectangle is untouched here, so ApplyRect announces nothing; minimising sends its own
    // WM_SIZE, with size 0.
    if (minimized)
        WindowProc(WM_SIZE, SIZE_MINIMIZED, 0);
}

HWND Window::Create(HWND owner) {
    if (m_hwnd)
        return nullptr;
    // The queue has to exist before the handle enters the table, because other threads can post to
    // the window from then on.
    EnsureMessageQueue();
    m_thread = GetCurrentThreadId();
    m_owner = owner;
    {
        std::lock_guard lock(g_windowsMutex);
        m_hwnd = reinterpret_cast<HWND>(g_nextHandle);
        // Handles run 0x10000, 0x10004, 0x10008 and so on and are not reused, so an old handle
        // does not come to name a newer window.
        g_nextHandle += 4;
        Windows()[reinterpret_cast<std::uintptr_t>(m_hwnd)] = WindowRecord{this, m_thread};
    }
    // The record is in the table by now, so a WM_CREATE handler can use the handle. After -1 the
    // window goes through DestroyWindow, which sends it WM_DESTROY as well.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow(m_hwnd);
        return nullptr;
    }
    return m_hwnd;
}

LRESULT Window::WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(m_hwnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, std::uint32_t message, WPARAM, LPARAM) {
    if (message == WM_CLOSE)
        DestroyWindow(hwnd);
    return 0;
}

bool IsWindow(HWND hwnd) {
    WindowRecord record;
    return hwnd && FindRecord(hwnd, record);
}

Window* GetWindowObject(HWND hwnd) {
    WindowRecord record;
    return hwnd && FindRecord(hwnd, record) ? record.window : nullptr;
}

ThreadId GetWindowThreadId(HWND hwnd) {
    WindowRecord record;
    return hwnd && FindRecord(hwnd, record) ? record.thread : 0;
}

// The order matters: the handle stays valid during WM_DESTROY and while the children and timers
// go, then leaves the table before the peer is destroyed, so calls made during the peer's teardown
// find no window. Clearing m_hwnd at the end lets the object be created again.
bool DestroyWindow(HWND hwnd) {
    WindowRecord record;
    if (!hwnd || !FindRecord(hwnd, record) || record.thread != GetCurrentThreadId())
        return false;
    Window* window = record.window;
    // A WM_DESTROY handler that calls DestroyWindow again, on this window or from a child on its
    // parent, ends here instead of recursing.
    if (window->m_destroying)
        return true;
    window->m_destroying = true;
    window->WindowProc(WM_DESTROY, 0, 0);
    // Children go after their parent's WM_DESTROY, as on other window systems.
    std::vector<HWND> children;
    {
        std::lock_guard lock(g_windowsMutex);
        for (const auto& [handle, other] : Windows())
            if (other.window->m_parent == hwnd)
                children.push_back(reinterpret_cast<HWND>(handle));
    }
    // Destroyed only after the lock is released, because DestroyWindow locks the same mutex and
    // erases from the map that was being walked.
    for (HWND child : children)
        DestroyWindow(child);
    if (auto queue = GetCurrentMessageQueue())
        queue->GetTimers().KillWindowTimers(hwnd);
    {
        std::lock_guard lock(g_windowsMutex);
        Windows().erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    if (window->m_peer) {
        // Moved out first, so calls made from Destroy see a window without a peer.
        std::unique_ptr<NativeWindowPeer> peer = std::move(window->m_peer);
        peer->Destroy();
    }
    window->m_hwnd = nullptr;
    window->m_destroying = false;
    return true;
}

HWND GetParent(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window ? window->GetParent() : nullptr;
}

HWND GetRootWindow(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    // hwnd and window advance together; if a parent is no longer live, window becomes null and so
    // does the result.
    while (window && window->GetParent()) {
        hwnd = window->GetParent();
        window = GetWindowObject(hwnd);
    }
    return window ? hwnd : nullptr;
}

namespace {
// The window of a handle when the calling thread owns it.
Window* OwnWindow(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->GetThreadId() == GetCurrentThreadId() ? window : nullptr;
}
} // namespace

bool SetWindowPos(HWND hwnd, int x, int y, int cx, int cy, std::uint32_t flags) {
    Window* window = OwnWindow(hwnd);
    if (!window)
        return false;
    Rect rect = window->m_rect;
    // The move keeps the size: {10, 10, 110, 60} moved to (20, 30) becomes {20, 30, 120, 80}. The
    // size step measures from the new corner, so it has to come second; it takes negative sizes as
    // 0.
    if (!(flags & SWP_NOMOVE))
        rect = Rect{x, y, x + rect.Width(), y + rect.Height()};
    if (!(flags & SWP_NOSIZE))
        rect.right = rect.left + (cx < 0 ? 0 : cx), rect.bottom = rect.top + (cy < 0 ? 0 : cy);
    window->ApplyRect(rect, false);
    if ((flags & SWP_SHOWWINDOW) && !window->m_visible)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return true;
}

bool GetWindowRect(HWND hwnd, Rect& rect) {
    Window* window = GetWindowObject(hwnd);
    if (!window)
        return false;
    rect = window->GetRect();
    return true;
}

bool GetClientRect(HWND hwnd, Rect& rect) {
    Window* window = GetWindowObject(hwnd);
    if (!window)
        return false;
    rect = Rect{0, 0, window->GetRect().Width(), window->GetRect().Height()};
    return true;
}

bool ShowWindow(HWND hwnd, int command) {
    Window* window = OwnWindow(hwnd);
    if (!window)
        return false;
    const bool wasVisible = window->m_visible;
    bool visible = command != SW_HIDE;
    bool minimized = window->m_minimized, maximized = window->m_maximized;
    switch (command) {
    case SW_HIDE:
        break;
    case SW_SHOWMAXIMIZED:
        minimized = false, maximized = true;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        // The maximised flag is kept, so a first SW_RESTORE brings back the maximised window and a
        // second one the normal window.
        minimized = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Restoring a minimised window that was maximised brings it back maximised.
        if (minimized && command == SW_RESTORE)
            minimized = false;
        else
            minimized = false, maximized = false;
        break;
    default: // SW_SHOW, SW_SHOWNOACTIVATE keep the state
        break;
    }
    if (window->m_peer)
        window->m_peer->Show(command);
    window->NoteNativeState(visible, minimized, maximized);
    return wasVisible;
}

bool IsWindowVisible(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->IsVisible();
}
bool IsZoomed(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->IsMaximized();
}
bool IsIconic(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->IsMinimized();
}

bool SetWindowText(HWND hwnd, WStringView text) {
    Window* window = OwnWindow(hwnd);
    if (!window)
        return false;
    window->m_title = WString(text);
    if (window->m_peer)
        window->m_peer->SetTitle(text);
    return true;
}

WString GetWindowText(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window ? window->GetTitle() : WString();
}

bool SetWindowFramed(HWND hwnd, bool framed) {
    Window* window = OwnWindow(hwnd);
    if (!window)
        return false;
    if (window->m_framed != framed) {
        window->m_framed = framed;
        if (window->m_peer)
            window->m_peer->SetFramed(framed);
    }
    return true;
}

bool IsWindowFramed(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->IsFramed();
}

bool EnableWindow(HWND hwnd, bool enable) {
    Window* window = OwnWindow(hwnd);
    if (!window)
        return false;
    const bool wasDisabled = !window->m_enabled;
    if (window->m_enabled != enable) {
        window->m_enabled = enable;
        if (window->m_peer)
            window->m_peer->SetEnabled(enable);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window && window->IsEnabled();
}

std::vector<HWND> GetThreadWindows(ThreadId thread) {
    std::vector<HWND> result;
    std::lock_guard lock(g_windowsMutex);
    for (const auto& [handle, record] : Windows())
        if (record.thread == thread)
            result.push_back(reinterpret_cast<HWND>(handle));
    return result;
}

bool PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!hwnd || !FindRecord(hwnd, record))
        return false;
    // When the thread's queue cannot be found the answer is false, even though the window is still
    // in the table.
    auto queue = FindMessageQueue(record.thread);
    return queue && queue->Post(MSG{hwnd, message, wParam, lParam, 0});
}

LRESULT SendMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!hwnd || !FindRecord(hwnd, record))
        return 0;
    // On the owner thread the procedure runs at once, ahead of messages already posted.
    if (record.thread == GetCurrentThreadId())
        return record.window->WindowProc(message, wParam, lParam);
    auto queue = FindMessageQueue(record.thread);
    return queue ? queue->Send(MSG{hwnd, message, wParam, lParam, 0}) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs, TimerProc proc) {
    return StartTimer(hwnd, id, elapseMs, true, std::move(proc));
}

UINT_PTR SetOneShotTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs, TimerProc proc) {
    return StartTimer(hwnd, id, elapseMs, false, std::move(proc));
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    // Looks only at the calling thread's timers; a thread without a queue has nothing to kill and
    // gets false.
    auto queue = GetCurrentMessageQueue();
    return queue && queue->GetTimers().Kill(hwnd, id);
}

} // namespace platform
