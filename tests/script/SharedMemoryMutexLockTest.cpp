#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "geometry/SharedMemoryMutexLock.h"

namespace {

platform::WString UniqueName(const char* what) {
    return platform::FromUtf8(std::string("lock_") + what + "_" + std::to_string(getpid()));
}

TEST(SharedMemoryMutexLockTest, GuardLocksUnlocksAndReleasesOnDestruction) {
    auto mutex = platform::SharedMemoryMutex::Create(UniqueName("guard"));
    ASSERT_TRUE(mutex);
    {
        SharedMemoryMutexLock lock(mutex.get());
        EXPECT_FALSE(lock.IsLocked());
        ASSERT_TRUE(lock.Lock(100));
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(lock.WasAbandoned());
        EXPECT_TRUE(lock.Lock(0)) << "already held by this guard";
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_FALSE(lock.Unlock()) << "a second release fails";
        lock.UnlockIfLocked();
        ASSERT_TRUE(lock.Lock(100));
    }
    // The destroyed guard let the mutex go.
    EXPECT_EQ(mutex->Wait(0), platform::MutexWait_Type::Acquired);
    mutex->Release();

    SharedMemoryMutexLock none(nullptr);
    EXPECT_FALSE(none.Lock(0));
    EXPECT_FALSE(none.IsLocked());
}

// A wait that times out leaves the guard unlocked, and its end releases nothing: the holder keeps the
// mutex (the mutex is not recursive, so a second guard on this thread times out).
TEST(SharedMemoryMutexLockTest, TimedOutWaitIsNotALock) {
    auto mutex = platform::SharedMemoryMutex::Create(UniqueName("timeout"));
    ASSERT_TRUE(mutex);
    SharedMemoryMutexLock holder(mutex.get());
    ASSERT_TRUE(holder.Lock(100));
    {
        SharedMemoryMutexLock late(mutex.get());
        EXPECT_FALSE(late.Lock(0));
        EXPECT_FALSE(late.IsLocked());
        EXPECT_FALSE(late.WasAbandoned());
    }
    SharedMemoryMutexLock probe(mutex.get());
    EXPECT_FALSE(probe.Lock(0)) << "the timed-out guard released the holder's mutex";
    EXPECT_TRUE(holder.IsLocked());
    EXPECT_TRUE(holder.Unlock());
    EXPECT_TRUE(probe.Lock(0));
}

TEST(SharedMemoryMutexLockTest, TakesOverFromAChildThatDiedHoldingIt) {
    platform::WString name = UniqueName("dead");
    auto mutex = platform::SharedMemoryMutex::Create(name);
    ASSERT_TRUE(mutex);
    pid_t child = fork();
    if (child == 0) {
        auto opened = platform::SharedMemoryMutex::Open(name);
        SharedMemoryMutexLock lock(opened.get());
        _exit(lock.Lock(platform::INFINITE) ? 0 : 1); // dies holding it: no destructor runs
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child took the lock";

    SharedMemoryMutexLock lock(mutex.get());
    ASSERT_TRUE(lock.Lock(1000));
    EXPECT_TRUE(lock.WasAbandoned());
    EXPECT_TRUE(lock.Unlock());
    ASSERT_TRUE(lock.Lock(1000));
    EXPECT_FALSE(lock.WasAbandoned());
}

TEST(SharedMemoryMutexLockTest, TimeOutLeavesTheGuardUnlocked) {
    auto mutex = platform::SharedMemoryMutex::Create(UniqueName("busy"));
    ASSERT_TRUE(mutex);
    SharedMemoryMutexLock holder(mutex.get());
    ASSERT_TRUE(holder.Lock(0));
    // A robust mutex is not recursive: a second guard on the same thread times out.
    SharedMemoryMutexLock waiter(mutex.get());
    EXPECT_FALSE(waiter.Lock(0));
    EXPECT_FALSE(waiter.IsLocked());
    waiter.UnlockIfLocked(); // must not release the holder's lock
    EXPECT_TRUE(holder.IsLocked());
    EXPECT_TRUE(holder.Unlock());
}

} // namespace
