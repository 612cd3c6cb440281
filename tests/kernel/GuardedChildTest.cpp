// Reading in the reader program: every way a reader can end (a reply, a fault, memory or time running
// out, a cancel, a cut reply) is told apart and leaves this process as it was; the translators' results
// come back through the reply whole, entity data included; locks this process's threads hold do not
// reach the reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "ExchangeTestSupport.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwImportReply.h"

namespace {

// The state letter of a process (R, S, Z...), or 0 when there is no such process.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// Reaped (no process left under the id).
bool ProcessIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits until a killed child has ended (a zombie its parent has still to reap), up to a minute.
bool WaitUntilEnded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        const char state = ProcessState(pid);
        if (state == 'Z' || state == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Restores the process-wide limits and switches after each test.
class GuardedChildTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = HwGetChildLimits(); }
    void TearDown() override {
        HwGetChildLimits() = m_saved;
        HwSetReadCancelCheck(nullptr);
        HwSetReadInChild(true);
        HwSetReaderProgram("");
        HwEndSpareReader();
    }
    // The reader program whose readers end in each way (reader/TestReaderMain.cpp).
    static void UseTestReader() {
        HwSetReaderProgram(
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_kernel_reader").string());
    }

private:
    HwChildLimits m_saved;
};

TEST_F(GuardedChildTest, EachEndOfTheReaderIsToldApart) {
    UseTestReader();
    HwGetChildLimits().addressSpaceBytes = std::uint64_t(512) << 20;
    struct Case {
        const char* reader;
        HwChildOutcome outcome;
        const char* why; // part of the reason
    };
    const Case cases[] = {
        {"reply", HwChildOutcome::Done, ""},
        // OpenCASCADE's handler ends a fault it cannot turn into an exception with exit status 1.
        {"fault", HwChildOutcome::Crashed, "fault"},
        {"abort", HwChildOutcome::Crashed, "SIGABRT"},
        {"memory", HwChildOutcome::OutOfMemory, "512 MB"},
        {"endless", HwChildOutcome::TimedOut, "did not finish within 1 s"},
        {"exit", HwChildOutcome::DamagedReply, "damaged"},
        {"no such reader", HwChildOutcome::Crashed, "exit status"},
    };
    // Each by a reader started for the read and by a spare started ahead.
    for (const Case& c : cases)
        for (const bool bSpare : {false, true}) {
            SCOPED_TRACE(std::string(c.reader) + (bSpare ? ", spare" : ""));
#if defined(__SANITIZE_ADDRESS__)
            if (c.outcome == HwChildOutcome::OutOfMemory)
                continue; // the address-space limit is not set under the sanitizer
#endif
            pid_t spare = 0;
            if (bSpare) {
                HwPrepareSpareReader();
                spare = HwGetSpareReaderPid();
                ASSERT_GT(spare, 0);
            }
            // Only the endless reader waits for the wall-time limit; a faulting reader under a sanitizer
            // takes a while to write its report.
            HwGetChildLimits().wallMs = c.outcome == HwChildOutcome::TimedOut ? 1500 : 60000;
            std::vector<std::uint8_t> reply;
            std::string why;
            EXPECT_EQ(HwRunInChild(c.reader, {}, reply, why), c.outcome) << why;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            if (c.outcome == HwChildOutcome::Done) {
                ASSERT_EQ(reply.size(), 4u);
                std::uint32_t v = 0;
                std::memcpy(&v, reply.data(), 4);
                EXPECT_EQ(v, 42u);
            } else {
                EXPECT_TRUE(reply.empty());
            }
            if (bSpare) {
                // The read took the spare and its process is gone.
                EXPECT_FALSE(HwHasSpareReader());
                EXPECT_TRUE(ProcessIsGone(spare));
            }
        }
}

// The spare serves the next read when it is a ready reader of the current reader program; a killed one,
// or one of another program, is ended and a reader started for the read serves it.
TEST_F(GuardedChildTest, TheSpareServesTheReadAndADeadOrStaleOneIsReplaced) {
    UseTestReader();
    const std::string program = HwGetReaderProgram();
    const std::string samePlaceOtherName =
        (std::filesystem::path(program).parent_path() / "." / "test_kernel_reader").string();
    enum class Disturb { None, Kill, OtherProgram };
    struct Case {
        const char* label;
        Disturb disturb;
    };
    const Case cases[] = {
        {"ready", Disturb::None}, {"killed", Disturb::Kill}, {"of another program", Disturb::OtherProgram}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HwSetReaderProgram(program);
        HwPrepareSpareReader();
        EXPECT_FALSE(HwSpareReaderWanted());
        const pid_t spare = HwGetSpareReaderPid();
        ASSERT_GT(spare, 0);
        // At most one: preparing again keeps a ready spare.
        HwPrepareSpareReader();
        EXPECT_EQ(HwGetSpareReaderPid(), spare);
        if (c.disturb == Disturb::Kill) {
            ASSERT_EQ(::kill(spare, SIGKILL), 0);
            ASSERT_TRUE(WaitUntilEnded(spare));
        } else if (c.disturb == Disturb::OtherProgram) {
            HwSetReaderProgram(samePlaceOtherName);
        }
        std::vector<std::uint8_t> reply;
        std::string why;
        ASSERT_EQ(HwRunInChild("pid", {}, reply, why), HwChildOutcome::Done) << why;
        ASSERT_EQ(reply.size(), 4u);
        std::uint32_t served = 0;
        std::memcpy(&served, reply.data(), 4);
        EXPECT_EQ(served == static_cast<std::uint32_t>(spare), c.disturb == Disturb::None);
        EXPECT_FALSE(HwHasSpareReader());
        EXPECT_TRUE(ProcessIsGone(spare));
        // The program starts the next spare at its next idle.
        EXPECT_TRUE(HwSpareReaderWanted());
    }
}

// The processor-time limit counts from the request on: what the reader used to start, and a spare while
// it waited, is not taken from it.
TEST_F(GuardedChildTest, TheProcessorLimitCountsFromTheRequest) {
    UseTestReader();
    HwGetChildLimits().cpuSeconds = 5;
    for (const bool bSpare : {false, true}) {
        SCOPED_TRACE(bSpare ? "spare" : "started for the read");
        if (bSpare)
            HwPrepareSpareReader();
        std::vector<std::uint8_t> reply;
        std::string why;
        ASSERT_EQ(HwRunInChild("cpu limit", {}, reply, why), HwChildOutcome::Done) << why;
        ASSERT_EQ(reply.size(), 12u);
        std::uint32_t limit = 0;
        std::uint64_t usedMicros = 0;
        std::memcpy(&limit, reply.data(), 4);
        std::memcpy(&usedMicros, reply.data() + 4, 8);
        const double left = limit - usedMicros / 1e6;
        EXPECT_GE(left, 5.0) << limit << " s allowed, " << usedMicros << " us used";
        EXPECT_LE(left, 7.0) << limit << " s allowed, " << usedMicros << " us used";
    }
}

// Ending the spare ends its process.
TEST_F(GuardedChildTest, EndingTheSpareEndsItsProcess) {
    UseTestReader();
    HwPrepareSpareReader();
    const pid_t spare = HwGetSpareReaderPid();
    ASSERT_GT(spare, 0);
    HwEndSpareReader();
    EXPECT_FALSE(HwHasSpareReader());
    EXPECT_TRUE(ProcessIsGone(spare));
}

TEST_F(GuardedChildTest, AMissingReaderProgramIsToldAsSuch) {
    HwSetReaderProgram("/nonexistent/vynreader");
    std::vector<std::uint8_t> reply;
    std::string why;
    EXPECT_EQ(HwRunInChild("reply", {}, reply, why), HwChildOutcome::NotStarted);
    EXPECT_NE(why.find("no reader process could be started (/nonexistent/vynreader"), std::string::npos)
        << why;
}

// A request of odd length comes back in a reply of many link frames, byte for byte.
TEST_F(GuardedChildTest, TheRequestAndALongReplyComeBackWhole) {
    UseTestReader();
    std::vector<std::uint8_t> request(4);
    const std::uint32_t times = 97;
    std::memcpy(request.data(), &times, 4);
    for (int i = 0; i < 40001; ++i)
        request.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    std::vector<std::uint8_t> reply;
    std::string why;
    ASSERT_EQ(HwRunInChild("echo", request, reply, why), HwChildOutcome::Done) << why;
    ASSERT_EQ(reply.size(), times * (request.size() - 4));
    for (std::size_t k = 0; k < times; ++k)
        ASSERT_EQ(std::memcmp(reply.data() + k * 40001, request.data() + 4, 40001), 0) << k;
}

TEST_F(GuardedChildTest, TheCancelCheckEndsTheReader) {
    UseTestReader();
    std::atomic<int> polls{0};
    HwSetReadCancelCheck([&] { return ++polls >= 3; });
    std::vector<std::uint8_t> reply;
    std::string why;
    EXPECT_EQ(HwRunInChild("pause", {}, reply, why), HwChildOutcome::Cancelled);
    EXPECT_GE(polls.load(), 3);
    EXPECT_NE(why.find("cancelled"), std::string::npos);
}

// A library that keeps itself fork-safe takes its lock in a fork handler, as the C library's allocator
// does; while another thread holds such a lock a fork of this process waits for it. The reader is
// spawned, not forked, so the read ends while the lock is still held.
std::mutex g_forkHandlerLock;

TEST_F(GuardedChildTest, ALockAnotherThreadHoldsDoesNotStopTheRead) {
    static std::once_flag once;
    std::call_once(once, [] {
        ::pthread_atfork([] { g_forkHandlerLock.lock(); }, [] { g_forkHandlerLock.unlock(); },
                         [] { g_forkHandlerLock.unlock(); });
    });
    std::mutex m;
    std::condition_variable changed;
    bool held = false, release = false, done = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(g_forkHandlerLock);
        std::unique_lock<std::mutex> state(m);
        held = true;
        changed.notify_all();
        changed.wait(state, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> state(m);
        changed.wait(state, [&] { return held; });
    }
    IwStatus status = 0;
    std::thread reader([&] {
        auto result =
            exchangetest::Read(exchangetest::Format::Sat, std::string(VYN_KERNEL_TEST_DATA) + "/block.sat");
        std::lock_guard<std::mutex> state(m);
        status = result->status;
        done = true;
        changed.notify_all();
    });
    bool doneWhileHeld = false;
    {
        std::unique_lock<std::mutex> state(m);
        doneWhileHeld = changed.wait_for(state, std::chrono::seconds(90), [&] { return done; });
        release = true;
        changed.notify_all();
    }
    holder.join();
    reader.join();
    EXPECT_TRUE(doneWhileHeld);
    EXPECT_EQ(status, IW_SUCCESS);
}

// Files read in the reader program and in this process give the same objects. (The translator tests,
// which read in the reader program, check names, colours, levels and units.)
TEST_F(GuardedChildTest, AReadInTheReaderMatchesOneInThisProcess) {
    for (const char* name : {"block.sat", "cylinder.sat", "plate_hole.sat", "spline_patch.sat"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VYN_KERNEL_TEST_DATA) + "/" + name;
        HwSetReadInChild(false);
        auto here = exchangetest::Read(exchangetest::Format::Sat, path);
        HwSetReadInChild(true);
        auto there = exchangetest::Read(exchangetest::Format::Sat, path);
        ASSERT_EQ(here->status, IW_SUCCESS);
        ASSERT_EQ(there->status, IW_SUCCESS);
        ASSERT_EQ(here->breps.GetSize(), there->breps.GetSize());
        ASSERT_GT(there->breps.GetSize(), 0u);
        for (size_t i = 0; i < here->breps.GetSize(); ++i) {
            EXPECT_EQ(here->breps[i]->GetFaceCount(), there->breps[i]->GetFaceCount());
            // The kernel form's round trip rebuilds the curves on faces: the measures agree to 1e-8.
            const double area = exchangetest::AreaOf(*here->breps[i]);
            const double volume = exchangetest::VolumeOf(*here->breps[i]);
            EXPECT_NEAR(area, exchangetest::AreaOf(*there->breps[i]), 1e-8 * area);
            EXPECT_NEAR(volume, exchangetest::VolumeOf(*there->breps[i]), 1e-8 * std::fabs(volume));
        }
        EXPECT_EQ(here->header.GetUnits(), there->header.GetUnits());
        EXPECT_EQ(here->header.m_lVersion, there->header.m_lVersion);
        EXPECT_EQ(here->logger.messages, there->logger.messages);
    }
}

TEST_F(GuardedChildTest, ADamagedReplyBuildsNothing) {
    IwContext& context = GetKernelContext();
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    HwImportArrays arrays{points, curves, surfaces, breps};
    // A reply of one point, then cut or with a count that runs past the end.
    HwCollectingLogger log;
    log.LogMessage(HW_MSG_WARNING, "kept");
    HwHeaderInfo header;
    IwTArray<IwPoint3d> onePoint;
    onePoint.Add(IwPoint3d(1, 2, 3));
    IwTArray<IwCurve*> noCurves;
    IwTArray<IwSurface*> noSurfaces;
    IwTArray<IwBrep*> noBreps;
    IwByteWriter w;
    HwWriteImportReply(w, IW_SUCCESS, log, header, HwImportArrays{onePoint, noCurves, noSurfaces, noBreps});
    const std::vector<std::uint8_t> whole = w.GetBytes();
    exchangetest::RecordingLogger logger;
    IwStatus status = 0;
    ASSERT_TRUE(HwReadImportReply(whole, context, status, &logger, header, arrays));
    ASSERT_EQ(points.GetSize(), 1u);
    EXPECT_EQ(points[0].z, 3);
    EXPECT_EQ(logger.messages, std::vector<std::string>{"kept"});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(HwReadImportReply(part, context, status, &logger, header, arrays)) << cut;
    }
    std::vector<std::uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(HwReadImportReply(longer, context, status, &logger, header, arrays));
    EXPECT_EQ(points.GetSize(), 1u);
    EXPECT_EQ(logger.messages.size(), 1u);
}

} // namespace
