/*
 * Delivers one thread's messages over GLib: a custom GSource in the thread's GMainContext wakes
 * the loop, and Get picks the next message. Other threads add work under m_mutex and then wake the
 * context. A sent message travels as a shared SentMessage, which the sender waits on and the owner
 * thread answers through Reply. Timers are taken by Get, not by the source's dispatch. A registry
 * of weak pointers finds a queue by thread id.
 */
#include "platform/MessageQueue.h"

#include "platform/Thread.h"
#include "platform/Window.h"

#include <glib.h>

namespace platform {

// Shared by the sender's call and the receiving queue, so it lives until both are done with it.
// The mutex guards result and done; sender is empty when the sending thread has no queue.
struct MessageQueue::SentMessage {
    MSG msg;
    LRESULT result = 0;
    bool done = false;
    std::mutex mutex;
    std::condition_variable cv;
    std::weak_ptr<MessageQueue> sender;

    // The first reply wins; later ones are ignored. Both kinds of waiter are woken: cv serves a
    // thread without a queue, the context wakeup one that is blocked in its own main loop.
    void Reply(LRESULT value) {
        std::shared_ptr<MessageQueue> waiting;
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            result = value;
            done = true;
            waiting = sender.lock();
        }
        cv.notify_all();
        if (waiting)
            g_main_context_wakeup(waiting->GetContext());
    }
    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

namespace {

// GSource has to come first: GLib allocates the whole block and hands back a GSource*, which the
// callbacks cast to QueueSource*.
struct QueueSource {
    GSource source;
    MessageQueue* queue;
};

gboolean QueuePrepare(GSource* source, gint* timeout) {
    return MessageQueue::Prepare(source, timeout);
}
gboolean QueueCheck(GSource* source) {
    return MessageQueue::Check(source);
}
gboolean QueueDispatch(GSource* source, GSourceFunc, gpointer) {
    return MessageQueue::Dispatch(source);
}

GSourceFuncs g_queueSourceFuncs = {QueuePrepare, QueueCheck, QueueDispatch, nullptr, nullptr, nullptr};

std::mutex g_registryMutex;
std::map<ThreadId, std::weak_ptr<MessageQueue>>& Registry() {
    static auto* registry = new std::map<ThreadId, std::weak_ptr<MessageQueue>>();
    return *registry;
}

// The calling thread's queue; the holder closes it when the thread ends.
struct CurrentQueueHolder {
    std::shared_ptr<MessageQueue> queue;
    // Others may still hold the queue at this point, so it is closed explicitly; otherwise their
    // senders would wait for a thread that is gone.
    ~CurrentQueueHolder() {
        if (queue)
            queue->Close();
    }
};
thread_local CurrentQueueHolder t_current;

} // namespace

MessageQueue::MessageQueue(GMainContext* context, Clock& clock)
    : m_threadId(GetCurrentThreadId()), m_context(g_main_context_ref(context)), m_clock(clock) {
    m_source = g_source_new(&g_queueSourceFuncs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(m_source)->queue = this;
    g_source_set_can_recurse(m_source, TRUE); // nested waits handle sent messages too
    g_source_set_name(m_source, "vyn message queue");
    g_source_attach(m_source, m_context);
}

MessageQueue::~MessageQueue() {
    Close();
    g_source_destroy(m_source);
    g_source_unref(m_source);
    g_main_context_unref(m_context);
}

// Setting m_closed and taking the waiting messages in one locked section leaves no gap in which
// Send could add a message that nobody answers.
void MessageQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        pending.swap(m_sent);
    }
    for (auto& sent : pending)
        sent->Reply(0);
}

bool MessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_posted.push_back(msg);
        m_posted.back().time = GetTickCount();
    }
    g_main_context_wakeup(m_context);
    return true;
}

void MessageQueue::PostQuit(int exitCode) {
    {
        std::lock_guard lock(m_mutex);
        m_quitPosted = true;
        m_quitCode = exitCode;
    }
    g_main_context_wakeup(m_context);
}

