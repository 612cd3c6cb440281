/*
 * Runs a named reader in a separate process and turns whatever happens to that process into an
 * outcome and a sentence. HwRunInChild packs the reader's name, limits and input into one request
 * frame, sends it to the waiting spare or to a newly spawned process, then collects reply frames
 * until the link closes or a limit is reached. On the other side HwServeReadRequest takes that
 * frame, finds the reader among the registered ones, sets the limits and answers between a head
 * and an end mark. Readers must therefore be registered in the serving process before it serves.
 * The settings and the spare each have their own mutex, and the two are not held together.
 */
#include "kernel/exchange/HwGuardedChild.h"

#include <OSD.hxx>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/Process.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve address space far beyond the default limit of 4 GB, so ApplyLimits leaves
// that limit off in such a build.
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

// The request begins with the first mark; the reply begins with the second and ends with the
// third. A wrong mark makes the serving side exit as failed and makes HwRunInChild report a
// damaged reply.
constexpr std::uint32_t kRequestMagic = 0x51524E56; // "VNRQ"
constexpr std::uint32_t kReplyMagic = 0x52594E56;   // "VNYR"
constexpr std::uint32_t kReplyEnd = 0x444E4556;     // "VEND"
// HwRunInChild tells these exit statuses apart: 90 becomes OutOfMemory, while 91, like any other
// nonzero status, becomes Crashed.
constexpr int kExitOutOfMemory = 90;
constexpr int kExitFailed = 91;
// The reader program waits for its request in steps of this length for as long as the link is open: a
// spare waits until it is used, and the link hangs up when the program that started it ends.
constexpr std::uint32_t kRequestWaitStepMs = 3600000;

// Guards the three settings below. Holders only copy or assign a value under it, so the cancel
// check itself runs unlocked.
std::mutex g_settingsMutex;
bool g_readInChild = true;
std::function<bool()> g_cancelCheck;
std::string g_readerProgram;

// The map is created on first use, so a registration made during static initialisation finds it
// whatever the order of the source files.
std::map<std::string, HwChildReader>& Readers() {
    static std::map<std::string, HwChildReader> readers;
    return readers;
}

std::string SignalText(int sig) {
    const char* name = ::sigabbrev_np(sig);
    const char* text = ::strsignal(sig);
    return "signal " + std::to_string(sig) + (name ? std::string(" SIG") + name : std::string()) +
           (text ? std::string(", ") + text : std::string());
}

// The reply travels in frames small enough for a socket buffer of the system's default size.
constexpr std::size_t kReplyFrameSize = 64 << 10;

