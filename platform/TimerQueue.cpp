/*
 * Keeps a thread's timers in an unsorted vector and finds the next one by scanning it. Set adds or
 * re-arms an entry, NextDueMs gives the time to wait for, and TakeDue hands out one expired timer
 * per call, so a caller repeats it until it returns false. Callers supply the clock readings;
 * nothing here waits or runs a callback.
 */
#include "platform/TimerQueue.h"

#include <algorithm>

namespace platform {

std::vector<TimerEntry>::iterator TimerQueue::Find(HWND hwnd, UINT_PTR id) {
    return std::find_if(m_timers.begin(), m_timers.end(),
                        [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
}

UINT_PTR TimerQueue::Set(HWND hwnd, UINT_PTR id, std::uint32_t intervalMs, bool repeat, TimerProc proc,
                         std::uint64_t nowMs) {
    auto it = (hwnd || id) ? Find(hwnd, id) : m_timers.end();
    if (it == m_timers.end()) {
        if (!hwnd && id == 0) {
            // Callers may also pick thread timer ids themselves, so the counter steps past those
            // in use.
            do
                id = m_nextThreadTimerId++;
            while (Find(nullptr, id) != m_timers.end());
        }
        m_timers.push_back(TimerEntry{});
        it = m_timers.end() - 1;
    }
    // With at least 10 ms added, a re-armed timer is not due again at the same nowMs, so repeated
    // TakeDue calls come to an end.
    intervalMs = std::max(intervalMs, kMinimumIntervalMs);
    it->hwnd = hwnd;
    it->id = id;
    it->intervalMs = intervalMs;
    it->dueMs = nowMs + intervalMs;
    it->repeat = repeat;
    // A reset timer takes a new sequence too and goes behind others with the same due time.
    it->sequence = m_nextSequence++;
    it->proc = std::move(proc);
    return id;
}

bool TimerQueue::Kill(HWND hwnd, UINT_PTR id) {
    auto it = Find(hwnd, id);
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

void TimerQueue::KillWindowTimers(HWND hwnd) {
    std::erase_if(m_timers, [&](const TimerEntry& t) { return t.hwnd == hwnd; });
}

std::optional<std::uint64_t> TimerQueue::NextDueMs() const {
    if (m_timers.empty())
        return std::nullopt;
    std::uint64_t due = m_timers.front().dueMs;
    for (const TimerEntry& t : m_timers)
        due = std::min(due, t.dueMs);
    return due;
}

bool TimerQueue::TakeDue(std::uint64_t nowMs, TimerEntry& fired) {
    auto first = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->dueMs > nowMs)
            continue;
        if (first == m_timers.end() || it->dueMs < first->dueMs ||
            (it->dueMs == first->dueMs && it->sequence < first->sequence))
            first = it;
    }
    if (first == m_timers.end())
        return false;
    // Copied, not moved: a repeating entry keeps its callback.
    fired = *first;
    if (first->repeat) {
        // Counted from now, not from the old due time: with interval 100, due at 1000 and taken at
        // 1250, the next is 1350.
        first->dueMs = nowMs + first->intervalMs;
        first->sequence = m_nextSequence++;
    } else {
        m_timers.erase(first);
    }
    return true;
}

} // namespace platform