// A caller with a queue keeps serving messages sent to it, so two threads sending to each other do
// not deadlock. IsDone is checked again before blocking because a handler's nested loop may
// already have used up the wakeup from Reply; a later reply still ends the iteration.
LRESULT MessageQueue::Send(const MSG& msg) {
    auto sent = std::make_shared<SentMessage>();
    sent->msg = msg;
    std::shared_ptr<MessageQueue> own = GetCurrentMessageQueue();
    sent->sender = own;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return 0;
        m_sent.push_back(sent);
    }
    g_main_context_wakeup(m_context);
    if (own) {
        while (!sent->IsDone()) {
            own->ProcessSentMessages();
            if (sent->IsDone())
                break;
            g_main_context_iteration(own->m_context, TRUE);
        }
    } else {
        std::unique_lock lock(sent->mutex);
        sent->cv.wait(lock, [&] { return sent->done; });
    }
    std::lock_guard lock(sent->mutex);
    return sent->result;
}

bool MessageQueue::HasSentMessages() {
    std::lock_guard lock(m_mutex);
    return !m_sent.empty();
}

// Each message is popped before its window procedure runs, and the lock is not held meanwhile, so
// the procedure can send, post or re-enter this loop. With no window object for the handle, the
// reply is 0.
bool MessageQueue::ProcessSentMessages() {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty())
                return any;
            sent = m_sent.front();
            m_sent.pop_front();
        }
        any = true;
        LRESULT result = 0;
        if (Window* window = GetWindowObject(sent->msg.hwnd))
            result = window->WindowProc(sent->msg.message, sent->msg.wParam, sent->msg.lParam);
        sent->Reply(result);
    }
}

// Quit is a flag, not a queue entry: it is reported once no posted message is left, and repeated
// requests merge into one with the latest code.
bool MessageQueue::TakePosted(MSG& msg, bool remove) {
    std::lock_guard lock(m_mutex);
    if (!m_posted.empty()) {
        msg = m_posted.front();
        if (remove)
            m_posted.pop_front();
        return true;
    }
    if (m_quitPosted) {
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount()};
        if (remove)
            m_quitPosted = false;
        return true;
    }
    return false;
}

bool MessageQueue::TakeTimer(MSG& msg, bool remove) {
    const std::uint64_t now = m_clock.NowMs();
    if (!remove) {
        auto due = m_timers.NextDueMs();
        if (!due || *due > now)
            return false;
        // Peeking takes the timer from a copy, so the real one stays due. lParam stays 0 because
        // no callback is set aside.
        TimerQueue copy = m_timers;
        TimerEntry entry;
        copy.TakeDue(now, entry);
        msg = MSG{entry.hwnd, WM_TIMER, entry.id, 0, static_cast<std::uint32_t>(now)};
        return true;
    }
    TimerEntry entry;
    if (!m_timers.TakeDue(now, entry))
        return false;
    LPARAM token = 0;
    // The callback waits under its token for TakeTimerProc. Tokens start at 1, so 0 means no
    // callback; as they grow, the first map entry is the oldest.
    if (entry.proc) {
        token = m_nextTimerToken++;
        m_firedTimerProcs[token] = std::move(entry.proc);
        // A WM_TIMER taken but never dispatched leaves its callback here; keep only the recent ones.
        while (m_firedTimerProcs.size() > 256)
            m_firedTimerProcs.erase(m_firedTimerProcs.begin());
    }
    msg = MSG{entry.hwnd, WM_TIMER, entry.id, token, static_cast<std::uint32_t>(now)};
    return true;
}

TimerProc MessageQueue::TakeTimerProc(LPARAM token) {
    auto it = m_firedTimerProcs.find(token);
    if (it == m_firedTimerProcs.end())
        return {};
    TimerProc proc = std::move(it->second);
    m_firedTimerProcs.erase(it);
    return proc;
}

