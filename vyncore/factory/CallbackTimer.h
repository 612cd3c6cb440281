// A one-shot timer on the calling thread's message queue that runs a callback once its delay has passed.
// Starting it stops a running one first; stopping kills it; destruction stops it. Time comes from the
// queue's clock, so a loop on a manual clock steps it without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Message.h"

class CallbackTimer {
public:
    CallbackTimer();
    ~CallbackTimer();
    CallbackTimer(const CallbackTimer&) = delete;
    CallbackTimer& operator=(const CallbackTimer&) = delete;

    // False when no timer could be set (the callback then never runs).
    bool Start(std::uint32_t delayMs, std::function<void()> callback);
    void Stop();
    bool IsRunning() const { return m_timerId != 0; }

private:
    platform::UINT_PTR m_timerId = 0;
    std::function<void()> m_callback;
    // Shared with the timer's procedure, which does nothing once this object is gone.
    std::shared_ptr<CallbackTimer*> m_self;
};
