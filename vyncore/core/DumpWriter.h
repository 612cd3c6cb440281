// The crash dump of this platform: a text file with the signal, the faulting address, the registers of the
// faulting thread, a backtrace of every thread that answered, and the loaded modules (/proc/self/maps).
// Everything here that runs inside a signal handler is async-signal-safe: no allocation, no locks, no stdio.
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace core {

constexpr int kMaxDumpFrames = 64;
constexpr int kMaxDumpThreads = 64;

// One thread's backtrace.
struct ThreadBacktrace {
    pid_t tid = 0;
    int frameCount = 0;
    void* frames[kMaxDumpFrames] = {};
};

// What a crash report knows of the fault; takes the place of the exception pointers.
struct CrashInfo {
    int signal = 0;                // 0 when no signal caused the report (std::terminate, a bug report)
    int code = 0;                  // si_code
    void* faultAddress = nullptr;  // si_addr
    const void* context = nullptr; // the ucontext_t of the signal, or null
    const char* reason = nullptr;  // a short text for reports without a signal, or null
    ThreadBacktrace crashingThread;
};

// Fills the backtrace of the calling thread (async-signal-safe once PrepareDumpWriter has run).
void CaptureBacktrace(ThreadBacktrace& trace);

// Loads the unwinder and installs the handler that lets other threads give their backtraces. Call once
// before any crash can happen.
void PrepareDumpWriter();

// Asks every other thread of the process for its backtrace and waits for the answers (at most
// waitMilliseconds in all). Async-signal-safe. The results stay valid until the next call.
void CollectOtherThreadBacktraces(int waitMilliseconds);

// Writes the dump into the open file. False when a write fails. Async-signal-safe.
bool WriteDumpFile(int fd, const CrashInfo& info);

// The name of a signal ("SIGSEGV"), or "signal" for other numbers.
const char* SignalName(int signal);

} // namespace core
