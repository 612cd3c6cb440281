/*
 * Writes a text crash report to a descriptor using its own small buffer and direct system calls.
 * PrepareDumpWriter must run first, because collecting backtraces stops early without its signal
 * handler. CollectOtherThreadBacktraces then gives each other thread a slot in g_slots and signals
 * it, and the thread fills that slot from inside its handler. WriteDumpFile reads the slots
 * afterwards, together with the reporting thread's own trace, which the caller supplies in
 * CrashInfo. The atomic state of a slot decides who may touch its trace.
 */
#include "core/DumpWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace core {

namespace {

// A thread's place in the collection of backtraces: 0 free, 1 asked, 2 answered.
struct ThreadSlot {
    std::atomic<pid_t> tid{0};
    std::atomic<int> state{0};
    ThreadBacktrace trace;
};

ThreadSlot g_slots[kMaxDumpThreads];
std::atomic<int> g_slotCount{0};
int g_threadDumpSignal = 0;

void OnThreadDumpSignal(int, siginfo_t*, void*) {
    // The handler interrupts a thread at an arbitrary point, perhaps between a failed call and its
    // look at errno, so the value is put back at the end.
    const int savedErrno = errno;
    const pid_t self = gettid();
    const int count = g_slotCount.load();
    for (int i = 0; i < count; ++i) {
        ThreadSlot& slot = g_slots[i];
        // The signal may arrive when nothing was asked of this thread; then no slot matches and
        // nothing is written.
        if (slot.tid.load() == self && slot.state.load() == 1) {
            CaptureBacktrace(slot.trace);
            slot.trace.tid = self;
            // Stored last, because state 2 tells the reader that the trace is complete.
            slot.state.store(2);
        }
    }
    errno = savedErrno;
}

// The monotonic clock does not jump when the system time is set, so a deadline built on it holds.
long MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Buffered writes to a file descriptor without allocation.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}
    ~SafeWriter() { Flush(); }

    SafeWriter& Text(const char* text) {
        while (text && *text)
            Char(*text++);
        return *this;
    }
    SafeWriter& Char(char c) {
        if (m_used == sizeof m_buffer)
            Flush();
        m_buffer[m_used++] = c;
        return *this;
    }
    SafeWriter& Decimal(long long value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // value does not fit the signed type.
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            // Digits come out lowest first and are written in reverse: -42 stores 2 then 4 and
            // prints a minus sign, 4 and 2. The do loop makes 0 print one digit.
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            Char('-');
        while (n)
            Char(digits[--n]);
        return *this;
    }
    SafeWriter& Hex(unsigned long long value) {
        Text("0x");
        // Prints 16 digits with leading zeros, so 0x1f appears as 0x000000000000001f.
        for (int shift = 60; shift >= 0; shift -= 4)
            Char("0123456789abcdef"[(value >> shift) & 0xF]);
        return *this;
    }
    SafeWriter& Pointer(const void* p) { return Hex(reinterpret_cast<unsigned long long>(p)); }
    void Raw(const char* data, size_t size) {
        // Buffered text has to go out first, or this block would overtake it in the file.
        Flush();
        WriteAll(data, size);
    }
    bool Flush() {
        if (m_used)
            WriteAll(m_buffer, m_used);
        // Emptied even after a failure, so that Char has room again. The failure itself stays in
        // m_ok, which stops later writes.
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    void WriteAll(const char* data, size_t size) {
        while (size > 0 && m_ok) {
            const ssize_t written = ::write(m_fd, data, size);
            // A signal can interrupt the write before any byte is written, and that is retried. A
            // partial write moves on by the bytes taken, while zero or any other error ends the
            // output for good.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_ok = false;
                return;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
    }

    int m_fd;
    char m_buffer[2048];
    size_t m_used = 0;
    bool m_ok = true;
};

void WriteBacktrace(SafeWriter& out, int fd, const ThreadBacktrace& trace) {
    for (int i = 0; i < trace.frameCount; ++i) {
        out.Text("  #").Decimal(i).Char(' ');
        // backtrace_symbols_fd writes straight to the descriptor, so the frame number must leave
        // the buffer first to stand in front of its symbol.
        out.Flush();
        // Writes "module(symbol+offset) [address]" and a line end, without allocating.
        backtrace_symbols_fd(&trace.frames[i], 1, fd);
    }
}

void WriteRegisters(SafeWriter& out, int fd, const void* context) {
    if (!context)
        return;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    out.Text("Registers: rip=").Hex(r[REG_RIP]).Text(" rsp=").Hex(r[REG_RSP]).Text(" rbp=").Hex(r[REG_RBP]);
    out.Text(" rax=").Hex(r[REG_RAX]).Text(" rbx=").Hex(r[REG_RBX]).Text(" rcx=").Hex(r[REG_RCX]);
    out.Text(" rdx=").Hex(r[REG_RDX]).Text(" rsi=").Hex(r[REG_RSI]).Text(" rdi=").Hex(r[REG_RDI]).Char('\n');
    out.Text("Faulting instruction:\n  #0 ");
    out.Flush();
    // The instruction pointer saved in the signal context is where the thread was interrupted,
    // whereas a backtrace taken in a handler begins with the handler's own frames.
    void* pc = reinterpret_cast<void*>(r[REG_RIP]);
    backtrace_symbols_fd(&pc, 1, fd);
#elif defined(__aarch64__)
    out.Text("Registers: pc=").Hex(uc->uc_mcontext.pc).Text(" sp=").Hex(uc->uc_mcontext.sp).Char('\n');
    (void)fd;
#else
    (void)uc;
    (void)fd;
#endif
}

} // namespace

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

