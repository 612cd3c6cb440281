// A test that runs far longer than any should is taken to hang: the watchdog writes the stacks of every
// thread of the test process and of the processes it started (the web engine's, the compute worker's) to
// the error output, then aborts, so that the log shows where it stood. Every test program links it
// (tests/CMakeLists.txt), and it starts as the program starts, before main runs the tests. The limit is
// VYN_TEST_HANG_SECONDS seconds per test, 300 unless set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testwatch {

namespace {

std::mutex g_lock;
std::string g_test; // the test running now, empty between tests
std::chrono::steady_clock::time_point g_started;

class HangListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard hold(g_lock);
        g_test = std::string(info.test_suite_name()) + "." + info.name();
        g_started = std::chrono::steady_clock::now();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard hold(g_lock);
        g_test.clear();
    }
};

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The processes this one started, but not the display server and window manager the harness runs.
std::vector<pid_t> Children() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        const std::string stat = ReadSmallFile(dir + "/stat");
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read past its last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != getpid())
            continue;
        const std::string name = ReadSmallFile(dir + "/comm");
        if (name.rfind("Xvfb", 0) == 0 || name.rfind("openbox", 0) == 0 || name.rfind("gdb", 0) == 0)
            continue;
        found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Writes every thread's stack of the process to the error output, by the debugger where there is one.
void WriteStacks(pid_t pid) {
    const std::string name = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm");
    std::fprintf(stderr, "==== stacks of process %d (%.*s)\n", int(pid),
                 int(name.empty() ? 0 : name.size() - 1), name.c_str());
    std::fflush(stderr);
    const std::string target = std::to_string(pid);
    const char* argv[] = {"gdb",
                          "-nx",
                          "-batch",
                          "-p",
                          target.c_str(),
                          "-ex",
                          "set pagination off",
                          "-ex",
                          "thread apply all bt 60",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t debugger = 0;
    if (posix_spawnp(&debugger, "gdb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        waitpid(debugger, &status, 0);
    } else {
        std::fprintf(stderr, "(no debugger on this machine to show them)\n");
    }
    posix_spawn_file_actions_destroy(&actions);
}

void Watch(int limitSeconds) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string test;
        {
            std::lock_guard hold(g_lock);
            if (g_test.empty() ||
                std::chrono::steady_clock::now() - g_started < std::chrono::seconds(limitSeconds))
                continue;
            test = g_test;
        }
        std::fprintf(stderr, "\n==== %s has run for %d s and is taken to hang; where it stands:\n",
                     test.c_str(), limitSeconds);
        WriteStacks(getpid());
        for (pid_t child : Children())
            WriteStacks(child);
        std::fprintf(stderr, "==== %s hung\n", test.c_str());
        std::fflush(stderr);
        std::abort();
    }
}

// Watches the tests of this process.
bool StartHangWatchdog() {
    int limit = 300;
    if (const char* text = std::getenv("VYN_TEST_HANG_SECONDS"); text && std::atoi(text) > 0)
        limit = std::atoi(text);
    // The debugger the watchdog starts may look into this process, whatever the machine's ptrace rule.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangListener);
    std::thread(Watch, limit).detach();
    return true;
}

[[maybe_unused]] const bool g_watching = StartHangWatchdog();

} // namespace

} // namespace testwatch
