/*
 * Runs the crash program as a child process, once per kind of fault, and judges it by what it
 * leaves behind: exit status, stderr text, marker files and the zipped report. A separate process
 * is needed because the faults end the one they happen in. Run starts the child with the fixture's
 * temporary folder as its report folder and keeps its stderr in m_stderr, and the tests then
 * inspect that folder. Reports pile up there during a test, so the expected report number rises
 * with each run.
 */
#include "tests/support/ZipReading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing file looks the same as an empty
// one.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class CrashProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn_crashprog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the program; answers its exit status, its stderr in m_stderr.
    int Run(const std::string& mode) {
        const std::string errPath = (m_folder / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 of the child goes to a file, so no pipe has to be drained while the child
        // runs.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The slash is added here because the program appends file names to the folder without
        // one.
        std::string program = VYN_CRASH_PROGRAM, folder = m_folder.string() + "/";
        std::string modeArg = mode;
        // argv needs writable char pointers, hence the local string copies, which stay alive until
        // the child has been started.
        char* argv[] = {program.data(), modeArg.data(), folder.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Blocks until the child has ended. The status is the raw wait value, so callers decode it
        // with WIFEXITED and WEXITSTATUS.
        waitpid(pid, &status, 0);
        m_stderr = ReadFile(errPath);
        // Removed so that the folder holds only what the program itself left, which the compute
        // process test compares exactly.
        fs::remove(errPath);
        return status;
    }

    fs::path m_folder;
    std::string m_stderr;
};

TEST_F(CrashProgram, EveryFaultLeavesOneZipReport) {
    struct Case {
        const char* mode;
        const char* dumpText;
    } cases[] = {
        {"segv", "Signal: 11 (SIGSEGV)"},
        {"abort", "Signal: 6 (SIGABRT)"},
        {"fpe", "Signal: 8 (SIGFPE)"},
        {"overflow", "Signal: 11 (SIGSEGV)"},
        {"terminate", "Reason: std::terminate, uncaught exception: crash test exception"},
    };
    // Earlier zips stay in the folder, so the first run must write vyn_report1, the second
    // vyn_report2, and so on up to 5.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ++number;
        const int status = Run(c.mode);
        // The handler has to turn the fault into a normal exit with status 1; a child killed by
        // the signal would fail here.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);

        const std::string name = "vyn_report" + std::to_string(number);
        const fs::path zip = m_folder / (name + ".zip");
        EXPECT_NE(m_stderr.find("Crash report location:\n" + zip.string() + "\n"), std::string::npos)
            << m_stderr;
        // The loose parts must be gone once they are packed.
        for (const char* ext : {".dmp", ".txt", ".3dm"})
            EXPECT_FALSE(fs::exists(m_folder / (name + ext))) << ext;
        EXPECT_TRUE(fs::exists(m_folder / "quit-compute-processes"));
        // Deleted so that the next case has to produce its own marker.
        fs::remove(m_folder / "quit-compute-processes");

        auto entries = ReadZip(zip);
        // Exactly the log and the dump; the map lookups below would otherwise add empty entries
        // without complaint.
        ASSERT_EQ(entries.size(), 2u);
        const std::string& log = entries[name + ".txt"];
        const std::string& dump = entries[name + ".dmp"];
        EXPECT_NE(log.find(std::string("crash test: about to crash (") + c.mode + ")\n"), std::string::npos);
        EXPECT_NE(log.find("Current command = Crash test command,  Version = "), std::string::npos);
        EXPECT_NE(dump.find(c.dumpText), std::string::npos) << dump.substr(0, 400);
        // The crashing thread and the waiting one, both with frames.
        EXPECT_GE(Count(dump, "\nThread "), 2u);
        // This text in the dump would mean that some thread failed to deliver its frames.
        EXPECT_EQ(dump.find("did not answer"), std::string::npos);
        EXPECT_NE(dump.find("Modules (/proc/self/maps):"), std::string::npos);
    }
}

TEST_F(CrashProgram, ComputeProcessEndsWithoutReport) {
    const int status = Run("silent");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(m_stderr.empty()) << m_stderr;
    // Only the main program was told; no report, and the processes were not stopped from here.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    // The exact list rules out a report, a leftover log and the quit marker in one comparison.
    EXPECT_EQ(names, std::vector<std::string>{"main-told"});
}

} // namespace