// Keeps at most kMaxDumpFrames frames, innermost first, so a deeper stack loses its outermost
// callers.
void CaptureBacktrace(ThreadBacktrace& trace) {
    trace.tid = gettid();
    trace.frameCount = backtrace(trace.frames, kMaxDumpFrames);
}

void PrepareDumpWriter() {
    // The first call of backtrace loads the unwinder (allocating); later calls do not.
    ThreadBacktrace warmUp;
    CaptureBacktrace(warmUp);
    // A non-zero signal number also serves as the mark that the handler is installed, so a
    // repeated call only warms up the unwinder again.
    if (g_threadDumpSignal)
        return;
    g_threadDumpSignal = SIGRTMIN + 4;
    struct sigaction action {};
    action.sa_sigaction = OnThreadDumpSignal;
    // SA_RESTART lets many system calls interrupted in the other threads resume instead of failing
    // with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(g_threadDumpSignal, &action, nullptr);
}

void CollectOtherThreadBacktraces(int waitMilliseconds) {
    g_slotCount.store(0);
    for (ThreadSlot& slot : g_slots) {
        slot.state.store(0);
        slot.tid.store(0);
        slot.trace.frameCount = 0;
    }
    if (!g_threadDumpSignal)
        return;
    const pid_t self = gettid();
    const pid_t pid = getpid();
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    char buffer[4096];
    for (;;) {
        // Reads the directory by system call because opendir would allocate memory. One call
        // returns several records, and zero marks the end.
        const long bytes = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (bytes <= 0)
            break;
        for (long offset = 0; offset < bytes;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name
            unsigned short recordLength;
            std::memcpy(&recordLength, buffer + offset + 16, sizeof recordLength);
            const char* name = buffer + offset + 19;
            offset += recordLength;
            pid_t tid = 0;
            for (const char* p = name; *p; ++p) {
                // The entries "." and ".." fail this test and end with tid 0, which is skipped
                // below, while "1234" builds up to 1234.
                if (*p < '0' || *p > '9') {
                    tid = 0;
                    break;
                }
                tid = tid * 10 + (*p - '0');
            }
            const int index = g_slotCount.load();
            // The calling thread is left out because its trace comes in through CrashInfo. Once
            // all slots are taken, further threads do not appear in the dump.
            if (tid <= 0 || tid == self || index >= kMaxDumpThreads)
                continue;
            // The slot must be filled in and counted before the signal goes out, since the handler
            // searches only counted slots for its own id in state 1.
            g_slots[index].tid.store(tid);
            g_slots[index].trace.tid = tid;
            g_slots[index].state.store(1);
            g_slotCount.store(index + 1);
            if (syscall(SYS_tgkill, pid, tid, g_threadDumpSignal) != 0)
                g_slots[index].state.store(0);
        }
    }
    ::close(dir);

    const long deadline = MonotonicMilliseconds() + waitMilliseconds;
    for (;;) {
        bool waiting = false;
        for (int i = 0; i < g_slotCount.load(); ++i)
            waiting = waiting || g_slots[i].state.load() == 1;
        // Ends as soon as no slot is still in state 1. The deadline covers threads that block the
        // signal or cannot run.
        if (!waiting || MonotonicMilliseconds() >= deadline)
            break;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// The descriptor stays open for the caller. The result covers what passes through SafeWriter, not
// the symbol lines that backtrace_symbols_fd writes itself. If the module list cannot be opened,
// its section stays empty and the dump still counts as written.
bool WriteDumpFile(int fd, const CrashInfo& info) {
    SafeWriter out(fd);
    out.Text("Vyn crash dump\n");
    out.Text("Process: ").Decimal(getpid()).Char('\n');
    if (info.signal) {
        out.Text("Signal: ").Decimal(info.signal).Text(" (").Text(SignalName(info.signal)).Text(")\n");
        out.Text("Code: ").Decimal(info.code).Char('\n');
        out.Text("Fault address: ").Pointer(info.faultAddress).Char('\n');
    }
    if (info.reason)
        out.Text("Reason: ").Text(info.reason).Char('\n');
    WriteRegisters(out, fd, info.context);

    out.Text("\nThread ").Decimal(info.crashingThread.tid).Text(" (reporting):\n");
    WriteBacktrace(out, fd, info.crashingThread);
    // Zero when no backtraces were collected, in which case only the reporting thread appears.
    const int count = g_slotCount.load();
    for (int i = 0; i < count; ++i) {
        const ThreadSlot& slot = g_slots[i];
        // The trace is the answering thread's until its state says it is done: a late answer may still be
        // writing it, so only the atomic id is read before.
        const bool answered = slot.state.load() == 2;
        out.Text("\nThread ").Decimal(answered ? slot.trace.tid : slot.tid.load());
        if (!answered) {
            out.Text(": no backtrace (the thread did not answer)\n");
            continue;
        }
        out.Text(":\n");
        WriteBacktrace(out, fd, slot.trace);
    }

    out.Text("\nModules (/proc/self/maps):\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t bytes = ::read(maps, buffer, sizeof buffer);
            if (bytes < 0 && errno == EINTR)
                continue;
            if (bytes <= 0)
                break;
            // The list can be longer than the buffer, so it is copied piece by piece until the
            // read returns zero or fails.
            out.Raw(buffer, static_cast<size_t>(bytes));
        }
        ::close(maps);
    }
    return out.Flush();
}

} // namespace core
