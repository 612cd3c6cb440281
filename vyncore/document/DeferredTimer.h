// A debounced callback on a thread timer: Trigger notes the time and starts a timer at half the interval;
// the callback runs once the interval has passed since the last Trigger and the wait test lets it.
//
// The timer lives on the message queue of the thread that triggers it, and time comes from that queue's
// clock, so a loop on a ManualClock steps it without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Message.h"

namespace platform {
class MessageQueue;
}

class DeferredTimer {
public:
    DeferredTimer(std::function<void()> callback, std::uint32_t intervalMs);
    virtual ~DeferredTimer();
    DeferredTimer(const DeferredTimer&) = delete;
    DeferredTimer& operator=(const DeferredTimer&) = delete;

    // Notes the current tick as the last trigger and starts the timer when it is not running.
    void Trigger();
    // Stops the timer without running the callback.
    void Stop();
    bool IsRunning() const;
    std::uint32_t GetInterval() const { return m_intervalMs; }

protected:
    // True while the callback must wait although the interval has passed.
    virtual bool ShouldWait() const { return false; }

private:
    void OnTick();

    std::function<void()> m_callback;
    std::uint32_t m_intervalMs;
    platform::UINT_PTR m_timerId = 0;
    std::uint32_t m_lastTrigger = 0;
    // The queue the timer was set on; a timer of a queue that is gone counts as stopped.
    std::weak_ptr<platform::MessageQueue> m_queue;
    // Shared with the timer's callback, which does nothing once the object is gone.
    std::shared_ptr<DeferredTimer*> m_self;
};
