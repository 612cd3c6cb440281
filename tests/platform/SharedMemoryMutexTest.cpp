#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SharedMemoryMutex.h"
#include "platform/SharedMemorySection.h"

namespace {

using platform::MutexWait_Type;
using platform::SharedMemoryMutex;

platform::WString UniqueName(const char* what) {
    return platform::FromUtf8(std::string("test_") + what + "_" + std::to_string(getpid()));
}

// A child process that opens the mutex, takes it, tells the parent over a pipe and then either dies at
// once holding it or waits for the parent's word before releasing it.
class MutexHolder {
public:
    MutexHolder(const platform::WString& name, bool dieHoldingIt) {
        if (pipe(m_toParent) != 0 || pipe(m_toChild) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            auto mutex = SharedMemoryMutex::Open(name);
            char byte = mutex && mutex->Wait(platform::INFINITE) == MutexWait_Type::Acquired ? 'y' : 'n';
            (void)!write(m_toParent[1], &byte, 1);
            if (dieHoldingIt)
                _exit(0);
            (void)!read(m_toChild[0], &byte, 1);
            mutex->Release();
            _exit(0);
        }
    }
    ~MutexHolder() {
        Finish();
        for (int fd : {m_toParent[0], m_toParent[1], m_toChild[0], m_toChild[1]})
            if (fd >= 0)
                close(fd);
    }
    // True when the child reports that it holds the mutex.
    bool Holds() {
        char byte = 0;
        return m_pid > 0 && read(m_toParent[0], &byte, 1) == 1 && byte == 'y';
    }
    // Lets the child release the mutex (if it still runs) and waits for it to end.
    void Finish() {
        if (m_pid <= 0)
            return;
        char byte = 'x';
        (void)!write(m_toChild[1], &byte, 1);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    int m_toParent[2] = {-1, -1};
    int m_toChild[2] = {-1, -1};
    pid_t m_pid = -1;
};

TEST(SharedMemoryMutexTest, CreateOpenAndNames) {
    platform::WString name = UniqueName("names") + u"/../x y";
    auto created = SharedMemoryMutex::Create(name);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->IsCreator());
    EXPECT_EQ(created->BlockName().find('/', 1), std::string::npos);
    EXPECT_EQ(created->BlockName().find(' '), std::string::npos);

    auto again = SharedMemoryMutex::Create(name);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsCreator());
    EXPECT_TRUE(SharedMemoryMutex::Open(name));
    EXPECT_FALSE(SharedMemoryMutex::Open(UniqueName("missing")));

    created.reset();
    EXPECT_FALSE(SharedMemoryMutex::Open(name)) << "the creator removes the name";
}

TEST(SharedMemoryMutexTest, OneHolderAtATimeAndOnlyTheHolderReleases) {
    platform::WString name = UniqueName("holder");
    auto mutex = SharedMemoryMutex::Create(name);
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(mutex->Release()) << "not held";
    EXPECT_EQ(mutex->Wait(0), MutexWait_Type::Acquired);
    EXPECT_TRUE(mutex->Release());

    MutexHolder holder(name, false);
    ASSERT_TRUE(holder.Holds());
    EXPECT_EQ(mutex->Wait(20), MutexWait_Type::TimedOut);
    EXPECT_EQ(mutex->Wait(0), MutexWait_Type::TimedOut);
    EXPECT_FALSE(mutex->Release());
    holder.Finish();
    EXPECT_EQ(mutex->Wait(0), MutexWait_Type::Acquired);
    EXPECT_TRUE(mutex->Release());
}

TEST(SharedMemoryMutexTest, HolderThatDiesLeavesTheMutexAbandonedOnce) {
    platform::WString name = UniqueName("abandoned");
    auto mutex = SharedMemoryMutex::Create(name);
    ASSERT_TRUE(mutex);
    MutexHolder holder(name, true);
    ASSERT_TRUE(holder.Holds());
    holder.Finish();
    EXPECT_EQ(mutex->Wait(platform::INFINITE), MutexWait_Type::Abandoned);
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(mutex->Wait(1000), MutexWait_Type::Acquired) << "made consistent, usable again";
    EXPECT_TRUE(mutex->Release());
}

} // namespace

namespace {

// Blocks are per user, and a block of this user's name that others could have written is not trusted.
TEST(SharedMemoryMutexTest, BlocksArePerUserAndOnlyPrivateOnesAreOpened) {
    const platform::WString name = UniqueName("planted");
    auto created = SharedMemoryMutex::Create(name);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->BlockName().rfind("/u" + std::to_string(::geteuid()) + "_", 0), 0u)
        << created->BlockName();
    const std::string block = created->BlockName();
    created.reset();

    const std::string sectionName = "/vyn_test_planted_section_" + std::to_string(getpid());
    for (const mode_t mode : {0644, 0666, 0660}) {
        SCOPED_TRACE(mode);
        // A block planted under this user's name with a mode that lets others in.
        for (const std::string& planted : {block, platform::PerUserSharedMemoryName(sectionName)}) {
            const int fd = shm_open(planted.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchmod(fd, mode), 0);
            ASSERT_EQ(ftruncate(fd, 4096), 0);
            close(fd);
        }
        EXPECT_FALSE(SharedMemoryMutex::Open(name));
        EXPECT_FALSE(platform::SharedMemorySection::Open(sectionName, 16));
        shm_unlink(block.c_str());
        shm_unlink(platform::PerUserSharedMemoryName(sectionName).c_str());
    }
    // The section's creator makes a private block that an opener accepts.
    auto section = platform::SharedMemorySection::Create(sectionName, 4096);
    ASSERT_TRUE(section);
    EXPECT_TRUE(platform::SharedMemorySection::Open(sectionName, 4096));
}

} // namespace
