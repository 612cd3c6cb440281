// The lock guard that the inter-process transfer holds around the shared-memory mutex.
#pragma once

#include <cstdint>

#include "platform/SharedMemoryMutex.h"

class SharedMemoryMutexLock {
public:
    // The mutex is not owned and must outlive the guard; null gives a guard that never locks.
    explicit SharedMemoryMutexLock(platform::SharedMemoryMutex* mutex) : m_mutex(mutex) {}
    SharedMemoryMutexLock(const SharedMemoryMutexLock&) = delete;
    SharedMemoryMutexLock& operator=(const SharedMemoryMutexLock&) = delete;
    ~SharedMemoryMutexLock() { UnlockIfLocked(); }

    // Waits up to timeoutMs for the mutex; true when it is now held. A mutex whose previous holder died
    // is held as well, is logged as "abandoned" and sets WasAbandoned: the shared data may be half
    // written. A time-out or an unusable mutex gives false and leaves the guard unlocked. A guard that is
    // locked already answers true at once.
    bool Lock(std::uint32_t timeoutMs);
    // Releases the mutex and clears the flag; the release's result.
    bool Unlock();
    void UnlockIfLocked() {
        if (m_locked)
            Unlock();
    }

    bool IsLocked() const { return m_locked; }
    // True when the last successful Lock took the mutex over from a holder that died.
    bool WasAbandoned() const { return m_abandoned; }

private:
    platform::SharedMemoryMutex* m_mutex;
    bool m_locked = false;
    bool m_abandoned = false;
};
