// A timer on the calling thread's message queue that runs a callback once its delay has passed (or every
// period). Starting it stops a running one first, so one timer runs at most; stopping kills it, and a tick
// already on its way then calls nothing; destruction stops it. The timer holds no thunk or other resource
// beyond the queue's entry. Time comes from the queue's clock, so a loop on a manual clock steps it
// without waiting.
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
    // The same, calling back every period until stopped (a callback that wants one call stops the timer).
    bool StartRepeating(std::uint32_t periodMs, std::function<void()> callback);
    void Stop();
    bool IsRunning() const { return m_timerId != 0; }

private:
    bool StartTimer(std::uint32_t delayMs, std::function<void()> callback, bool repeat);

    platform::UINT_PTR m_timerId = 0;
    bool m_repeat = false;
    std::function<void()> m_callback;
    // Shared with the timer's procedure, which does nothing once this object is gone.
    std::shared_ptr<CallbackTimer*> m_self;
};
