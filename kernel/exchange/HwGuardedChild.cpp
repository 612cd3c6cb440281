#include "kernel/exchange/HwGuardedChild.h"

#include <OSD.hxx>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::uint32_t kReplyMagic = 0x52594E56; // "VNYR"
constexpr std::uint32_t kReplyEnd = 0x444E4556;   // "VEND"
constexpr int kExitOutOfMemory = 90;
constexpr int kExitFailed = 91;

std::mutex g_settingsMutex;
bool g_readInChild = true;
std::function<bool()> g_cancelCheck;

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

[[noreturn]] void RunChild(int fd, const std::function<void(IwByteWriter&)>& body,
                           const HwChildLimits& limits) {
    if (limits.addressSpaceBytes && !kSanitized) {
        rlimit r{limits.addressSpaceBytes, limits.addressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &r);
    }
    if (limits.cpuSeconds) {
        rlimit r{limits.cpuSeconds, limits.cpuSeconds + 5};
        ::setrlimit(RLIMIT_CPU, &r);
    }
    // A core file of a damaged file's reader helps nobody.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Faults inside OpenCASCADE's readers become exceptions the reader's guard turns into an error.
    OSD::SetSignal(OSD_SignalMode_Set, Standard_False);
    int code = 0;
    try {
        IwByteWriter payload;
        body(payload);
        IwByteWriter frame;
        frame.PutU32(kReplyMagic);
        const std::uint64_t size = payload.GetSize();
        frame.PutBytes(&size, 8);
        if (!WriteAll(fd, frame.GetBytes().data(), frame.GetSize()) ||
            !WriteAll(fd, payload.GetBytes().data(), payload.GetSize()))
            code = kExitFailed;
        const std::uint32_t end = kReplyEnd;
        if (code == 0 && !WriteAll(fd, reinterpret_cast<const std::uint8_t*>(&end), 4))
            code = kExitFailed;
    } catch (const std::bad_alloc&) {
        code = kExitOutOfMemory;
    } catch (...) {
        code = kExitFailed;
    }
    // No destructors, no atexit handlers, no flushing of stdio buffers copied from the parent.
    ::_exit(code);
}

std::string SignalText(int sig) {
    const char* name = ::sigabbrev_np(sig);
    const char* text = ::strsignal(sig);
    return "signal " + std::to_string(sig) + (name ? std::string(" SIG") + name : std::string()) +
           (text ? std::string(", ") + text : std::string());
}

} // namespace

HwChildLimits& HwGetChildLimits() {
    static HwChildLimits limits;
    return limits;
}

void HwSetReadInChild(bool bOn) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_readInChild = bOn;
}

bool HwGetReadInChild() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_readInChild;
}

void HwSetReadCancelCheck(std::function<bool()> check) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_cancelCheck = std::move(check);
}

HwChildOutcome HwRunInChild(const std::function<void(IwByteWriter&)>& body, std::vector<std::uint8_t>& rReply,
                            std::string& rWhy) {
    rReply.clear();
    const HwChildLimits limits = HwGetChildLimits();
    std::function<bool()> cancel;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        cancel = g_cancelCheck;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        rWhy = std::string("no reader process could be started (") + std::strerror(errno) + ")";
        return HwChildOutcome::NotStarted;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        rWhy = std::string("no reader process could be started (") + std::strerror(e) + ")";
        return HwChildOutcome::NotStarted;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], body, limits);
    }
    ::close(fds[1]);

    // The reply cannot be larger than the child's address space.
    const std::uint64_t maxReply =
        limits.addressSpaceBytes ? limits.addressSpaceBytes : std::uint64_t(8) << 30;
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false, cancelled = false, tooLarge = false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            const ssize_t k = ::read(fds[0], buffer, sizeof buffer);
            if (k < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (k <= 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(k) > maxReply) {
                tooLarge = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + k);
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (limits.wallMs && elapsed.count() >= limits.wallMs) {
            timedOut = true;
            break;
        }
        if (cancel && cancel()) {
            cancelled = true;
            break;
        }
    }
    ::close(fds[0]);
    if (timedOut || cancelled || tooLarge)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (cancelled) {
        rWhy = "the reading was cancelled";
        return HwChildOutcome::Cancelled;
    }
    if (timedOut) {
        rWhy = "the reader did not finish within " + std::to_string(limits.wallMs / 1000) + " s";
        return HwChildOutcome::TimedOut;
    }
    if (tooLarge) {
        rWhy = "the reader's result was larger than its memory limit";
        return HwChildOutcome::DamagedReply;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU) {
            rWhy = "the reader used more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
            return HwChildOutcome::TimedOut;
        }
        rWhy = "the reader stopped with a fault (" + SignalText(sig) + ")";
        return HwChildOutcome::Crashed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory) {
        rWhy =
            "the reader needed more than " + std::to_string(limits.addressSpaceBytes >> 20) + " MB of memory";
        return HwChildOutcome::OutOfMemory;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // OpenCASCADE's signal handler ends the process with status 1 for a fault outside its guards.
        rWhy = "the reader stopped with a fault (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return HwChildOutcome::Crashed;
    }
    // magic, size, payload, end mark
    std::uint32_t magic = 0, end = 0;
    std::uint64_t size = 0;
    if (bytes.size() < 16 || (std::memcpy(&magic, bytes.data(), 4), magic != kReplyMagic) ||
        (std::memcpy(&size, bytes.data() + 4, 8), size != bytes.size() - 16) ||
        (std::memcpy(&end, bytes.data() + bytes.size() - 4, 4), end != kReplyEnd)) {
        rWhy = "the reader's reply was damaged";
        return HwChildOutcome::DamagedReply;
    }
    rReply.assign(bytes.begin() + 12, bytes.end() - 4);
    return HwChildOutcome::Done;
}
