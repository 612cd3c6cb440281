// Threads with the handle semantics the program relies on: an id known to the message functions, a wait
// with a time-out for the end of the thread, a priority.
#pragma once

#include "platform/Message.h"
#include "platform/Sync.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The calling thread's id (given on first use, never 0, never reused).
ThreadId GetCurrentThreadId();

// Number of processors the process may run on.
unsigned GetProcessorCount();

// A running (or ended) thread. The thread runs detached from this object: dropping the last handle does
// not stop or join it.
class Thread {
public:
    // Starts body on a new thread; null when the thread cannot be made. Returns once the thread's id is
    // known.
    static std::shared_ptr<Thread> Start(std::function<std::uint32_t()> body);

    ThreadId GetId() const { return m_id; }
    // True when the thread ended within timeoutMs.
    bool Wait(std::uint32_t timeoutMs = INFINITE) { return m_ended.Wait(timeoutMs); }
    bool HasEnded() const { return m_ended.IsSignalled(); }
    std::uint32_t GetExitCode() const { return m_exitCode; }
    // The event signalled when the thread has ended (manual reset).
    Event& GetEndEvent() { return m_ended; }
    // Sets the scheduling priority (THREAD_PRIORITY_*); false when the system refuses.
    bool SetPriority(int priority);

    Thread() = default;

private:
    ThreadId m_id = 0;
    int m_systemThreadId = 0;
    std::atomic<std::uint32_t> m_exitCode{0};
    Event m_ended{true, false};
};

} // namespace platform
