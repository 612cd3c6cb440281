/*
 * Holds queued jobs and their results behind one mutex, and owns the process-wide manager and a
 * reference to the thread pool. Jobs pass from the queue to the current slot, while results
 * collect in three lists. Cancel empties all of these and advances the generation. Shutdown
 * cancels first, then stops the pool, and only then destroys the manager.
 */
#include "core/BackgroundWork.h"

#include <utility>

#include "core/TlsData.h"

namespace core {

namespace {
RefPtr<ThreadPool>& ProcessPool() {
    static RefPtr<ThreadPool> pool;
    return pool;
}
std::unique_ptr<BackgroundWorkManager>& ProcessManager() {
    static std::unique_ptr<BackgroundWorkManager> manager;
    return manager;
}
} // namespace

void BackgroundWorkManager::Queue(Job job) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(std::move(job));
}

BackgroundWorkManager::Job BackgroundWorkManager::TakeJob() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty())
        return {};
    // The caller gets a copy, so Cancel can drop m_current while that copy runs. The slot keeps
    // the job until the next successful take or Cancel.
    m_current = std::make_shared<Job>(std::move(m_queue.front()));
    m_queue.pop_front();
    return *m_current;
}

void BackgroundWorkManager::AddResult(int list, Result result) {
    // A result for another index is dropped: list 3 would lie past m_results[2].
    if (list < 0 || list > 2)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_results[list].push_back(std::move(result));
}

size_t BackgroundWorkManager::GetQueuedCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
}

size_t BackgroundWorkManager::GetResultCount(int list) const {
    if (list < 0 || list > 2)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_results[list].size();
}

bool BackgroundWorkManager::HasCurrentJob() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_current != nullptr;
}

void BackgroundWorkManager::Cancel() {
    m_generation.fetch_add(1);
    std::shared_ptr<Job> current;
    std::deque<Job> queue;
    std::vector<Result> results[3];
    {
        // Swapping keeps the locked part short and lets destructors of captured objects call back
        // into the manager without deadlocking on m_lock, which is not recursive.
        std::lock_guard<std::mutex> lock(m_lock);
        current.swap(m_current);
        queue.swap(m_queue);
        for (int k = 0; k < 3; ++k)
            results[k].swap(m_results[k]);
    }
    // The old contents are destroyed here, outside the lock.
}

BackgroundWorkManager* GetBackgroundWorkManager() {
    return ProcessManager().get();
}

void SetBackgroundWorkManager(BackgroundWorkManager* manager) {
    // Destroys the previous manager, so pointers to it from GetBackgroundWorkManager must not be
    // used afterwards.
    ProcessManager().reset(manager);
}

ThreadPool* GetProcessThreadPool() {
    return ProcessPool().get();
}

void SetProcessThreadPool(ThreadPool* pool) {
    ProcessPool() = RefPtr<ThreadPool>(pool);
}

void ShutdownBackgroundWork() {
    if (BackgroundWorkManager* manager = GetBackgroundWorkManager())
        manager->Cancel();
    if (ThreadPool* pool = GetProcessThreadPool()) {
        pool->AttemptQuickShutdown();
        ProcessPool() = RefPtr<ThreadPool>();
    }
    if (BackgroundWorkManager* manager = GetBackgroundWorkManager()) {
        manager->DestroyWindow();
        ProcessManager().reset();
    }
    SuppressCRTLeakCheckIfWorkerThreadsRunning();
}

} // namespace core
