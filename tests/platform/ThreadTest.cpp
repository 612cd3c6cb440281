/*
 * Checks events, interlocked counters, threads, thread-local slots and the hook that runs when a
 * thread ends. The thread bodies mostly capture the test's locals by reference, so each test waits
 * for its threads before it reads the results or lets those locals go. The hook test reports
 * through globals instead, and puts back the hook it found.
 */
#include "platform/Thread.h"
#include "platform/EventLoop.h"
#include "platform/Sync.h"
#include "platform/ThreadLocal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <set>
#include <vector>

using namespace platform;

namespace {

TEST(EventTest, AutoResetLetsOneWaitThroughManualStaysSet) {
    struct Case {
        bool manual;
        bool secondWaitSucceeds;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        Event e(c.manual, false);
        EXPECT_FALSE(e.Wait(0));
        e.Set();
        EXPECT_TRUE(e.Wait(0));
        EXPECT_EQ(e.Wait(0), c.secondWaitSucceeds) << "manual " << c.manual;
        // Only the manual event is still set at this point; the auto-reset one was used up by the
        // first wait.
        e.Reset();
        EXPECT_FALSE(e.Wait(0));
    }
}

TEST(EventTest, WaitForEventsAllOrAny) {
    // Manual reset matters here: the any-wait that succeeds on b must leave it set for the
    // all-wait at the end.
    Event a(true, false), b(true, false);
    Event* both[] = {&a, &b};
    EXPECT_FALSE(WaitForEvents(both, false, 0));
    b.Set();
    EXPECT_TRUE(WaitForEvents(both, false, 0));
    EXPECT_FALSE(WaitForEvents(both, true, 0));
    a.Set();
    EXPECT_TRUE(WaitForEvents(both, true, 0));
}

// With 130 events, index 129 falls into a third group of 64. Code that looked at only the first 64
// or 128 would still report success after the Reset below.
TEST(EventTest, WaitAllAcrossMoreThanSixtyFourEvents) {
    std::vector<std::unique_ptr<Event>> events;
    std::vector<Event*> raw;
    for (int i = 0; i < 130; ++i) {
        events.push_back(std::make_unique<Event>(true, true));
        raw.push_back(events.back().get());
    }
    EXPECT_TRUE(WaitForEvents(raw, true, 0));
    events[129]->Reset();
    EXPECT_FALSE(WaitForEvents(raw, true, 0));
}

TEST(EventTest, WaiterWakesWhenAnotherThreadSets) {
    Event go(false, false), seen(true, false);
    auto t = Thread::Start([&]() -> std::uint32_t {
        go.Wait();
        seen.Set();
        return 3;
    });
    ASSERT_TRUE(t);
    // The thread may not have reached its wait yet. The event stays set until a wait takes it, so
    // either order works.
    go.Set();
    EXPECT_TRUE(seen.Wait());
    EXPECT_TRUE(t->Wait());
    EXPECT_EQ(t->GetExitCode(), 3u);
}

TEST(InterlockedTest, CountsFromManyThreads) {
    std::int32_t counter = 0;
    std::vector<std::shared_ptr<Thread>> threads;
    for (int i = 0; i < 8; ++i)
        threads.push_back(Thread::Start([&]() -> std::uint32_t {
            for (int k = 0; k < 10000; ++k) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
            return 0;
        }));
    for (auto& t : threads)
        EXPECT_TRUE(t->Wait());
    // Each round adds 2 and takes away 1, so 8 threads of 10000 rounds leave 80000. A lost update
    // would give another number.
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(InterlockedExchange(&counter, 4), 80000);
    EXPECT_EQ(counter, 4);
}

TEST(ThreadTest, IdsAreDistinctAndKnownBeforeStartReturns) {
    std::set<ThreadId> ids{GetCurrentThreadId()};
    for (int i = 0; i < 4; ++i) {
        ThreadId inside = 0;
        auto t = Thread::Start([&]() -> std::uint32_t {
            inside = GetCurrentThreadId();
            return 0;
        });
        ASSERT_NE(t->GetId(), 0u);
        ASSERT_TRUE(t->Wait());
        // `inside` is written by the other thread, so it is read only after the wait.
        EXPECT_EQ(inside, t->GetId());
        ids.insert(t->GetId());
    }
    // The starting thread and four more. Each one has ended before the next starts, so five ids
    // also show that an ended thread's id was not handed out again at once.
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_GE(GetProcessorCount(), 1u);
}

TEST(ThreadLocalTest, ValuesArePerThreadAndSlotsAreChecked) {
    std::uint32_t slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    // Starts non-null, so the null found later must come from the other thread's read.
    void* seenOnOther = &mine;
    auto t = Thread::Start([&]() -> std::uint32_t {
        seenOnOther = TlsGetValue(slot);
        TlsSetValue(slot, &theirs);
        return 0;
    });
    t->Wait();
    EXPECT_EQ(seenOnOther, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsFree(slot));
    EXPECT_FALSE(TlsSetValue(slot, &mine));
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    std::uint32_t again = TlsAlloc(); // a reused index starts out null
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
}

// The hook runs on the ending thread, its values still readable; threads that set none do not run it.
// Only the test's own threads are counted: a thread an earlier test left may end meanwhile.
std::uint32_t g_hookSlot = TLS_OUT_OF_INDEXES;
std::atomic<int> g_hookRuns{0};
std::atomic<void*> g_seenAtEnd{nullptr};
// Each thread has its own copy, set in its body, so the hook can tell this test's threads from
// others.
thread_local bool t_startedByHookTest = false;

TEST(ThreadLocalTest, AThreadsEndRunsTheHookWhileItsValuesAreThere) {
    g_hookSlot = TlsAlloc();
    ASSERT_NE(g_hookSlot, TLS_OUT_OF_INDEXES);
    const ThreadEndHook before = SetThreadEndHook([] {
        if (!t_startedByHookTest)
            return;
        ++g_hookRuns;
        g_seenAtEnd = TlsGetValue(g_hookSlot);
    });
    int value = 7;
    std::thread([&] {
        t_startedByHookTest = true;
        TlsSetValue(g_hookSlot, &value);
    }).join();
    EXPECT_EQ(g_hookRuns.load(), 1);
    EXPECT_EQ(g_seenAtEnd.load(), &value);
    // This thread raises the flag but sets no slot value. Had the hook run for it, the count would
    // now be 2.
    std::thread([] { t_startedByHookTest = true; }).join();
    EXPECT_EQ(g_hookRuns.load(), 1);
    // The old hook goes back before the slot is freed, because the test's hook reads that slot.
    SetThreadEndHook(before);
    TlsFree(g_hookSlot);
}

} // namespace
