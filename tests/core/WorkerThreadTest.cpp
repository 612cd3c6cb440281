/*
 * These tests cover the life of reference-counted worker threads, the freeing of per-thread data
 * as a thread ends, and a pool that sizes itself and starts its workers. A worker is started,
 * receives messages or wake events, is asked to stop, and is then waited for; a running thread
 * holds its own reference to its object. Results gathered on other threads are checked after those
 * threads have ended or through atomics. The slots and their cleanup order are process-wide, so
 * they are set up once and shared by the tests that use them.
 */
#include "core/WorkerThread.h"
#include "core/ThreadPool.h"
#include "core/TlsData.h"
#include "platform/EventLoop.h"
#include "platform/ThreadLocal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using core::RefPtr;

namespace {

// Counts its own lifetime and the messages its loop sees until WM_QUIT.
class LoopingWorker : public core::WorkerThread {
public:
    // Shared by all instances and atomic, because the last reference may be dropped on the
    // worker's own thread.
    static inline std::atomic<int> alive{0};
    LoopingWorker() { ++alive; }
    std::atomic<int> wakeUps{0};
    std::atomic<int> started{0};

protected:
    // Protected, so the object cannot live on the stack or be deleted directly; it goes when its
    // last reference is released.
    ~LoopingWorker() override { --alive; }
    std::uint32_t Run() override {
        // GetMessage returns false on WM_QUIT, which ends the loop; messages queued before the
        // quit are counted first. The 7 returned becomes the thread's exit code.
        platform::MSG msg;
        while (platform::GetMessage(msg))
            if (msg.message == platform::WM_USER)
                ++wakeUps;
        return 7;
    }
    void OnStarted() override { ++started; }
};

TEST(WorkerThreadTest, StartsOnceTakesMessagesPostedRightAwayAndStops) {
    {
        RefPtr<LoopingWorker> worker(new LoopingWorker);
        ASSERT_TRUE(worker->Start());
        // The start hook has already run when Start returns, and messages can be posted from then
        // on without being lost.
        EXPECT_EQ(worker->started, 1);
        // This shared handle stays usable on its own, so the thread can be waited for and its exit
        // code read independently of the worker object.
        auto handle = worker->GetThreadHandle();
        platform::ThreadId id = worker->GetThreadId();
        EXPECT_NE(id, 0u);
        EXPECT_FALSE(worker->Start()); // already started: nothing changes
        EXPECT_EQ(worker->GetThreadId(), id);
        EXPECT_EQ(worker->GetThreadHandle(), handle);
        worker->WakeUp();
        worker->WakeUp();
        EXPECT_EQ(core::GetNumRunningWorkerThreads(), 1);
        worker->AttemptQuickShutdown();
        ASSERT_TRUE(handle->Wait(10000));
        EXPECT_EQ(handle->GetExitCode(), 7u);
        EXPECT_EQ(worker->wakeUps, 2); // posted before the quit: none lost
        // Waiting here, before the pointer goes out of scope, lets the thread give up its own
        // reference, so the count after the block can be zero.
        EXPECT_TRUE(core::WaitForWorkerThreadsToEnd(10000));
        worker->CloseHandle();
        EXPECT_EQ(worker->GetThreadId(), 0u);
    }
    EXPECT_EQ(LoopingWorker::alive, 0); // the last reference went with the pointer
}

// Without a thread, waking, stopping and closing do nothing, and the worker counts as ended, so a
// caller need not check whether it was started.
TEST(WorkerThreadTest, NeverStartedIgnoresWakeUpAndShutdown) {
    RefPtr<LoopingWorker> worker(new LoopingWorker);
    worker->WakeUp();
    worker->AttemptQuickShutdown();
    worker->CloseHandle();
    EXPECT_TRUE(worker->HasEnded());
    EXPECT_EQ(worker->GetThreadId(), 0u);
}

// The owner's reference goes at the end of the block, possibly while the loop is still running.
// The thread's reference must keep the object valid until Run returns, and then its release
// destroys it.
TEST(WorkerThreadTest, ThreadKeepsObjectAliveAfterOwnerLetsGo) {
    std::shared_ptr<platform::Thread> handle;
    {
        RefPtr<LoopingWorker> worker(new LoopingWorker);
        ASSERT_TRUE(worker->Start());
        handle = worker->GetThreadHandle();
        platform::PostThreadMessage(worker->GetThreadId(), platform::WM_QUIT, 0, 0);
    }
    ASSERT_TRUE(handle->Wait(10000));
    EXPECT_TRUE(core::WaitForWorkerThreadsToEnd(10000));
    EXPECT_EQ(LoopingWorker::alive, 0);
}

// TLS cleanup: data made on a worker is freed by the worker's ClearTlsData, in list order.
std::vector<std::string> g_cleaned;
// The slots are allocated together on the first call and keep their numbers for the whole run. The
// index must be 0 to 3.
std::uint32_t Slot(int i) {
    static std::uint32_t slots[4] = {platform::TlsAlloc(), platform::TlsAlloc(), platform::TlsAlloc(),
                                     platform::TlsAlloc()};
    return slots[i];
}
// Runs on the thread whose data is being freed and appends without a lock, so tests read the list
// after that thread has ended.
void Cleanup(void* data) {
    g_cleaned.push_back(static_cast<std::string*>(data)->c_str());
    delete static_cast<std::string*>(data);
}
void RegisterSlots() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // (slot, add last): fronts go before everything earlier, ends after everything earlier.
    core::RegisterTlsPtr(Slot(0), Cleanup, false);
    // The list grows from 0 to 0,1, then 2,0,1, and finally 2,0,1,3, which is the order in which
    // cleanups run.
    core::RegisterTlsPtr(Slot(1), Cleanup, true);
    core::RegisterTlsPtr(Slot(2), Cleanup, false);
    core::RegisterTlsPtr(Slot(3), Cleanup, true);
}

