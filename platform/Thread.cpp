#include "platform/Thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<ThreadId> g_nextThreadId{1};
thread_local ThreadId t_threadId = 0;
} // namespace

ThreadId GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = g_nextThreadId++;
    return t_threadId;
}

unsigned GetProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

std::shared_ptr<Thread> Thread::Start(std::function<std::uint32_t()> body) {
    auto thread = std::make_shared<Thread>();
    // Shared with the new thread: the starter may return (and its frame go) while Set still runs.
    auto started = std::make_shared<Event>(true, false);
    try {
        std::thread t([thread, started, body = std::move(body)]() mutable {
            thread->m_id = GetCurrentThreadId();
            thread->m_systemThreadId = static_cast<int>(syscall(SYS_gettid));
            started->Set();
            started = nullptr;
            std::uint32_t code = body();
            body = nullptr; // captured state goes before the end is announced
            thread->m_exitCode = code;
            thread->m_ended.Set();
        });
        t.detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    started->Wait();
    return thread;
}

bool Thread::SetPriority(int priority) {
    // Nice values: each priority step is five nice steps; raising above normal needs the privilege.
    int nice = -priority * 5;
    if (nice > 19)
        nice = 19;
    if (nice < -20)
        nice = -20;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(m_systemThreadId), nice) == 0;
}

} // namespace platform
