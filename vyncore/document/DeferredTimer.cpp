/*
 * Runs a callback once triggers have been quiet for the interval: Trigger only restamps a running
 * timer, and OnTick polls that stamp.
 */
#include "document/DeferredTimer.h"

#include "platform/MessageQueue.h"
#include "platform/Window.h"

DeferredTimer::DeferredTimer(std::function<void()> callback, std::uint32_t intervalMs)
    : m_callback(std::move(callback)), m_intervalMs(intervalMs),
      m_self(std::make_shared<DeferredTimer*>(this)) {}

DeferredTimer::~DeferredTimer() {
    Stop();
    *m_self = nullptr;
}

bool DeferredTimer::IsRunning() const {
    if (m_timerId == 0)
        return false;
    std::shared_ptr<platform::MessageQueue> queue = m_queue.lock();
    // A timer set on another thread's queue counts as not running, so Stop from here merely
    // forgets it and its next tick kills it.
    return queue && queue == platform::GetCurrentMessageQueue();
}

void DeferredTimer::Trigger() {
    platform::MessageQueue& queue = platform::EnsureMessageQueue();
    m_lastTrigger = static_cast<std::uint32_t>(queue.GetClock().NowMs());
    if (IsRunning())
        return;
    m_timerId = 0;
    std::weak_ptr<DeferredTimer*> self = m_self;
    // With an interval of 200, ticks come about every 100 ms; triggers at 0 and 50 run the
    // callback near 300.
    platform::UINT_PTR id =
        platform::SetTimer(nullptr, 0, m_intervalMs / 2, [self](platform::UINT_PTR fired) {
            std::shared_ptr<DeferredTimer*> p = self.lock();
            if (p && *p && (*p)->IsRunning() && (*p)->m_timerId == fired)
                (*p)->OnTick();
            else
                platform::KillTimer(nullptr, fired); // a timer this object no longer uses
        });
    if (id != 0) {
        m_timerId = id;
        m_queue = queue.shared_from_this();
    }
}

void DeferredTimer::Stop() {
    if (IsRunning())
        platform::KillTimer(nullptr, m_timerId);
    m_timerId = 0;
    m_queue.reset();
}

void DeferredTimer::OnTick() {
    std::shared_ptr<platform::MessageQueue> queue = m_queue.lock();
    if (!queue)
        return;
    std::uint32_t now = static_cast<std::uint32_t>(queue->GetClock().NowMs());
    // The signed difference survives the 32-bit clock wrapping: now 5 and last trigger 0xFFFFFFFB
    // give 10 ms.
    if (static_cast<std::int32_t>(now - m_lastTrigger) < static_cast<std::int32_t>(m_intervalMs) ||
        ShouldWait())
        return;
    // Stopping first lets the callback call Trigger and start a new timer.
    Stop();
    if (m_callback)
        m_callback();
}