TEST(TlsDataTest, ClearsInRegistrationOrderOnceAndOnlyWhatIsSet) {
    RegisterSlots();
    g_cleaned.clear();
    core::ClearTlsData(); // nothing set on this thread
    EXPECT_TRUE(g_cleaned.empty());
    // Values are set in slot order, so the result s2, s0, s1, s3 can come only from the
    // registration list. Each slot must also be nulled, or a second clear would delete the same
    // string twice.
    for (int i : {0, 1, 2, 3})
        platform::TlsSetValue(Slot(i), new std::string("s" + std::to_string(i)));
    core::ClearTlsData();
    EXPECT_EQ(g_cleaned, (std::vector<std::string>{"s2", "s0", "s1", "s3"}));
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(platform::TlsGetValue(Slot(i)), nullptr);
    g_cleaned.clear();
    core::ClearTlsData(); // twice: frees nothing the second time
    EXPECT_TRUE(g_cleaned.empty());
}

class TlsWorker : public core::WorkerThread {
protected:
    std::uint32_t Run() override {
        // The string is left in the slot on purpose: freeing it is up to the cleanup that follows
        // Run.
        platform::TlsSetValue(Slot(1), new std::string("worker"));
        return 0;
    }
};

TEST(TlsDataTest, WorkerThreadFreesItsDataWhenItEnds) {
    RegisterSlots();
    g_cleaned.clear();
    RefPtr<TlsWorker> worker(new TlsWorker);
    ASSERT_TRUE(worker->Start());
    // The cleanup has to be finished before the handle is signalled, since the list is read
    // straight after this wait.
    ASSERT_TRUE(worker->GetThreadHandle()->Wait(10000));
    EXPECT_EQ(g_cleaned, std::vector<std::string>{"worker"});
}

// A thread the program did not start as a worker (and the main thread at exit) frees its data as it ends.
TEST(TlsDataTest, AnyThreadFreesItsDataWhenItEnds) {
    RegisterSlots();
    g_cleaned.clear();
    std::thread plain([] {
        // Set in the opposite order to the list, so "first" being cleaned before "plain" shows
        // that registration order counts here too.
        platform::TlsSetValue(Slot(3), new std::string("plain"));
        platform::TlsSetValue(Slot(0), new std::string("first"));
    });
    plain.join();
    EXPECT_EQ(g_cleaned, (std::vector<std::string>{"first", "plain"}));
}

