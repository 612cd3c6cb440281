/*
 * Takes and releases a shared-memory mutex for one scope, recording whether the lock is held and
 * whether its previous holder died while holding it.
 */
#include "geometry/SharedMemoryMutexLock.h"

#include "core/Log.h"

bool SharedMemoryMutexLock::Lock(std::uint32_t timeoutMs) {
    if (!m_mutex)
        return false;
    if (m_locked)
        return true;
    switch (m_mutex->Wait(timeoutMs)) {
    case platform::MutexWait_Type::Acquired:
        m_abandoned = false;
        break;
    case platform::MutexWait_Type::Abandoned:
        VYN_LOG("shared memory mutex " << m_mutex->BlockName() << " abandoned");
        m_abandoned = true;
        break;
    case platform::MutexWait_Type::TimedOut:
        return false;
    case platform::MutexWait_Type::Failed:
        VYN_LOG("shared memory mutex " << m_mutex->BlockName() << " unusable");
        return false;
    }
    m_locked = true;
    return true;
}

bool SharedMemoryMutexLock::Unlock() {
    bool released = m_mutex && m_mutex->Release();
    // Cleared even when the release fails, so the destructor does not try a second release.
    m_locked = false;
    return released;
}
