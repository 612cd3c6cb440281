/*
 * Exercises message loops, windows, timers and sends between threads against exact expected
 * results. Most tests run on a fixture whose EventLoop reads a clock moved by hand: a test creates
 * a RecordingWindow, posts messages or advances the clock, calls RunPending, and compares the
 * shared log with the list it expects. The window logs a message before running the test's
 * handler, so the log also shows how nested handling interleaves. Tests with a second thread use
 * events or thread messages to fix the order where it matters.
 */
#include "platform/EventLoop.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A window that records the messages its procedure sees.
class RecordingWindow : public Window {
public:
    // The log is borrowed and must outlive the window, since even destruction can add entries to
    // it.
    explicit RecordingWindow(std::vector<std::string>* log, std::string name) : m_log(log), m_name(name) {}
    ~RecordingWindow() override {
        // Destroys the window while this class is still whole, so messages sent meanwhile reach
        // the override below, which needs m_log and m_name. Once the base destructor runs, virtual
        // calls no longer arrive here.
        if (GetHwnd())
            DestroyWindow(GetHwnd());
    }
    LRESULT WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
        // Returns before logging, so expected lists need no entry for creation.
        if (message == WM_CREATE)
            return 0;
        // Logged before the handler runs, so entries made by the handler or by nested messages
        // come after this one.
        m_log->push_back(m_name + ":" + std::to_string(message) + ":" + std::to_string(wParam));
        if (onMessage)
            onMessage(message, wParam);
        // Gives sends a recognisable reply: 21 comes back as 42, which can't be mistaken for the 0
        // expected from a send to a destroyed window.
        if (message == WM_USER + 7)
            return static_cast<LRESULT>(wParam * 2);
        // The base must see the rest: the close test depends on it to turn WM_CLOSE into
        // destruction of the window.
        return Window::WindowProc(message, wParam, lParam);
    }
    std::function<void(std::uint32_t, WPARAM)> onMessage;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class EventLoopTest : public ::testing::Test {
protected:
    // Declared before the loop that is built from it, so the clock exists first and is destroyed
    // after the loop.
    ManualClock clock{1000};
    EventLoop loop{clock};
    std::vector<std::string> log;
};

// Builds an expected entry in the format WindowProc logs; the two must change together.
std::string Msg(const char* name, std::uint32_t message, WPARAM wParam) {
    return std::string(name) + ":" + std::to_string(message) + ":" + std::to_string(wParam);
}

TEST_F(EventLoopTest, PostedMessagesArriveInOrderThenQuitWithItsCode) {
    RecordingWindow a(&log, "a"), b(&log, "b");
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    PostMessage(a.GetHwnd(), WM_USER, 1, 0);
    PostQuitMessage(5);
    PostMessage(b.GetHwnd(), WM_USER, 2, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 3, 0); // a thread message reaches no window
    PostMessage(a.GetHwnd(), WM_USER, 4, 0);
    EXPECT_EQ(loop.RunPending(), 5); // quit comes after every posted message
    EXPECT_EQ(log,
              (std::vector<std::string>{Msg("a", WM_USER, 1), Msg("b", WM_USER, 2), Msg("a", WM_USER, 4)}));
    // The first call used up the quit, so an empty queue now gives no exit code.
    EXPECT_EQ(loop.RunPending(), std::nullopt);
}

TEST_F(EventLoopTest, PostDuringNestedWaitRunsInsideIt) {
    RecordingWindow w(&log, "w");
    ASSERT_TRUE(w.Create());
    bool done = false;
    w.onMessage = [&](std::uint32_t message, WPARAM wParam) {
        if (message != WM_USER)
            return;
        if (wParam == 1) {
            // A modal wait: what is posted while it runs is handled before it returns.
            PostMessage(w.GetHwnd(), WM_USER, 2, 0);
            // Message 1 has just posted 2 behind the waiting 9. The wait then handles 9, then 2,
            // which posts 3, then 3, which sets done and lets RunNested return true.
            EXPECT_TRUE(RunNested([&] { return done; }));
            log.push_back("nested wait ended");
        } else if (wParam == 2) {
            PostMessage(w.GetHwnd(), WM_USER, 3, 0);
        } else if (wParam == 3) {
            done = true;
        }
    };
    PostMessage(w.GetHwnd(), WM_USER, 1, 0);
    PostMessage(w.GetHwnd(), WM_USER, 9, 0); // queued before the wait: also taken inside it, in order
    loop.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{Msg("w", WM_USER, 1), Msg("w", WM_USER, 9), Msg("w", WM_USER, 2),
                                             Msg("w", WM_USER, 3), "nested wait ended"}));
}

