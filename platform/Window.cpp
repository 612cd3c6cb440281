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
    static auto* windows = new std::map<std::uintptr_t, WindowRecord>();
    return *windows;
}
std::uintptr_t g_nextHandle = 0x10000;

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

HWND Window::Create(HWND owner) {
    if (m_hwnd)
        return nullptr;
    EnsureMessageQueue();
    m_thread = GetCurrentThreadId();
    m_owner = owner;
    {
        std::lock_guard lock(g_windowsMutex);
        m_hwnd = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        Windows()[reinterpret_cast<std::uintptr_t>(m_hwnd)] = WindowRecord{this, m_thread};
    }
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

bool DestroyWindow(HWND hwnd) {
    WindowRecord record;
    if (!hwnd || !FindRecord(hwnd, record) || record.thread != GetCurrentThreadId())
        return false;
    Window* window = record.window;
    if (window->m_destroying)
        return true;
    window->m_destroying = true;
    window->WindowProc(WM_DESTROY, 0, 0);
    if (auto queue = GetCurrentMessageQueue())
        queue->GetTimers().KillWindowTimers(hwnd);
    {
        std::lock_guard lock(g_windowsMutex);
        Windows().erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    window->m_hwnd = nullptr;
    window->m_destroying = false;
    return true;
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
    auto queue = FindMessageQueue(record.thread);
    return queue && queue->Post(MSG{hwnd, message, wParam, lParam, 0});
}

LRESULT SendMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!hwnd || !FindRecord(hwnd, record))
        return 0;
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
    auto queue = GetCurrentMessageQueue();
    return queue && queue->GetTimers().Kill(hwnd, id);
}

} // namespace platform
