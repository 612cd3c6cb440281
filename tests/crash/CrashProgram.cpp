// Crashes on purpose after installing the crash handlers: crash_test <mode> <report folder>.
// Modes: segv, abort, fpe, overflow, terminate (main program handlers); silent (vyncompute's handlers).
#include "core/CrashReport.h"
#include "core/Globals.h"
#include "core/Log.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Must end in a slash, because marker names are appended to it directly.
std::string g_folder;
// The pointer itself is volatile, so the compiler cannot assume it is null and drop or replace the
// store that has to fault.
int* volatile g_nullTarget = nullptr;
volatile int g_zero = 0;
std::mutex g_lock;
std::condition_variable g_never;

platform::WString CurrentCommand() {
    return u"Crash test command";
}

// Leaves an empty marker file; the test learns from its existence that the crash handler made this
// call.
void QuitComputeProcesses() {
    const std::string marker = g_folder + "quit-compute-processes";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
void NotifyMainOfCrash() {
    const std::string marker = g_folder + "main-told";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// The volatile block and the addition after the call keep each frame on the stack, so the
// recursion cannot become a loop. At 4 KiB or more per call, an 8 MiB stack is used up after
// roughly 2000 calls.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + block[0];
}

} // namespace

// Exits with 2 for missing arguments and 3 when no mode crashed. Both differ from the 1 the tests
// expect, so neither can pass for a handled crash.
int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    g_folder = argv[2];
    if (mode == "silent") {
        g_IsComputeProcess = true;
        core::InstallSilentExceptionHandler();
    } else
        core::InstallUnhandledExceptionHandler();
    core::SetCrashReportFolders({platform::FromUtf8(g_folder)});
    core::CrashReportSources sources;
    sources.currentCommand = CurrentCommand;
    sources.quitComputeProcesses = QuitComputeProcesses;
    sources.notifyMainOfCrash = NotifyMainOfCrash;
    core::SetCrashReportSources(sources);
    core::WriteLog("crash test: about to crash (" + mode + ")\n");

    // A second thread that waits, so that the dump holds more than the crashing thread.
    std::thread waiter([] {
        std::unique_lock<std::mutex> guard(g_lock);
        // The predicate is always false, so even a spurious wake-up goes back to waiting.
        g_never.wait(guard, [] { return false; });
    });
    // Destroying a joinable thread calls std::terminate, which would hide the plain return of 3.
    waiter.detach();

    if (mode == "segv" || mode == "silent") {
        *g_nullTarget = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        return 10 / g_zero;
    } else if (mode == "overflow") {
        return Recurse(0);
    } else if (mode == "terminate") {
        throw std::runtime_error("crash test exception");
    }
    return 3;
}
