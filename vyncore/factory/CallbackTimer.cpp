/*
 * Runs a callback from a timer of the thread's message queue, once or repeatedly. Start and
 * StartRepeating both go through StartTimer, whose tick checks that the object still exists and
 * that the id is still the current one before it calls anything.
 */
#include "factory/CallbackTimer.h"

#include "platform/Window.h"

CallbackTimer::CallbackTimer() : m_self(std::make_shared<CallbackTimer*>(this)) {}

CallbackTimer::~CallbackTimer() {
    Stop();
    *m_self = nullptr;
}

bool CallbackTimer::Start(std::uint32_t delayMs, std::function<void()> callback) {
    return StartTimer(delayMs, std::move(callback), false);
}

bool CallbackTimer::StartRepeating(std::uint32_t periodMs, std::function<void()> callback) {
    return StartTimer(periodMs, std::move(callback), true);
}

// The callback is passed by value, so the Stop that clears the old one cannot affect it.
bool CallbackTimer::StartTimer(std::uint32_t delayMs, std::function<void()> callback, bool repeat) {
    Stop();
    m_callback = std::move(callback);
    m_repeat = repeat;
    std::weak_ptr<CallbackTimer*> self = m_self;
    // A tick of a timer that was stopped (or started again) meanwhile finds another id and does nothing.
    auto tick = [self](platform::UINT_PTR id) {
        std::shared_ptr<CallbackTimer*> alive = self.lock();
        if (!alive || !*alive || (*alive)->m_timerId != id)
            return;
        CallbackTimer* timer = *alive;
        if (timer->m_repeat) {
            std::function<void()> callback = timer->m_callback; // a copy: the callback may stop the timer
            if (callback)
                callback();
            return;
        }
        // Id and callback are cleared before the call, so the callback may start this timer again.
        // Nothing touches the timer afterwards, so the callback may also destroy it.
        timer->m_timerId = 0;
        std::function<void()> callback = std::move(timer->m_callback);
        timer->m_callback = nullptr;
        if (callback)
            callback();
    };
    m_timerId = repeat ? platform::SetTimer(nullptr, 0, delayMs, tick)
                       : platform::SetOneShotTimer(nullptr, 0, delayMs, tick);
    return m_timerId != 0;
}

void CallbackTimer::Stop() {
    if (m_timerId) {
        platform::KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    m_callback = nullptr;
}
