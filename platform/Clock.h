// Time in milliseconds for the loops, timers and tick counts. Loops take a Clock, so tests step time with a
// ManualClock instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual std::uint64_t NowMs() const = 0;
};

// The monotonic system clock.
class SystemClock : public Clock {
public:
    std::uint64_t NowMs() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 0) : m_now(startMs) {}
    std::uint64_t NowMs() const override { return m_now.load(); }
    void Advance(std::uint64_t ms) { m_now += ms; }
    void Set(std::uint64_t ms) { m_now = ms; }

private:
    std::atomic<std::uint64_t> m_now;
};

// The process-wide system clock.
Clock& GetSystemClock();

// Milliseconds since the system started (wraps after 49.7 days), and the same without wrapping.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();

} // namespace platform
