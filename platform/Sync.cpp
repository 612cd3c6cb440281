#include "platform/Sync.h"

#include <thread>

namespace platform {

Event::Event(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled) {}

void Event::Set() {
    // Notified under the lock: a waiter that wakes may destroy the event at once, so nothing of it may be
    // touched once the lock is released.
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    if (m_manualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::IsSignalled() const {
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

bool Event::WaitUntil(std::chrono::steady_clock::time_point deadline, bool forever) {
    std::unique_lock lock(m_mutex);
    if (forever)
        m_cv.wait(lock, [&] { return m_signalled; });
    else if (!m_cv.wait_until(lock, deadline, [&] { return m_signalled; }))
        return false;
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

bool Event::Wait(std::uint32_t timeoutMs) {
    return WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                     timeoutMs == INFINITE);
}

bool WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs) {
    const bool forever = timeoutMs == INFINITE;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    if (events.empty())
        return true;
    if (waitAll) {
        // One after the other against the common deadline: manual-reset events stay signalled, so the
        // order does not matter for them.
        for (Event* e : events)
            if (!e->WaitUntil(deadline, forever))
                return false;
        return true;
    }
    for (;;) {
        for (Event* e : events) {
            if (!e->m_manualReset) {
                std::lock_guard lock(e->m_mutex);
                if (e->m_signalled) {
                    e->m_signalled = false;
                    return true;
                }
            } else if (e->IsSignalled()) {
                return true;
            }
        }
        if (!forever && std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polled in short waits on the first event: no shared condition exists across events.
        auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        if (!forever && slice > deadline)
            slice = deadline;
        std::unique_lock lock(events[0]->m_mutex);
        events[0]->m_cv.wait_until(lock, slice, [&] { return events[0]->m_signalled; });
    }
}

std::int32_t InterlockedIncrement(std::int32_t* value) {
    return std::atomic_ref<std::int32_t>(*value) += 1;
}

std::int32_t InterlockedDecrement(std::int32_t* value) {
    return std::atomic_ref<std::int32_t>(*value) -= 1;
}

std::int32_t InterlockedExchange(std::int32_t* value, std::int32_t newValue) {
    return std::atomic_ref<std::int32_t>(*value).exchange(newValue);
}

} // namespace platform
