// The message loop of a thread, on GLib's GMainContext (no GTK needed): the Windows-style functions
// GetMessage / PeekMessage / DispatchMessage / PostThreadMessage / PostQuitMessage, modal waits that run a
// nested loop, and EventLoop, which binds a fresh loop with its own context and clock to a thread.
//
// A main loop:
//     MSG msg;
//     while (platform::GetMessage(msg)) { platform::TranslateMessage(msg); platform::DispatchMessage(msg); }
#pragma once

#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/MessageQueue.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Waits for the next message of the calling thread's queue; false when it is WM_QUIT. While it waits,
// the other sources of the thread's context (GTK, sockets) run; after they did, it answers WM_NULL.
bool GetMessage(MSG& msg);
// The same without waiting; false when nothing was there. With remove false the message stays queued.
bool PeekMessage(MSG& msg, bool remove = true);
// Keyboard translation belongs to the UI toolkit; here it does nothing and answers false.
bool TranslateMessage(const MSG& msg);
// Calls the window procedure of msg.hwnd, or a fired timer's callback; thread messages (no window) are
// not dispatched. Answers the procedure's result.
LRESULT DispatchMessage(const MSG& msg);

// Queues a thread message (no window); false when the thread has no message queue.
bool PostThreadMessage(ThreadId thread, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: GetMessage answers WM_QUIT (wParam = exitCode) once the posted
// messages before it are taken.
void PostQuitMessage(int exitCode);

// A modal wait: takes and dispatches the calling thread's messages (with dispatch, else DispatchMessage)
// until done() holds, waiting between them; posts made during the wait run inside it. Meeting WM_QUIT
// re-posts it and ends the wait with false; otherwise true.
bool RunNested(const std::function<bool()>& done, const std::function<void(const MSG&)>& dispatch = {});

// A loop for the calling thread while the object lives: a new GMainContext pushed as the thread default,
// and a new message queue, on the given clock, in place of the thread's previous one (restored after).
// Worker threads run on one; tests make one with a ManualClock and step time.
class EventLoop {
public:
    explicit EventLoop(Clock& clock = GetSystemClock());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    GMainContext* GetContext() const { return m_context; }
    MessageQueue& GetQueue() { return *m_queue; }
    ThreadId GetThreadId() const { return m_queue->GetThreadId(); }

    // Dispatches what is pending now (sent and posted messages, due timers) without waiting. A WM_QUIT met
    // ends it and its exit code is answered; it is not put back.
    std::optional<int> RunPending();
    // GetMessage / DispatchMessage until WM_QUIT; answers its exit code.
    int Run();

private:
    GMainContext* m_context;
    std::shared_ptr<MessageQueue> m_queue;
    std::shared_ptr<MessageQueue> m_previous;
};

// Watches a descriptor on the calling thread's context: the callback runs whenever it is readable or has
// hung up (conditions: G_IO_IN, G_IO_HUP, G_IO_ERR bits), also inside nested waits (the source may
// recurse), so a modal wait serves the frames coming in while it waits. The callback answers false to stop
// watching. Stopping (or destroying the watch) never closes the descriptor.
class DescriptorWatch {
public:
    using Callback = std::function<bool(int fd, unsigned conditions)>;

    DescriptorWatch() = default;
    ~DescriptorWatch() { Stop(); }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    // Replaces a previous watch of this object.
    void Start(int fd, Callback callback);
    void Stop();
    bool IsWatching() const { return m_source != nullptr; }

private:
    static int OnReady(int fd, unsigned conditions, void* self);

    GSource* m_source = nullptr;
    Callback m_callback;
};

} // namespace platform
