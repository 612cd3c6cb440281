// The process-wide background work that shutdown stops: the background-work manager and the thread pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ThreadPool.h"

namespace core {

// Jobs run in the background; each carries the generation it was queued in, so that a job still running
// when the manager is cancelled can see that its result is stale.
class BackgroundWorkManager {
public:
    using Job = std::function<void()>;
    using Result = std::function<void()>;

    BackgroundWorkManager() = default;
    BackgroundWorkManager(const BackgroundWorkManager&) = delete;
    BackgroundWorkManager& operator=(const BackgroundWorkManager&) = delete;
    virtual ~BackgroundWorkManager() = default;

    uint64_t GetGeneration() const { return m_generation.load(); }
    void Queue(Job job);
    // The next job, which becomes the current one; empty when the queue is empty.
    Job TakeJob();
    // A result into list 0 to 2.
    void AddResult(int list, Result result);
    size_t GetQueuedCount() const;
    size_t GetResultCount(int list) const;
    bool HasCurrentJob() const;

    // A new generation; the current job, the queue and the result lists are dropped. Their contents are
    // destroyed after the lock is left.
    void Cancel();
    // The manager's message window, destroyed at shutdown.
    virtual void DestroyWindow() {}

private:
    std::atomic<uint64_t> m_generation{1};
    mutable std::mutex m_lock;
    std::shared_ptr<Job> m_current;
    std::deque<Job> m_queue;
    std::vector<Result> m_results[3];
};

// The process-wide manager; null until someone sets one. Takes ownership.
BackgroundWorkManager* GetBackgroundWorkManager();
void SetBackgroundWorkManager(BackgroundWorkManager* manager);

// The process-wide pool; null until someone sets one. Holds a reference.
ThreadPool* GetProcessThreadPool();
void SetProcessThreadPool(ThreadPool* pool);

// Cancels the manager, stops and releases the pool, destroys the manager's window and the manager, then
// keeps the leak check from reporting what still-running worker threads hold.
void ShutdownBackgroundWork();

} // namespace core
