#include "factory/CallbackTimer.h"

#include "platform/Window.h"

CallbackTimer::CallbackTimer() : m_self(std::make_shared<CallbackTimer*>(this)) {}

CallbackTimer::~CallbackTimer() {
    Stop();
    *m_self = nullptr;
}

bool CallbackTimer::Start(std::uint32_t delayMs, std::function<void()> callback) {
    Stop();
    m_callback = std::move(callback);
    std::weak_ptr<CallbackTimer*> self = m_self;
    m_timerId = platform::SetOneShotTimer(nullptr, 0, delayMs, [self](platform::UINT_PTR id) {
        std::shared_ptr<CallbackTimer*> alive = self.lock();
        if (!alive || !*alive || (*alive)->m_timerId != id)
            return;
        CallbackTimer* timer = *alive;
        timer->m_timerId = 0;
        std::function<void()> callback = std::move(timer->m_callback);
        timer->m_callback = nullptr;
        if (callback)
            callback();
    });
    return m_timerId != 0;
}

void CallbackTimer::Stop() {
    if (m_timerId) {
        platform::KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    m_callback = nullptr;
}
