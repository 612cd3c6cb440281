/*
 * Drives a thread's messages over its GMainContext: the loops take each message from the queue
 * with Get and hand it to DispatchMessage, which calls a timer's callback or a window's procedure.
 * The free functions work on the thread's current queue. An EventLoop puts its own queue and
 * context in place while it lives, so loops on one thread must be destroyed in reverse order.
 * DescriptorWatch attaches to the thread's default context.
 */
#include "platform/EventLoop.h"

#include "platform/Thread.h"
#include "platform/Window.h"

#include <glib-unix.h>
#include <glib.h>

namespace platform {

bool GetMessage(MSG& msg) {
    EnsureMessageQueue().Get(msg, true, true);
    return msg.message != WM_QUIT;
}

bool PeekMessage(MSG& msg, bool remove) {
    return EnsureMessageQueue().Get(msg, false, remove);
}

bool TranslateMessage(const MSG&) {
    return false;
}

LRESULT DispatchMessage(const MSG& msg) {
    if (msg.message == WM_TIMER && msg.lParam != 0) {
        if (auto queue = GetCurrentMessageQueue()) {
            // When no callback is found for lParam, the message goes on to the window procedure.
            if (TimerProc proc = queue->TakeTimerProc(msg.lParam)) {
                proc(msg.wParam);
                return 0;
            }
        }
    }
    if (!msg.hwnd)
        return 0;
    Window* window = GetWindowObject(msg.hwnd);
    // A message whose window is gone or belongs to another thread is dropped with 0.
    if (!window || window->GetThreadId() != GetCurrentThreadId())
        return 0;
    return window->WindowProc(msg.message, msg.wParam, msg.lParam);
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto queue = FindMessageQueue(thread);
    return queue && queue->Post(MSG{nullptr, message, wParam, lParam, 0});
}

void PostQuitMessage(int exitCode) {
    EnsureMessageQueue().PostQuit(exitCode);
}

bool RunNested(const std::function<bool()>& done, const std::function<void(const MSG&)>& dispatch) {
    MessageQueue& queue = EnsureMessageQueue();
    while (!done()) {
        MSG msg;
        queue.Get(msg, true, true);
        if (msg.message == WM_QUIT) {
            // Get has taken the quit off the queue; it is put back so that the enclosing loop ends
            // too.
            queue.PostQuit(static_cast<int>(msg.wParam));
            return false;
        }
        if (dispatch)
            dispatch(msg);
        else {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
    }
    return true;
}

EventLoop::EventLoop(Clock& clock) : m_context(g_main_context_new()) {
    g_main_context_push_thread_default(m_context);
    m_queue = std::make_shared<MessageQueue>(m_context, clock);
    m_previous = detail::ReplaceCurrentMessageQueue(m_queue);
}

EventLoop::~EventLoop() {
    // The queue is closed while its context still exists. The context is popped last, as GLib
    // expects it to be the thread's current default then.
    m_queue->Close();
    detail::ReplaceCurrentMessageQueue(std::move(m_previous));
    m_queue.reset();
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

std::optional<int> EventLoop::RunPending() {
    MSG msg;
    while (m_queue->Get(msg, false, true)) {
        if (msg.message == WM_QUIT)
            return static_cast<int>(msg.wParam);
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    return std::nullopt;
}

int EventLoop::Run() {
    MSG msg;
    for (;;) {
        m_queue->Get(msg, true, true);
        if (msg.message == WM_QUIT)
            return static_cast<int>(msg.wParam);
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
}

void DescriptorWatch::Start(int fd, Callback callback) {
    Stop();
    m_callback = std::move(callback);
    m_source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    // Otherwise GLib would hold this source back while its own callback runs, and a nested wait
    // there would not see new input.
    g_source_set_can_recurse(m_source, TRUE);
    // GLib calls a descriptor source with the descriptor and conditions, which is OnReady's
    // signature; the casts only carry it through GSourceFunc.
    g_source_set_callback(m_source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&OnReady)),
                          this, nullptr);
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(m_source, context);
    g_main_context_unref(context);
}

void DescriptorWatch::Stop() {
    if (!m_source)
        return;
    g_source_destroy(m_source);
    g_source_unref(m_source);
    m_source = nullptr;
}

int DescriptorWatch::OnReady(int fd, unsigned conditions, void* data) {
    auto* self = static_cast<DescriptorWatch*>(data);
    GSource* source = self->m_source;
    g_source_ref(source);                 // the callback may stop or destroy the watch
    Callback callback = self->m_callback; // kept alive while it runs
    bool keep = callback(fd, conditions);
    // The callback may have deleted self, so the held source is asked before self is touched. A
    // Start inside the callback also destroys this source, and returning here leaves the new watch
    // alone.
    bool destroyed = g_source_is_destroyed(source);
    g_source_unref(source);
    if (destroyed)
        return G_SOURCE_REMOVE;
    if (!keep) {
        self->Stop();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace platform