// The size is the smaller of processor count and limit, kept between 1 and 128. A limit of zero or
// none means no limit: 200 processors give 128, and a limit of 150 changes nothing, while 64 is
// used as it is. Zero processors still give one worker.
TEST(ThreadPoolTest, SizeFromProcessorsAndLimit) {
    struct Case {
        std::uint32_t processors;
        std::optional<std::uint32_t> limit;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {4, 2, 2},
        {4, 0, 4},
        {4, std::nullopt, 4},
        {4, 8, 4},
        {200, std::nullopt, 128},
        {200, 150, 128},
        {200, 64, 64},
        {0, std::nullopt, 1},
        {1, 0xFFFFFFFFu, 1},
        {4, 0xFFFFFFFEu, 4}, // a negative value written reads as a large unsigned number
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::ComputeThreadPoolSize(c.processors, c.limit), c.expected)
            << c.processors << " " << (c.limit ? std::to_string(*c.limit) : "missing");
}

class CountingPool : public core::ThreadPool {
public:
    std::atomic<int> ran{0};
    std::set<std::uint32_t> indices;
    std::mutex mutex;

protected:
    std::uint32_t Run(core::ThreadPoolWorker* worker) override {
        {
            // Several workers run this at once, so the set needs the lock. It is released before
            // the wait below; held longer, it would keep the other workers from recording their
            // index.
            std::lock_guard lock(mutex);
            indices.insert(worker->GetIndex());
        }
        ++ran;
        // The stop flag is checked before each wait, so a wake-up without a stop request just
        // leads back to waiting.
        while (!IsStopping())
            worker->GetWakeEvent()->Wait();
        return 0;
    }
};

TEST(ThreadPoolTest, StartsWorkersWritesMissingKeyAndStops) {
    RefPtr<CountingPool> pool(new CountingPool);
    std::vector<platform::ThreadId> ids{1, 2, 3};
    pool->GetWorkerThreadIds(ids);
    EXPECT_TRUE(ids.empty()); // emptied, whatever it held
    EXPECT_FALSE(pool->IsStarted());
    int ensured = 0;
    // The first function reads the limit and the second is called when it finds none. Starting a
    // pool that already runs must not call the second again.
    core::ThreadLimitSetting missing{[] { return std::optional<std::uint32_t>(); }, [&] { ++ensured; }};
    pool->Start(3, missing);
    EXPECT_TRUE(pool->IsStarted());
    EXPECT_EQ(ensured, 1);
    pool->Start(3, missing); // started already: nothing happens
    EXPECT_EQ(ensured, 1);
    pool->GetWorkerThreadIds(ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<platform::ThreadId>(ids.begin(), ids.end()).size(), 3u);
    std::vector<std::shared_ptr<platform::Event>> events;
    pool->GetWorkerThreadEvents(events);
    EXPECT_EQ(events.size(), 3u);
    pool->AttemptQuickShutdown();
    EXPECT_TRUE(core::WaitForWorkerThreadsToEnd(10000));
    // Read without the lock, which works because all workers have ended by now. Indices count up
    // from zero without gaps.
    EXPECT_EQ(pool->indices, (std::set<std::uint32_t>{0, 1, 2}));
}

TEST(ThreadPoolTest, LimitBelowProcessorsIsUsedAndKeyNotRewritten) {
    RefPtr<CountingPool> pool(new CountingPool);
    int ensured = 0;
    // A stored limit of 2 wins over 4 processors, and since the value exists the second function
    // is not called.
    pool->Start(4,
                core::ThreadLimitSetting{[] { return std::optional<std::uint32_t>(2); }, [&] { ++ensured; }});
    std::vector<platform::ThreadId> ids;
    pool->GetWorkerThreadIds(ids);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ensured, 0);
    pool->AttemptQuickShutdown();
    EXPECT_TRUE(core::WaitForWorkerThreadsToEnd(10000));
}

} // namespace
