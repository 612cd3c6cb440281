// The worker processes with real vyncompute children: start-up, the hello, scripts calling the test's
// objects through the link, the pending-script slot, crashes, the watchdog and the job count.
#include <gtest/gtest.h>

#include "TestMain.h"
#include "core/FileUtilities.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "platform/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The directory is made on the first call and shared by later ones. mkdtemp fills in the pattern
// and returns a pointer to it, so the name is copied before the local array is gone. If it fails,
// files go straight into /tmp.
std::string TempDir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/vyn_compute_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

// Writes a script file and answers its path.
platform::WString WriteScript(const std::string& name, const std::string& text) {
    std::string path = TempDir() + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before its path can reach the child.
    std::ofstream(path) << text;
    return platform::FromUtf8(path);
}

std::string WriteProgram(const std::string& name, const std::string& text) {
    std::string path = TempDir() + "/" + name;
    std::ofstream(path) << text;
    // The file needs the execute bit to be started as a program. It is closed by now, which
    // matters because Linux refuses to execute a file that is still open for writing.
    chmod(path.c_str(), 0755);
    return path;
}

class ComputeProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeCom<TestMain>();
        // The provider keeps its own reference to the root object through this copy, so the object
        // lives for as long as the provider is set.
        ComPtr<TestMain> held = root;
        SetComputeObjectModelProvider([held] { return IdentityOf(static_cast<ITestMain*>(held.Get())); });
        SetComputeScriptErrorHandler(
            [this](platform::WStringView, platform::WStringView text) { scriptErrors.emplace_back(text); });
        process.onScriptFinished = [this] { ++finished; };
        process.onCrash = [this](pid_t pid) { crashedPid = pid; };
    }
    void TearDown() override {
        // Stopped first, while the handlers that capture this fixture are still valid. The
        // settings after it are not tied to this fixture and would otherwise carry over into later
        // tests.
        process.Stop();
        SetComputeObjectModelProvider(nullptr);
        SetComputeScriptErrorHandler(nullptr);
        ComputeProcess::SetProgramPath({});
        ComputeProcess::SetStartWait(0);
    }
    // Runs a script in the child and waits for its finished notice.
    void RunScript(const std::string& name, const std::string& text) {
        // The count is taken before the script is sent, and the wait is for a higher one, so a
        // notice from an earlier script cannot be mistaken for this one's.
        int before = finished;
        ASSERT_TRUE(process.SendScriptPath(WriteScript(name, text)));
        ASSERT_TRUE(WaitFor([&] { return finished > before; }, 20000)) << name;
    }

    ComPtr<TestMain> root;
    ComputeProcess process;
    int finished = 0;
    pid_t crashedPid = 0;
    std::vector<std::u16string> scriptErrors;
};

TEST_F(ComputeProcessTest, StartsAndAnswersASecondHelloWithZero) {
    ASSERT_TRUE(process.Start());
    EXPECT_GT(process.GetProcessId(), 0);
    EXPECT_TRUE(process.IsAlive());
    EXPECT_EQ(process.SendHello(), 0);
    EXPECT_TRUE(process.IsAlive());
}

TEST_F(ComputeProcessTest, ScriptCallsMainObjectsByName) {
    ASSERT_TRUE(process.Start());
    // The third record is 1.5 + (-2) = -0.5. The fourth checks identity: a point handed to the
    // script and passed back must arrive as the very object that was created.
    RunScript("calls.js", "vyn.record(vyn.add(40, 2));\n"
                          "vyn.record(vyn.join('ab', 'c\\u00e9 d'));\n"
                          "var p = vyn.createPoint2D(1.5, -2);\n"
                          "vyn.record(p.x + p.y);\n"
                          "vyn.record(vyn.isLastPoint(p));\n"
                          "vyn.counter = 5;\n"
                          "vyn.record(vyn.counter);\n"
                          "vyn.record(vyn.createWatched().value);\n");
    EXPECT_EQ(RecordTexts(root->records),
              (std::vector<std::u16string>{u"42", u"abc\u00e9 d", u"-0.5", u"true", u"5", u"7"}));
    EXPECT_TRUE(scriptErrors.empty()) << (scriptErrors.empty() ? "" : platform::ToUtf8(scriptErrors[0]));
}