TEST_F(EventLoopTest, NestedWaitMeetingQuitEndsAndLeavesQuitForOuterLoop) {
    PostQuitMessage(3);
    // The condition never holds, so only the quit can end this wait. The false result tells the
    // caller so, and the quit with its code 3 stays for RunPending below.
    EXPECT_FALSE(RunNested([] { return false; }));
    EXPECT_EQ(loop.RunPending(), 3);
}

TEST_F(EventLoopTest, TimersFireInOrderUnderManualClock) {
    RecordingWindow w(&log, "w");
    ASSERT_TRUE(w.Create());
    // (elapse, repeating) per timer; thread timers report through their callback.
    SetTimer(w.GetHwnd(), 1, 250);
    SetOneShotTimer(w.GetHwnd(), 2, 100);
    // With no window, the id that counts is the one SetTimer returns, so the expected text is
    // built from it and not from the 0 passed in.
    UINT_PTR threadTimer =
        SetTimer(nullptr, 0, 100, [&](UINT_PTR id) { log.push_back("thread:" + std::to_string(id)); });
    ASSERT_NE(threadTimer, 0u);
    const std::string t = "thread:" + std::to_string(threadTimer);
    struct Step {
        std::uint64_t advance;
        std::vector<std::string> expected;
    };
    // Counted from the start, the steps land on 99, 100, 200, 250, 300 and 1300. In the last jump
    // the thread timer was due at 400 and timer 1 at 500; each fires once although several periods
    // went by.
    const std::vector<Step> steps = {
        {99, {}},
        {1, {Msg("w", WM_TIMER, 2), t}}, // same due time: the one set first fires first
        {100, {t}},
        {50, {Msg("w", WM_TIMER, 1)}},
        {50, {t}},
        {1000, {t, Msg("w", WM_TIMER, 1)}}, // both overdue: the earlier due first, no periods made up
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        log.clear();
        clock.Advance(steps[i].advance);
        loop.RunPending();
        EXPECT_EQ(log, steps[i].expected) << "step " << i;
    }
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    EXPECT_FALSE(KillTimer(w.GetHwnd(), 2)); // the one-shot timer is gone after firing
    DestroyWindow(w.GetHwnd());              // and a destroyed window's timers go with it
    // Removes what the destruction logged, so an entry found after the next advance would come
    // from a surviving timer.
    log.clear();
    clock.Advance(10000);
    loop.RunPending();
    EXPECT_TRUE(log.empty());
}

// The second SetTimer, at 90, moves the due time from 100 to 190. At 180 nothing has fired, though
// the first setting would have; the final 10 reaches 190 and the timer fires once.
TEST_F(EventLoopTest, SetTimerAgainRestartsIt) {
    RecordingWindow w(&log, "w");
    ASSERT_TRUE(w.Create());
    SetTimer(w.GetHwnd(), 1, 100);
    clock.Advance(90);
    SetTimer(w.GetHwnd(), 1, 100);
    clock.Advance(90);
    loop.RunPending();
    EXPECT_TRUE(log.empty());
    clock.Advance(10);
    loop.RunPending();
    EXPECT_EQ(log, std::vector<std::string>{Msg("w", WM_TIMER, 1)});
}

