/*
 * Builds a named lock between processes from a pthread mutex placed in a shared memory block. The
 * process that creates the block sizes it, initialises the mutex and only then publishes a ready
 * mark; an opener checks who owns the block, waits for its size, maps it and waits for the mark.
 * An object exists only after that handshake, so waiting and releasing work directly on the mapped
 * mutex.
 */
#include "platform/SharedMemoryMutex.h"

#include "platform/SharedMemorySection.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kReady = 0x52454459; // set once the creator has initialised the mutex
// How many times an opener yields while the creator is still initialising the block.
constexpr int kInitSpins = 100000;

// Works on UTF-8 bytes, so "é", which takes two bytes, becomes "__".
std::string MakeBlockName(WStringView name) {
    std::string out = "vyn_mutex_";
    for (char c : ToUtf8(name)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        out += plain ? c : '_';
    }
    return PerUserSharedMemoryName(out);
}

} // namespace

// The layout is shared between processes, so they must agree on it. A freshly sized block is
// filled with zeros, so state cannot equal kReady before the creator stores it.
struct SharedMemoryMutex::Block {
    std::atomic<std::uint32_t> state;
    pthread_mutex_t mutex;
};

SharedMemoryMutex::SharedMemoryMutex(Block* block, std::string blockName, bool creator)
    : m_block(block), m_blockName(std::move(blockName)), m_creator(creator) {}

// The mutex is only unmapped, not destroyed, because other processes may still use it through
// their own mappings.
SharedMemoryMutex::~SharedMemoryMutex() {
    munmap(m_block, sizeof(Block));
    if (m_creator)
        shm_unlink(m_blockName.c_str());
}

std::unique_ptr<SharedMemoryMutex> SharedMemoryMutex::Create(WStringView name) {
    return OpenOrCreate(name, true);
}

std::unique_ptr<SharedMemoryMutex> SharedMemoryMutex::Open(WStringView name) {
    return OpenOrCreate(name, false);
}

std::unique_ptr<SharedMemoryMutex> SharedMemoryMutex::OpenOrCreate(WStringView name, bool create) {
    std::string blockName = MakeBlockName(name);
    bool creator = false;
    int fd = -1;
    if (create) {
        // O_EXCL lets only one process become the creator. EEXIST means another came first, and
        // the plain open below takes over.
        fd = shm_open(blockName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        creator = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            return nullptr;
    }
    if (fd < 0)
        fd = shm_open(blockName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return nullptr;
    // A block someone else made (or could write) may hold anything: its mutex is not trusted.
    if (!creator && !IsPrivateSharedMemory(fd)) {
        close(fd);
        return nullptr;
    }
    // The umask can strip bits from the mode given to shm_open, so fchmod sets it exactly; openers
    // accept nothing but 0600.
    if (creator && (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(Block)) != 0)) {
        close(fd);
        shm_unlink(blockName.c_str());
        return nullptr;
    }
    if (!creator) {
        // The creator may not have sized the block yet.
        struct stat st {};
        int spins = 0;
        // Touching mapped pages beyond the end of the block raises SIGBUS, so the size must be
        // there before the block is mapped and read.
        while (fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(Block)) && ++spins < kInitSpins)
            sched_yield();
        if (st.st_size < static_cast<off_t>(sizeof(Block))) {
            close(fd);
            return nullptr;
        }
    }
    void* address = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (address == MAP_FAILED) {
        if (creator)
            shm_unlink(blockName.c_str());
        return nullptr;
    }
    auto* block = static_cast<Block*>(address);
    if (creator) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        int rc = pthread_mutex_init(&block->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        if (rc != 0) {
            munmap(address, sizeof(Block));
            shm_unlink(blockName.c_str());
            return nullptr;
        }
        // The release store pairs with the openers' acquire load: whoever sees kReady also sees
        // the initialised mutex.
        block->state.store(kReady, std::memory_order_release);
    } else {
        int spins = 0;
        while (block->state.load(std::memory_order_acquire) != kReady && ++spins < kInitSpins)
            sched_yield();
        // The loop also ends when the spins run out, so the mark is checked again before the mutex
        // is used.
        if (block->state.load(std::memory_order_acquire) != kReady) {
            munmap(address, sizeof(Block));
            return nullptr;
        }
    }
    return std::unique_ptr<SharedMemoryMutex>(new SharedMemoryMutex(block, std::move(blockName), creator));
}

MutexWait_Type SharedMemoryMutex::Wait(std::uint32_t timeoutMs) {
    int rc;
    if (timeoutMs == INFINITE) {
        rc = pthread_mutex_lock(&m_block->mutex);
    } else {
        timespec deadline{};
        // The monotonic clock keeps the deadline unaffected by changes to the wall clock. Waiting
        // 1500 ms from 10.7 s gives 11 s and 1200000000 ns, which the carry below turns into 12.2
        // s.
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_clocklock(&m_block->mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
    case 0:
        return MutexWait_Type::Acquired;
    case EOWNERDEAD:
        // The caller already owns the mutex here. Unlocking it without this call would make it
        // permanently unusable for everyone.
        pthread_mutex_consistent(&m_block->mutex);
        return MutexWait_Type::Abandoned;
    case ETIMEDOUT:
        return MutexWait_Type::TimedOut;
    default:
        return MutexWait_Type::Failed;
    }
}

bool SharedMemoryMutex::Release() {
    return pthread_mutex_unlock(&m_block->mutex) == 0;
}

} // namespace platform