// Frame borders carry no meaning, as the receiver joins the pieces again. For example 150000 bytes
// travel as 65536, 65536 and 18928. False means that a send failed and the other side may hold a
// part.
bool SendInFrames(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const std::size_t k = std::min(n, kReplyFrameSize);
        if (!platform::SendFrame(fd, p, k))
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// Works on the calling process and is meant for the reader's side only. A zero argument leaves
// that limit as it was; core files are turned off in either case.
void ApplyLimits(std::uint64_t addressSpaceBytes, std::uint32_t cpuSeconds) {
    if (addressSpaceBytes && !kSanitized) {
        rlimit r{addressSpaceBytes, addressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &r);
    }
    if (cpuSeconds) {
        // The processor time counts from the request on: what the process used to start (and a spare
        // while it waited) is added.
        rusage used{};
        ::getrusage(RUSAGE_SELF, &used);
        // The kernel counts processor time from the start of the process. With 2 s of user and 1 s
        // of system time already used and a limit of 600, the soft limit becomes 604 and the hard
        // one 609. The soft limit raises SIGXCPU, which the parent reports as a timeout; the hard
        // one stops a process that survives that signal.
        const rlim_t start = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
        rlimit r{start + cpuSeconds, start + cpuSeconds + 5};
        ::setrlimit(RLIMIT_CPU, &r);
    }
    // A core file of a damaged file's reader helps nobody.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// The wait blocks until the process is gone, which SIGKILL ensures since it cannot be caught. It
// is repeated when a signal interrupts it, because an unreaped child would stay behind as a
// zombie.
void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void EndChild(platform::LinkedChild& rChild) {
    if (rChild.link >= 0)
        ::close(rChild.link);
    if (rChild.pidFd >= 0)
        ::close(rChild.pidFd);
    if (rChild.pid > 0)
        KillAndReap(rChild.pid);
    // The record goes back to its defaults, so a second call does not close descriptor numbers
    // that may belong to something else by then.
    rChild = platform::LinkedChild();
}

// The reader program started ahead, waiting for its request; at most one. Ended with this program.
struct Spare {
    std::mutex mutex;
    platform::LinkedChild child;
    std::string program;
    bool prepared = false; // HwPrepareSpareReader was called
    bool wanted = false;   // a read ran since
    ~Spare() {
        std::lock_guard<std::mutex> lock(mutex);
        EndChild(child);
    }
};

Spare& TheSpare() {
    static Spare spare;
    return spare;
}

// Whether the spare still waits for its request: alive, its link open and silent (it sends nothing
// before its request).
bool SpareIsReady(const platform::LinkedChild& crChild) {
    if (crChild.pid <= 0 || crChild.link < 0)
        return false;
    // A timeout of zero only asks for the present state. Data or a hang-up both make poll return
    // 1, and an error gives -1, so only a quiet open link passes.
    pollfd p{crChild.link, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0)
        return false;
    // With WNOHANG the result 0 means that the child exists and has not ended.
    return ::waitpid(crChild.pid, nullptr, WNOHANG) == 0;
}

// Takes the spare when it is a ready reader of the program; a dead or stale one is ended.
bool TakeSpare(const std::string& crProgram, platform::LinkedChild& rChild) {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    if (spare.child.pid <= 0)
        return false;
    if (spare.program != crProgram || !SpareIsReady(spare.child)) {
        EndChild(spare.child);
        return false;
    }
    rChild = spare.child;
    spare.child = platform::LinkedChild();
    return true;
}

// When a read has ended (however it ends), the program may start the next spare.
struct SpareWantedAtEnd {
    ~SpareWantedAtEnd() {
        Spare& spare = TheSpare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        spare.wanted = spare.prepared;
    }
};

} // namespace

void HwPrepareSpareReader() {
    // Fetched before the spare's lock is taken, which keeps the settings lock and the spare's lock
    // from nesting.
    const std::string program = HwGetReaderProgram();
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    spare.prepared = true;
    // Cleared before the start is tried, so a reader that cannot start is not asked for again
    // until another read has ended.
    spare.wanted = false;
    if (spare.child.pid > 0) {
        if (spare.program == program && SpareIsReady(spare.child))
            return;
        EndChild(spare.child);
    }
    platform::LinkedChild child;
    if (!platform::SpawnLinkedChild(program, child))
        return; // the read itself says why no reader starts
    spare.child = child;
    spare.program = program;
}

// Tells only that a process is recorded. Whether it still lives is checked when a read takes it or
// when the next one is prepared.
bool HwHasSpareReader() {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    return spare.child.pid > 0;
}

bool HwSpareReaderWanted() {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    return spare.wanted;
}

pid_t HwGetSpareReaderPid() {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    return spare.child.pid;
}

void HwEndSpareReader() {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.mutex);
    EndChild(spare.child);
}

// The reference gives direct access without a lock. HwRunInChild copies the limits once at its
// start, so a later change does not affect a read already running.
HwChildLimits& HwGetChildLimits() {
    static HwChildLimits limits;
    return limits;
}

// The flag is only stored here; HwRunInChild starts a process whatever it says.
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

void HwSetReaderProgram(std::string path) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_readerProgram = std::move(path);
}

std::string HwGetReaderProgram() {
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (!g_readerProgram.empty())
            return g_readerProgram;
    }
    const std::filesystem::path self(platform::ToUtf8(platform::GetProgramPath()));
    return (self.parent_path() / "vynreader").string();
}

// Registering a name a second time replaces the earlier reader.
void HwRegisterChildReader(const std::string& crName, HwChildReader reader) {
    Readers()[crName] = std::move(reader);
}