TEST_F(ComputeProcessTest, HostErrorBecomesScriptExceptionWithItsCodeAndPlace) {
    ASSERT_TRUE(process.Start());
    // -2147024809 is E_INVALIDARG (0x80070057), caught by the script and read from e.number.
    // -2147467259 is E_FAIL (0x80004005), left uncaught on the third line, so it has to reach the
    // error handler with that line and the file name.
    RunScript("errors.js", "try { vyn.fail(-2147024809); } catch (e) { vyn.record(e.number); }\n"
                           "\n"
                           "  vyn.fail(-2147467259);\n");
    EXPECT_EQ(RecordTexts(root->records), (std::vector<std::u16string>{u"-2147024809"}));
    ASSERT_EQ(scriptErrors.size(), 1u);
    EXPECT_NE(scriptErrors[0].find(u"Line 3  Column"), std::u16string::npos)
        << platform::ToUtf8(scriptErrors[0]);
    EXPECT_NE(scriptErrors[0].find(u"errors.js"), std::u16string::npos);
}

TEST_F(ComputeProcessTest, MainCallsScriptFunctionBackDuringTheScriptsCall) {
    ASSERT_TRUE(process.Start());
    // The callback itself calls the main program again: calls nest three deep across the two processes.
    RunScript("callback.js",
              "vyn.record(vyn.callBack(function (a, b) { return a * b + vyn.add(1, 1); }));\n");
    // The callback returns a * b + vyn.add(1, 1), so 442 is a product of 440 plus the 2 that the
    // innermost call fetched from the main program.
    EXPECT_EQ(RecordTexts(root->records), (std::vector<std::u16string>{u"442"}));
}

TEST_F(ComputeProcessTest, OnlyTheNewestPendingScriptRuns) {
    ASSERT_TRUE(process.Start());
    platform::WString second = WriteScript("second.js", "vyn.record('second');\n");
    platform::WString third = WriteScript("third.js", "vyn.record('third');\n");
    // While the first script waits in its call, two more paths arrive: the third replaces the second.
    root->onDuring = [&] {
        process.SendScriptPath(second);
        process.SendScriptPath(third);
        // The link keeps frame order: the child takes both paths before this call's return.
    };
    RunScript("first.js", "vyn.during();\nvyn.record('first');\n");
    // RunScript may return after the first notice, so this waits for the second one. The last
    // script then shows that the replaced one is not merely late: three notices come for four
    // paths sent.
    ASSERT_TRUE(WaitFor([&] { return finished >= 2; }, 20000));
    RunScript("last.js", "vyn.record('last');\n");
    EXPECT_EQ(RecordTexts(root->records), (std::vector<std::u16string>{u"first", u"third", u"last"}));
    EXPECT_EQ(finished, 3);
}

TEST_F(ComputeProcessTest, LogFrameSentToTheChildIsIgnored) {
    ASSERT_TRUE(process.Start());
    FrameWriter log(ComputeFrame_Log);
    log.String(u"not for the child");
    ASSERT_TRUE(process.GetConnection()->Send(log));
    // A script that still runs afterwards shows that the child read past the unwanted frame and
    // stayed in step with the link.
    RunScript("after_log.js", "vyn.record(1);\n");
    EXPECT_EQ(root->records.size(), 1u);
    EXPECT_TRUE(process.IsAlive());
}

TEST_F(ComputeProcessTest, SegmentationFaultInTheChildIsThatRolesCrash) {
    process.SetRole(ComputeRole::Factory);
    ASSERT_TRUE(process.Start());
    pid_t pid = process.GetProcessId();
    // The signal comes from outside, but the child ends by it as it would by a fault of its own,
    // and the exit is reported as a crash with the pid noted before.
    kill(pid, SIGSEGV);
    ASSERT_TRUE(WaitFor([&] { return crashedPid != 0; }, 10000));
    EXPECT_EQ(crashedPid, pid);
    EXPECT_FALSE(process.IsAlive());
}

TEST_F(ComputeProcessTest, StopEndsTheChildWithoutWaitingForIt) {
    ASSERT_TRUE(process.Start());
    pid_t pid = process.GetProcessId();
    auto start = Clock::now();
    process.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(process.IsAlive());
    EXPECT_EQ(process.GetProcessId(), 0);
    // The child is reaped by the loop in the background.
    EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) != 0; }, 5000));
    EXPECT_EQ(crashedPid, 0);
}

