// The timers of one thread: window timers (a window and an id) and thread timers (no window, an id the
// queue chooses), repeating or one-shot, ordered by due time and then by the order they were set.
#pragma once

#include "platform/Message.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Called instead of the window procedure when a timer with a callback fires; gets the timer's id.
using TimerProc = std::function<void(UINT_PTR id)>;

struct TimerEntry {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    std::uint64_t dueMs = 0;
    std::uint32_t intervalMs = 0;
    bool repeat = true;
    std::uint64_t sequence = 0; // tie-break: earlier set fires first
    TimerProc proc;
};

class TimerQueue {
public:
    // The shortest interval; shorter ones are raised to it.
    static constexpr std::uint32_t kMinimumIntervalMs = 10;

    // Sets (or resets) the timer (hwnd, id), due at nowMs + interval. A thread timer (hwnd null) with id 0,
    // or an id not set yet, gets a new id. Returns the timer's id.
    UINT_PTR Set(HWND hwnd, UINT_PTR id, std::uint32_t intervalMs, bool repeat, TimerProc proc,
                 std::uint64_t nowMs);
    // False when no such timer was set.
    bool Kill(HWND hwnd, UINT_PTR id);
    void KillWindowTimers(HWND hwnd);

    bool IsEmpty() const { return m_timers.empty(); }
    std::optional<std::uint64_t> NextDueMs() const;

    // Takes the timer that is due first at nowMs (due time <= nowMs). A repeating timer is set due again at
    // nowMs + interval (missed periods are not made up); a one-shot timer is removed.
    bool TakeDue(std::uint64_t nowMs, TimerEntry& fired);

private:
    std::vector<TimerEntry>::iterator Find(HWND hwnd, UINT_PTR id);

    std::vector<TimerEntry> m_timers;
    std::uint64_t m_nextSequence = 1;
    UINT_PTR m_nextThreadTimerId = 1;
};

} // namespace platform