// A wait nested in a callback of the pump's own iteration (as a call into a page waits for its answer)
// while a timer comes due: the timer waits for the pump, and sources of lower priority still run in the
// nested wait, the way the web engine's work (which the page's answer may need) runs at idle priority.
TEST_F(EventLoopTest, ATimerDueDuringAWaitNestedInACallbackStarvesNothing) {
    RecordingWindow w(&log, "w");
    ASSERT_TRUE(w.Create());
    SetTimer(w.GetHwnd(), 1, 100);
    // GLib takes plain function pointers as callbacks, so the lambdas below capture nothing and
    // get their state through this struct. It may live on the stack because RunPending runs the
    // callback before the test ends.
    struct Nest {
        ManualClock* clock;
        GMainContext* context;
        std::vector<std::string>* log;
        bool lowerRan = false;
    } nest{&clock, loop.GetContext(), &log};
    GSource* callback = g_idle_source_new();
    g_source_set_callback(
        callback,
        [](gpointer data) -> gboolean {
            auto* n = static_cast<Nest*>(data);
            // Makes the timer of 100 overdue while the pump is still inside this callback.
            n->clock->Advance(150);
            GSource* lower = g_idle_source_new();
            g_source_set_priority(lower, G_PRIORITY_HIGH_IDLE);
            g_source_set_callback(
                lower, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; },
                &n->lowerRan, nullptr);
            g_source_attach(lower, n->context);
            // The context holds its own reference once the source is attached, so the creator's
            // can go.
            g_source_unref(lower);
            // Bounded and non-blocking, so a starved source ends in a failed comparison and not in
            // a hang.
            for (int i = 0; i < 1000 && !n->lowerRan; ++i)
                g_main_context_iteration(n->context, FALSE);
            n->log->push_back(n->lowerRan ? "lower source ran" : "lower source starved");
            return G_SOURCE_REMOVE;
        },
        &nest, nullptr);
    g_source_attach(callback, loop.GetContext());
    g_source_unref(callback);
    loop.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"lower source ran", Msg("w", WM_TIMER, 1)}));
}