bool MessageQueue::Get(MSG& msg, bool wait, bool remove) {
    bool iterated = false;
    bool dispatchedOther = false;
    for (;;) {
        // A handled sent message counts as other work: a modal wait re-checks its condition after it.
        if (ProcessSentMessages())
            dispatchedOther = true;
        if (TakePosted(msg, remove) || TakeTimer(msg, remove))
            return true;
        if (dispatchedOther) {
            msg = MSG{nullptr, WM_NULL, 0, 0, GetTickCount()};
            return true;
        }
        if (iterated && !wait)
            return false;
        // Saved and restored because a callback in this iteration may call Get again, at a deeper
        // dispatch level.
        const int outerLevel = m_timerLevel;
        m_timerLevel = g_main_depth();
        dispatchedOther = g_main_context_iteration(m_context, wait ? TRUE : FALSE);
        m_timerLevel = outerLevel;
        iterated = true;
    }
}

// A timer due at 1500 with the clock at 1000 gives a timeout of 500 ms. With no timer, or in an
// iteration that does not take timers, it stays -1, which is no limit.
int MessageQueue::Prepare(GSource* source, int* timeout) {
    MessageQueue* self = reinterpret_cast<QueueSource*>(source)->queue;
    *timeout = -1;
    if (self->HasSentMessages())
        return TRUE;
    if (self->IsTimerTakingIteration()) {
        if (auto due = self->m_timers.NextDueMs()) {
            std::uint64_t now = self->m_clock.NowMs();
            if (*due <= now) {
                *timeout = 0;
                return TRUE;
            }
            *timeout = static_cast<int>(std::min<std::uint64_t>(*due - now, 0x7FFFFFFF));
        }
    }
    return FALSE;
}

// Get called outside any dispatch stores depth 0; an iteration started by one of its callbacks
// runs at depth 1 and fails the comparison.
bool MessageQueue::IsTimerTakingIteration() const {
    return m_timerLevel >= 0 && g_main_depth() == m_timerLevel;
}

int MessageQueue::Check(GSource* source) {
    MessageQueue* self = reinterpret_cast<QueueSource*>(source)->queue;
    if (self->HasSentMessages())
        return TRUE;
    if (self->IsTimerTakingIteration()) {
        auto due = self->m_timers.NextDueMs();
        return due && *due <= self->m_clock.NowMs();
    }
    return FALSE;
}

// A due timer is not handled here: the dispatch ends the iteration, and Get takes the timer on its
// next turn.
int MessageQueue::Dispatch(GSource* source) {
    reinterpret_cast<QueueSource*>(source)->queue->ProcessSentMessages();
    return G_SOURCE_CONTINUE;
}

std::shared_ptr<MessageQueue> GetCurrentMessageQueue() {
    return t_current.queue;
}

MessageQueue& EnsureMessageQueue() {
    if (!t_current.queue) {
        GMainContext* context = g_main_context_ref_thread_default();
        detail::ReplaceCurrentMessageQueue(std::make_shared<MessageQueue>(context, GetSystemClock()));
        g_main_context_unref(context);
    }
    return *t_current.queue;
}

std::shared_ptr<MessageQueue> FindMessageQueue(ThreadId thread) {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(thread);
    return it == Registry().end() ? nullptr : it->second.lock();
}

namespace detail {
std::shared_ptr<MessageQueue> ReplaceCurrentMessageQueue(std::shared_ptr<MessageQueue> queue) {
    std::shared_ptr<MessageQueue> previous = std::move(t_current.queue);
    t_current.queue = std::move(queue);
    std::lock_guard lock(g_registryMutex);
    if (t_current.queue)
        Registry()[GetCurrentThreadId()] = t_current.queue;
    else
        Registry().erase(GetCurrentThreadId());
    return previous;
}
} // namespace detail

} // namespace platform
