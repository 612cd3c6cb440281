// Events, waits with a time-out and interlocked counters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace platform {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// A manual-reset event stays signalled until Reset; an auto-reset event lets one waiter through and
// resets itself.
class Event {
public:
    Event(bool manualReset, bool initiallySignalled);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs (INFINITE waits without limit).
    bool Wait(std::uint32_t timeoutMs = INFINITE);
    bool IsSignalled() const;
    bool IsManualReset() const { return m_manualReset; }

private:
    friend bool WaitForEvents(std::span<Event* const>, bool, std::uint32_t);
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool forever);

    const bool m_manualReset;
    bool m_signalled;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};

// Waits for every event (waitAll) or for any one of them, within timeoutMs altogether; true when that
// happened. Any number of events is allowed.
bool WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs);

// Interlocked operations on a plain 32-bit value; they return the new value.
std::int32_t InterlockedIncrement(std::int32_t* value);
std::int32_t InterlockedDecrement(std::int32_t* value);
// Stores newValue and returns the previous value.
std::int32_t InterlockedExchange(std::int32_t* value, std::int32_t newValue);

} // namespace platform