TEST_F(EventLoopTest, CloseDestroysAndHandleIsNeverReused) {
    RecordingWindow w(&log, "w");
    HWND first = w.Create();
    ASSERT_TRUE(IsWindow(first));
    EXPECT_EQ(SendMessage(first, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(log, (std::vector<std::string>{Msg("w", WM_CLOSE, 0), Msg("w", WM_DESTROY, 0)}));
    EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
    HWND second = w.Create();
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    // The doubling message tells the handles apart: the old one gives 0 even though the same
    // object has a window again, while the new one gives 4 * 2 = 8.
    EXPECT_EQ(SendMessage(first, WM_USER + 7, 4, 0), 0);
    EXPECT_EQ(SendMessage(second, WM_USER + 7, 4, 0), 8);
}

TEST_F(EventLoopTest, SendFromAnotherThreadRunsOnOwnerThreadAndReplies) {
    RecordingWindow w(&log, "w");
    ASSERT_TRUE(w.Create());
    ThreadId seenOn = 0;
    w.onMessage = [&](std::uint32_t message, WPARAM) {
        if (message == WM_USER + 7)
            seenOn = GetCurrentThreadId();
    };
    LRESULT reply = 0;
    bool finished = false;
    HWND hwnd = w.GetHwnd();
    ThreadId ui = GetCurrentThreadId();
    auto worker = Thread::Start([&]() -> std::uint32_t {
        reply = SendMessage(hwnd, WM_USER + 7, 21, 0);
        PostThreadMessage(ui, WM_USER + 1, 0, 0);
        return 0;
    });
    ASSERT_TRUE(worker);
    MSG msg;
    // This loop must run before the worker is waited for, because the worker stays in SendMessage
    // until this thread, the window's owner, handles the message. The thread message posted after
    // the reply ends the loop.
    while (GetMessage(msg)) {
        if (msg.message == WM_USER + 1 && !msg.hwnd) {
            finished = true;
            break;
        }
        DispatchMessage(msg);
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(worker->Wait());
    EXPECT_EQ(reply, 42);
    EXPECT_EQ(seenOn, GetCurrentThreadId());
}

TEST_F(EventLoopTest, SendsBetweenTwoLoopingThreadsDoNotDeadlock) {
    // The worker sends to the UI window; the UI window's handler sends back to the worker's window while
    // the worker is still waiting for its reply.
    RecordingWindow ui(&log, "ui");
    ASSERT_TRUE(ui.Create());
    std::vector<std::string> workerLog;
    HWND workerHwnd = nullptr;
    Event workerReady(true, false);
    Event workerDone(true, false);
    LRESULT workerReply = 0;
    HWND uiHwnd = ui.GetHwnd();
    ThreadId uiThread = GetCurrentThreadId();
    auto worker = Thread::Start([&]() -> std::uint32_t {
        EventLoop workerLoop;
        RecordingWindow mine(&workerLog, "worker");
        workerHwnd = mine.Create();
        // Set after workerHwnd is written, so the UI thread can use the handle once its wait
        // returns.
        workerReady.Set();
        workerReply = SendMessage(uiHwnd, WM_USER + 7, 5, 0);
        workerDone.Set();
        PostThreadMessage(uiThread, WM_USER, 0, 0); // wakes the waiting loop to re-check
        return 0;
    });
    ASSERT_TRUE(workerReady.Wait(10000));
    LRESULT inner = 0;
    // Installed before RunNested lets this thread take the worker's send. The 5 makes the handler
    // send 100 to the worker, which answers 200 from inside its own pending send; then the 5 is
    // answered with 10.
    ui.onMessage = [&](std::uint32_t message, WPARAM) {
        if (message == WM_USER + 7)
            inner = SendMessage(workerHwnd, WM_USER + 7, 100, 0);
    };
    RunNested([&] { return workerDone.IsSignalled(); });
    EXPECT_TRUE(worker->Wait());
    EXPECT_EQ(inner, 200);
    EXPECT_EQ(workerReply, 10);
}

TEST_F(EventLoopTest, SendToThreadThatEndedRepliesZero) {
    HWND hwnd = nullptr;
    std::vector<std::string> workerLog;
    Event created(true, false), release(true, false);
    auto worker = Thread::Start([&]() -> std::uint32_t {
        EventLoop workerLoop;
        RecordingWindow mine(&workerLog, "worker");
        hwnd = mine.Create();
        created.Set();
        release.Wait();
        return 0; // ends without handling the send
    });
    ASSERT_TRUE(created.Wait(10000));
    // The reply travels as the exit code. A handled message would give 1 * 2 = 2, so 0 shows it
    // was not. The send may come before or after the worker's end, and both must give 0.
    auto sender = Thread::Start(
        [&]() -> std::uint32_t { return static_cast<std::uint32_t>(SendMessage(hwnd, WM_USER + 7, 1, 0)); });
    release.Set();
    EXPECT_TRUE(worker->Wait());
    EXPECT_TRUE(sender->Wait());
    EXPECT_EQ(sender->GetExitCode(), 0u);
}

TEST_F(EventLoopTest, PostFromAnotherThreadWakesWaitingGetMessage) {
    ThreadId ui = GetCurrentThreadId();
    auto worker =
        Thread::Start([&]() -> std::uint32_t { return PostThreadMessage(ui, WM_USER + 3, 7, 0) ? 0 : 1; });
    MSG msg;
    ASSERT_TRUE(GetMessage(msg));
    // WM_NULL may arrive ahead of the posted message and is passed over.
    while (msg.message == WM_NULL)
        ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(worker->Wait());
    EXPECT_EQ(worker->GetExitCode(), 0u);
}

// Uses no fixture, because the fixture would already have given the thread a loop of its own.
TEST(EventLoopScopeTest, NestedLoopObjectReplacesAndRestoresThreadQueue) {
    EventLoop outer;
    auto outerQueue = GetCurrentMessageQueue();
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 1, 0);
    {
        EventLoop inner;
        EXPECT_NE(GetCurrentMessageQueue(), outerQueue);
        MSG msg;
        EXPECT_FALSE(PeekMessage(msg)); // the outer loop's message stays there
    }
    EXPECT_EQ(GetCurrentMessageQueue(), outerQueue);
    MSG msg;
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_USER);
}

} // namespace
