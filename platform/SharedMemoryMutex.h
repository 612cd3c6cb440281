// A named mutex that several processes share: a process-shared robust pthread mutex in a small shared
// memory block (shm_open). When a holder dies, the next waiter gets the mutex with the result Abandoned:
// the mutex is made consistent again, but the data it guarded may be half written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Sync.h"
#include "platform/Text.h"

namespace platform {

enum class MutexWait_Type {
    Acquired,  // the caller holds the mutex
    Abandoned, // the caller holds the mutex; its previous holder died holding it
    TimedOut,  // not acquired within the time-out
    Failed,    // not acquired: the mutex is unusable
};

class SharedMemoryMutex {
public:
    // Opens the mutex of that name, creating it first when no process has. The creator removes the name
    // when it is destroyed; processes that opened it keep their mapping. Null when the block cannot be
    // made or mapped. Characters other than letters, digits, '_', '-' and '.' in the name become '_'.
    static std::unique_ptr<SharedMemoryMutex> Create(WStringView name);
    // Opens an existing mutex only; null when none has that name.
    static std::unique_ptr<SharedMemoryMutex> Open(WStringView name);

    SharedMemoryMutex(const SharedMemoryMutex&) = delete;
    SharedMemoryMutex& operator=(const SharedMemoryMutex&) = delete;
    ~SharedMemoryMutex();

    // Waits up to timeoutMs (INFINITE: without limit) for the mutex. It is not recursive: a holder that
    // waits again times out.
    MutexWait_Type Wait(std::uint32_t timeoutMs);
    // Releases the mutex; false when the calling thread does not hold it.
    bool Release();

    bool IsCreator() const { return m_creator; }
    // The name of the shared memory block ("/u" + the user id + "_vyn_mutex_" + the cleaned name). An
    // existing block that is not this user's own with mode 0600 is not opened.
    const std::string& BlockName() const { return m_blockName; }

private:
    struct Block;
    SharedMemoryMutex(Block* block, std::string blockName, bool creator);
    static std::unique_ptr<SharedMemoryMutex> OpenOrCreate(WStringView name, bool create);

    Block* m_block;
    std::string m_blockName;
    bool m_creator;
};

} // namespace platform
