// The message queue of one thread: posted messages, messages sent from other threads, the quit request
// and the thread's timers, woken through the thread's GMainContext. The functions of EventLoop.h and
// Window.h are the way to use it; this header is for them and for tests.
#pragma once

#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/TimerQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace platform {

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    // Made on the thread that owns it, over that thread's context.
    MessageQueue(GMainContext* context, Clock& clock);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    ThreadId GetThreadId() const { return m_threadId; }
    GMainContext* GetContext() const { return m_context; }
    Clock& GetClock() const { return m_clock; }

    // Any thread. False once the queue is closed.
    bool Post(const MSG& msg);
    void PostQuit(int exitCode);
    // Any thread but the owner: handled on the owner thread, which replies. The caller waits, handling the
    // messages sent to its own thread meanwhile; a closed queue replies 0.
    LRESULT Send(const MSG& msg);

    // Owner thread. Takes (or with remove false only reads) the next message: sent messages are handled
    // first, then a posted message, then the quit request, then the earliest due timer. With wait, blocks
    // until one comes; when other work of the context ran meanwhile it answers WM_NULL so that the caller's
    // after-message steps run. False only without wait, when nothing was there.
    bool Get(MSG& msg, bool wait, bool remove);
    // Handles the messages other threads sent; true when there was one.
    bool ProcessSentMessages();
    TimerQueue& GetTimers() { return m_timers; }
    // The callback of a fired timer, by the token in its WM_TIMER lParam; empty when none.
    TimerProc TakeTimerProc(LPARAM token);
    // Refuses further posts and sends and replies 0 to every waiting sender.
    void Close();

    struct SentMessage;

    // The callbacks of the queue's GSource.
    static int Prepare(GSource* source, int* timeout);
    static int Check(GSource* source);
    static int Dispatch(GSource* source);

private:
    bool HasSentMessages();
    bool TakePosted(MSG& msg, bool remove);
    bool TakeTimer(MSG& msg, bool remove);
    // Whether the iteration running now is the one of the innermost GetMessage or PeekMessage (see
    // m_timerLevel), whose loop takes the timers that come due.
    bool IsTimerTakingIteration() const;

    const ThreadId m_threadId;
    GMainContext* m_context;
    Clock& m_clock;
    GSource* m_source = nullptr;

    std::mutex m_mutex; // guards the fields below up to the timers
    std::deque<MSG> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    bool m_quitPosted = false;
    int m_quitCode = 0;
    bool m_closed = false;

    // Owner thread only.
    TimerQueue m_timers;
    std::map<LPARAM, TimerProc> m_firedTimerProcs;
    LPARAM m_nextTimerToken = 1;
    // The dispatch depth (g_main_depth) of the innermost iteration that GetMessage or PeekMessage runs, -1
    // when none runs: a timer coming due wakes that iteration only, as only its loop takes timers. A wait
    // nested in one of its callbacks is not woken by a timer it would never take; it would otherwise find
    // the queue ready at every turn and never let sources of lower priority run.
    int m_timerLevel = -1;
};

// The calling thread's queue, made on first use over the thread-default context (the global default
// context on the main thread) with the system clock.
MessageQueue& EnsureMessageQueue();
// The calling thread's queue, or null when it has none.
std::shared_ptr<MessageQueue> GetCurrentMessageQueue();
// The queue of a thread, or null when that thread has none (or has ended).
std::shared_ptr<MessageQueue> FindMessageQueue(ThreadId thread);

namespace detail {
// Makes queue the calling thread's queue (null: none); returns the one it replaces.
std::shared_ptr<MessageQueue> ReplaceCurrentMessageQueue(std::shared_ptr<MessageQueue> queue);
} // namespace detail

} // namespace platform
