// A set of worker threads sized to the machine: one per processor, at most 128, lowered by the setting
// "ThreadLimit" of section "Mesh Export". The pool's Run is the work of every worker; it polls the stop
// flag and waits on the worker's wake event.
#pragma once

#include "core/WorkerThread.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {

class ThreadPool;

class ThreadPoolWorker : public WorkerThread {
public:
    ThreadPoolWorker(ThreadPool* pool, std::uint32_t index);

    const std::shared_ptr<platform::Event>& GetWakeEvent() const { return m_wakeEvent; }
    std::uint32_t GetIndex() const { return m_index; }

protected:
    // Runs the pool's Run with this worker, then lets go of the pool.
    std::uint32_t Run() override;

private:
    RefPtr<ThreadPool> m_pool;
    std::shared_ptr<platform::Event> m_wakeEvent; // auto reset, not signalled at first
    std::uint32_t m_index;
};

// Where the pool reads its limit; the default reads the settings file and writes the key with an empty
// value when it is missing, so that it shows in the file.
struct ThreadLimitSetting {
    std::function<std::optional<std::uint32_t>()> read;
    std::function<void()> ensureKey;
};
ThreadLimitSetting SettingsFileThreadLimit();

// Workers for the given processor count and limit: the limit when it is not 0 and below the count; then
// at most 128 and at least 1.
std::uint32_t ComputeThreadPoolSize(std::uint32_t processors, std::optional<std::uint32_t> limit);

class ThreadPool : public RefCounted {
public:
    static constexpr std::uint32_t kMaxWorkers = 128;

    ThreadPool();

    // Starts the workers, unless the pool has some already. A worker that cannot start is left out.
    void Start();
    void Start(std::uint32_t processors, const ThreadLimitSetting& setting);
    bool IsStarted() const { return !m_workers.empty(); }
    // Signals every worker's wake event.
    void WakeUp();
    // Sets the stop flag, wakes every worker and waits at most 100 ms for all of them together.
    void AttemptQuickShutdown();
    bool IsStopping() const { return m_stop.load(); }
    // Empties the vector, then appends each worker's thread id (or wake event), in worker order.
    void GetWorkerThreadIds(std::vector<platform::ThreadId>& ids) const;
    void GetWorkerThreadEvents(std::vector<std::shared_ptr<platform::Event>>& events) const;

protected:
    ~ThreadPool() override;
    friend class ThreadPoolWorker;
    // The work of one worker; the base does nothing.
    virtual std::uint32_t Run(ThreadPoolWorker* worker);

private:
    std::vector<RefPtr<ThreadPoolWorker>> m_workers;
    std::atomic<bool> m_stop{false};
};

} // namespace core