TEST_F(ComputeProcessTest, StartFailsWithinItsBound) {
    struct Case {
        const char* name;
        const char* program; // a shell script standing for the worker
        std::uint32_t boundMs;
        // The first case must fail by its bound of 400 ms. The other two have a bound of 20 s yet
        // must fail within 3 s, so a dead child and a wrong first message have to be noticed at
        // once. The third program writes to descriptor 3, the child's end of the link.
        int maxMs; // how long the failure may take
    } cases[] = {
        {"never says ready", "#!/bin/sh\nexec sleep 30\n", 400, 3000},
        {"dies before ready", "#!/bin/sh\nexit 3\n", 20000, 3000},
        {"says something else", "#!/bin/sh\nprintf 'garbage' >&3\nexec sleep 30\n", 20000, 3000},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComputeProcess::SetProgramPath(
            platform::FromUtf8(WriteProgram("worker" + std::to_string(index++), c.program)));
        ComputeProcess::SetStartWait(c.boundMs);
        auto start = Clock::now();
        EXPECT_FALSE(process.Start());
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(c.maxMs));
        EXPECT_EQ(process.GetProcessId(), 0);
    }
}

TEST_F(ComputeProcessTest, ChildEndsWithZeroSoonAfterItsParentIsKilled) {
    // This process adopts the orphaned worker, so it can see the worker's exit status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string program = platform::ToUtf8(core::GetVynLibDir() + u"vyncompute");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    // The forked copy leaves by _exit alone, because returning from here would run the rest of the
    // tests a second time.
    if (parent == 0) {
        // The stand-in main program: start the worker, say hello, report its pid and wait to be killed.
        platform::LinkedChild child;
        if (!platform::SpawnLinkedChild(program, child))
            _exit(1);
        std::vector<std::uint8_t> buffer(256);
        std::size_t size = 0;
        bool truncated = false;
        int fds[] = {child.link};
        // The worker speaks first, so its opening frame is taken in before the hello is sent. The
        // second wait below is for the answer, so the pid is reported after the worker is fully
        // up.
        if (platform::WaitForReadable(fds, 1, 20000) != 0 ||
            platform::ReceiveFrame(child.link, buffer.data(), buffer.size(), size, truncated) != 1)
            _exit(1);
        FrameWriter hello(ComputeFrame_Hello);
        hello.U32(static_cast<std::uint32_t>(getpid())).U64(0).Guid(GUID_NULL);
        const auto& bytes = hello.Bytes();
        platform::SendFrame(child.link, bytes.data(), bytes.size());
        if (platform::WaitForReadable(fds, 1, 20000) != 0)
            _exit(1);
        write(pipeFds[1], &child.pid, sizeof child.pid);
        for (;;)
            pause();
    }
    // With this copy of the write end closed, read() returns 0 if the forked process gives up
    // early. Otherwise it would block for good.
    close(pipeFds[1]);
    pid_t worker = 0;
    ASSERT_EQ(read(pipeFds[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
    close(pipeFds[0]);
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    auto start = Clock::now();
    int status = -1;
    pid_t reaped = 0;
    // WNOHANG lets the loop keep its own limit of 3.5 s. The WaitFor whose condition is never true
    // is a pause of about 20 ms between two looks.
    while (Clock::now() - start < std::chrono::milliseconds(3500) && reaped == 0) {
        reaped = waitpid(worker, &status, WNOHANG);
        if (reaped == 0)
            WaitFor([] { return false; }, 20);
    }
    ASSERT_EQ(reaped, worker) << "the worker outlived its parent by 3.5 s";
    // The worker must leave by itself with status 0. Ending by a signal would make WIFEXITED
    // false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ComputeProcesses, FiftyJobsPerFactoryProcessAndRenewalAfterAnEmptyReply) {
    ComputeProcess& factory = GetCommandManager()->m_factoryProcess;
    ASSERT_EQ(EnsureFactoryProcess(), S_OK);
    pid_t first = factory.GetProcessId();
    // The call above counts as job 1, so this loop covers jobs 2 to 50 in the same process. The
    // 51st call, after the loop, must bring a new pid.
    for (int job = 2; job <= 50; ++job) {
        ASSERT_EQ(EnsureFactoryProcess(), S_OK);
        ASSERT_EQ(factory.GetProcessId(), first) << "job " << job;
    }
    ASSERT_EQ(EnsureFactoryProcess(), S_OK);
    pid_t second = factory.GetProcessId();
    EXPECT_NE(second, first);
    ASSERT_EQ(EnsureFactoryProcess(), S_OK);
    EXPECT_EQ(factory.GetProcessId(), second);
    // The second process has had just two jobs, far from its fifty, so the new pid can only come
    // from this flag.
    factory.restartRequested = true;
    ASSERT_EQ(EnsureFactoryProcess(), S_OK);
    EXPECT_NE(factory.GetProcessId(), second);
    // There is no fixture here to clean up, and the process object belongs to the command manager,
    // so the worker is stopped by hand.
    factory.Stop();
}

} // namespace