// The request holds a mark, the name's length, the name, 8 bytes of address-space limit, 4 bytes
// of processor seconds and then the reader's own input. With a name of 4 letters that input starts
// at byte 24. HwRunInChild writes the same order, and the two must change together.
void HwServeReadRequest() {
    const int fd = platform::kLinkDescriptor;
    std::vector<std::uint8_t> frame(platform::kMaxFrameSize);
    std::size_t size = 0;
    bool truncated = false;
    while (platform::WaitForReadable(&fd, 1, kRequestWaitStepMs) != 0) {
    }
    if (platform::ReceiveFrame(fd, frame.data(), frame.size(), size, truncated) != 1 || truncated)
        ::_exit(kExitFailed);
    int code = 0;
    try {
        IwByteReader in(frame.data(), size);
        if (in.GetU32() != kRequestMagic)
            ::_exit(kExitFailed);
        const std::uint32_t nameLength = in.GetCount(1);
        const std::string name(reinterpret_cast<const char*>(in.Here()), nameLength);
        in.Skip(nameLength);
        std::uint64_t addressSpace = 0;
        const std::uint8_t* at = in.Here();
        in.Skip(8);
        // Copied in the machine's own byte order, as both ends run on the same machine. The copy
        // also avoids reading from an unaligned address.
        std::memcpy(&addressSpace, at, 8);
        const std::uint32_t cpuSeconds = in.GetU32();
        const auto reader = Readers().find(name);
        if (reader == Readers().end())
            ::_exit(kExitFailed);
        // Set after the request is understood and before the reader runs, so the limits cover the
        // reader and the building of its reply.
        ApplyLimits(addressSpace, cpuSeconds);
        // Faults inside OpenCASCADE's readers become exceptions the reader's guard turns into an error.
        OSD::SetSignal(OSD_SignalMode_Set, Standard_False);
        IwByteWriter payload;
        reader->second(in, payload);
        IwByteWriter head;
        head.PutU32(kReplyMagic);
        // Taken before the end mark is appended, so the size in the head counts the reader's bytes
        // alone.
        const std::uint64_t payloadSize = payload.GetSize();
        head.PutBytes(&payloadSize, 8);
        const std::uint32_t end = kReplyEnd;
        payload.PutU32(end);
        if (!SendInFrames(fd, head.GetBytes().data(), head.GetSize()) ||
            !SendInFrames(fd, payload.GetBytes().data(), payload.GetSize()))
            code = kExitFailed;
    } catch (const std::bad_alloc&) {
        // Under an address-space limit a failed allocation arrives here as an exception, and the
        // exit status carries that reason to the parent.
        code = kExitOutOfMemory;
    } catch (...) {
        code = kExitFailed;
    }
    ::_exit(code);
}

