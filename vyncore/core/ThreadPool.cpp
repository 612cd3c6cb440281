/*
 * Starts worker threads that run the pool's virtual Run, and wakes, stops and lists them. Start
 * picks a count, then creates and starts the workers; each enters ThreadPool::Run through its own
 * Run and drops its reference to the pool on return. The worker list and the stop flag are the
 * shared state: the list only grows, in Start, and the flag is only ever set, so a pool that has
 * workers cannot be started afresh.
 */
#include "core/ThreadPool.h"

#include "core/SettingsFile.h"

#include <algorithm>

namespace core {

ThreadPoolWorker::ThreadPoolWorker(ThreadPool* pool, std::uint32_t index)
    : m_pool(pool), m_wakeEvent(std::make_shared<platform::Event>(false, false)), m_index(index) {}

std::uint32_t ThreadPoolWorker::Run() {
    std::uint32_t result = m_pool->Run(this);
    // Pool and worker hold counted references to each other. Dropping this one when the work ends
    // breaks that cycle; otherwise neither count could reach zero.
    m_pool = RefPtr<ThreadPool>();
    return result;
}

ThreadLimitSetting SettingsFileThreadLimit() {
    return ThreadLimitSetting{[]() -> std::optional<std::uint32_t> {
                                  std::uint32_t value = 0;
                                  if (GetSettingsFile().ReadInt(u"Mesh Export", u"ThreadLimit", value))
                                      return value;
                                  return std::nullopt;
                              },
                              [] { GetSettingsFile().EnsureKey(u"Mesh Export", u"ThreadLimit"); }};
}

std::uint32_t ComputeThreadPoolSize(std::uint32_t processors, std::optional<std::uint32_t> limit) {
    std::uint32_t n = processors;
    // With 16 processors a limit of 4 gives 4, while 0 or 32 leaves 16. The clamp turns 0
    // processors into 1 and 200 into 128.
    if (limit && *limit != 0 && *limit < n)
        n = *limit;
    return std::clamp<std::uint32_t>(n, 1, ThreadPool::kMaxWorkers);
}

ThreadPool::ThreadPool() = default;

ThreadPool::~ThreadPool() = default;

std::uint32_t ThreadPool::Run(ThreadPoolWorker*) {
    return 0;
}

void ThreadPool::Start() {
    Start(platform::GetProcessorCount(), SettingsFileThreadLimit());
}

void ThreadPool::Start(std::uint32_t processors, const ThreadLimitSetting& setting) {
    if (!m_workers.empty())
        return;
    std::optional<std::uint32_t> limit = setting.read ? setting.read() : std::nullopt;
    if (!limit && setting.ensureKey)
        setting.ensureKey();
    const std::uint32_t n = ComputeThreadPoolSize(processors, limit);
    for (std::uint32_t i = 0; i < n; ++i) {
        RefPtr<ThreadPoolWorker> worker(new ThreadPoolWorker(this, i));
        // A failed start leaves a gap in the indices, so a worker's index need not be its position
        // in the list.
        if (worker->Start())
            m_workers.push_back(worker);
    }
}

void ThreadPool::WakeUp() {
    for (const auto& worker : m_workers)
        worker->GetWakeEvent()->Set();
}

void ThreadPool::AttemptQuickShutdown() {
    if (m_workers.empty())
        return;
    // Set before the wake events, so that a worker woken here already finds the flag up.
    m_stop = true;
    std::vector<platform::Event*> ends;
    for (const auto& worker : m_workers) {
        if (worker->GetThreadId() && worker->GetThreadHandle()) {
            worker->GetWakeEvent()->Set();
            ends.push_back(&worker->GetThreadHandle()->GetEndEvent());
        }
    }
    platform::WaitForEvents(ends, true, 100);
}

void ThreadPool::GetWorkerThreadIds(std::vector<platform::ThreadId>& ids) const {
    ids.clear();
    for (const auto& worker : m_workers)
        ids.push_back(worker->GetThreadId());
}

void ThreadPool::GetWorkerThreadEvents(std::vector<std::shared_ptr<platform::Event>>& events) const {
    events.clear();
    for (const auto& worker : m_workers)
        events.push_back(worker->GetWakeEvent());
}

} // namespace core