// rReply is filled only for Done and is empty for every other outcome, which sets rWhy instead.
// The call blocks until the reader has been reaped or could not be started.
HwChildOutcome HwRunInChild(const std::string& crReader, const std::vector<std::uint8_t>& crRequest,
                            std::vector<std::uint8_t>& rReply, std::string& rWhy) {
    rReply.clear();
    const HwChildLimits limits = HwGetChildLimits();
    std::function<bool()> cancel;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        cancel = g_cancelCheck;
    }
    IwByteWriter request;
    request.PutU32(kRequestMagic);
    request.PutU32(static_cast<std::uint32_t>(crReader.size()));
    request.PutBytes(crReader.data(), crReader.size());
    request.PutBytes(&limits.addressSpaceBytes, 8);
    request.PutU32(limits.cpuSeconds);
    request.PutBytes(crRequest.data(), crRequest.size());
    // The request must fit one frame, since the serving side receives exactly one and refuses a
    // truncated one. This is checked before a spare is used up.
    if (request.GetSize() > platform::kMaxFrameSize) {
        rWhy = "the request to the reader was too large";
        return HwChildOutcome::NotStarted;
    }

    const std::string program = HwGetReaderProgram();
    const SpareWantedAtEnd wantedAtEnd;
    platform::LinkedChild child;
    // The spare, when one is ready; one that ended before it took the request is replaced by a new one.
    bool sent = TakeSpare(program, child) &&
                platform::SendFrame(child.link, request.GetBytes().data(), request.GetSize());
    // Reached without a spare or when the send to it failed. EndChild clears away the failed one
    // before its record is filled again.
    if (!sent) {
        EndChild(child);
        if (!platform::SpawnLinkedChild(program, child)) {
            rWhy = "no reader process could be started (" + program + ": " + std::strerror(errno) + ")";
            return HwChildOutcome::NotStarted;
        }
        if (!platform::SendFrame(child.link, request.GetBytes().data(), request.GetSize())) {
            EndChild(child);
            rWhy = "the reader process " + program + " did not take its request";
            return HwChildOutcome::NotStarted;
        }
    }
    // The waiting below goes by process id. From here on EndChild must not be used on this record,
    // as it would close the same descriptor number twice.
    if (child.pidFd >= 0)
        ::close(child.pidFd);

    // The reply cannot be larger than the reader's address space.
    const std::uint64_t maxReply =
        limits.addressSpaceBytes ? limits.addressSpaceBytes : std::uint64_t(8) << 30;
    // The steady clock is not moved by changes of the system time. The wall limit starts here,
    // after the request was sent, so starting the process does not count.
    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
    bool timedOut = false, cancelled = false, tooLarge = false, damaged = false, hungUp = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> frame(kReplyFrameSize);
    while (!hungUp) {
        pollfd p{child.link, POLLIN, 0};
        // The wait of 100 ms sets how often the wall limit and the cancel check are looked at
        // while the reader is silent.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        // Takes every frame that is already there before polling again. A negative result means
        // the link has closed, zero that nothing more is waiting.
        for (;;) {
            std::size_t size = 0;
            bool truncated = false;
            const int got = platform::ReceiveFrame(child.link, frame.data(), frame.size(), size, truncated);
            if (got < 0)
                hungUp = true;
            if (got <= 0)
                break;
            if (truncated) {
                damaged = true; // not a frame the reader sends
                break;
            }
            // The sum is tested before the bytes are stored, so this process does not hold more
            // than the limit. The 16 bytes of head and end mark count too.
            if (bytes.size() + size > maxReply) {
                tooLarge = true;
                break;
            }
            bytes.insert(bytes.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
        }
        if (tooLarge || damaged)
            break;
        if (limits.wallMs && elapsedMs() >= limits.wallMs) {
            timedOut = true;
            break;
        }
        if (cancel && cancel()) {
            cancelled = true;
            break;
        }
    }
    ::close(child.link);
    // Stays 0 when the reader is killed below, because KillAndReap drops the status. Zero reads as
    // a normal exit, so the flags must be examined before it.
    int status = 0;
    if (timedOut || cancelled || tooLarge || damaged) {
        KillAndReap(child.pid);
    } else {
        // The link has closed: the reader is ending. One that lingers past the wall limit is ended.
        for (;;) {
            const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
            // An error other than an interruption leaves status at 0, and the marks and size of
            // the reply then decide whether it is whole.
            if (r == child.pid || (r < 0 && errno != EINTR))
                break;
            if (limits.wallMs && elapsedMs() >= limits.wallMs) {
                timedOut = true;
                KillAndReap(child.pid);
                break;
            }
            ::usleep(2000);
        }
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
    if (damaged) {
        rWhy = "the reader's reply was damaged";
        return HwChildOutcome::DamagedReply;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // The soft processor limit ends the reader with this signal, so it counts as a timeout and
        // not as a fault.
        if (sig == SIGXCPU) {
            rWhy = "the reader used more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
            return HwChildOutcome::TimedOut;
        }
        rWhy = "the reader stopped with a fault (" + SignalText(sig) + ")";
        return HwChildOutcome::Crashed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory) {
        // The shift turns bytes into MB: the default of 4 GB gives 4096.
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
    // The head takes 12 bytes and the end mark 4, so a payload of 100 bytes needs exactly 116. The
    // length is tested first, since the copies that follow read at fixed places in the buffer.
    if (bytes.size() < 16 || (std::memcpy(&magic, bytes.data(), 4), magic != kReplyMagic) ||
        (std::memcpy(&size, bytes.data() + 4, 8), size != bytes.size() - 16) ||
        (std::memcpy(&end, bytes.data() + bytes.size() - 4, 4), end != kReplyEnd)) {
        rWhy = "the reader's reply was damaged";
        return HwChildOutcome::DamagedReply;
    }
    // Drops the head and the end mark; of 116 bytes, those from 12 to 111 remain.
    rReply.assign(bytes.begin() + 12, bytes.end() - 4);
    return HwChildOutcome::Done;
}
