/*
 * Turns a fatal signal or std::terminate into a zipped report, and writes the same report on
 * request for a program that goes on running. The installers choose the silent or the reporting
 * filter; a handler claims the crash path, fills the shared crash record and runs that filter. The
 * reporting filter forks a child that writes the files and sends the zip's path back through a
 * pipe, then the parent shows the path and exits. Sources, folders and the dialog runner are
 * globals that the crash path only reads, so they must be set beforehand.
 */
#include "core/CrashReport.h"

#include "core/FileUtilities.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/MailReport.h"
#include "core/ZipArchiveWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

using platform::WString;

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kThreadAnswerMilliseconds = 1000;
constexpr int kReportWriterMilliseconds = 20000;

// The id of the thread that owns the crash path; 0 while no thread has crashed.
std::atomic<pid_t> g_crashingThread{0};
bool g_silentHandler = false;
// The crash record and its texts are static, so filling them needs no heap, which may be damaged
// by then.
CrashInfo g_crashInfo;
char g_reason[512];
char g_zipPath[4096];

CrashReportSources g_sources;
CrashDialogRunner g_dialogRunner = nullptr;

std::mutex g_settingsLock;
WString g_bugReportAddress = u"bugs@vyncraft.example";
// Kept beside the wide text so that WriteCrashMessage can print the address without converting it.
std::string g_bugReportAddressUtf8 = "bugs@vyncraft.example";
std::vector<WString> g_reportFolders;
// Tells an empty list that was set on purpose from one that was not set. With an empty list no
// report name can be found.
bool g_reportFoldersSet = false;

// A report number counts as taken when a file with any of these endings exists.
const WString kSuffixes[] = {u".zip", u".txt", u".3dm", u".dmp"};

// Repeats after a partial write or an interrupted call. Any other failure ends it silently.
void WriteRaw(int fd, const char* text) {
    size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

void WriteCrashMessage(int fd, const char* zipPath) {
    WriteRaw(fd, "Vyn has detected an unexpected condition and must close.\n");
    if (!zipPath || !*zipPath) {
        WriteRaw(fd, "No crash report could be written.\n");
        return;
    }
    WriteRaw(fd, "A crash report file has been created.\nIf you can please send the crash report file to ");
    WriteRaw(fd, g_bugReportAddressUtf8.c_str());
    WriteRaw(fd, ", it could help in diagnosing and fixing this crash.\n\nCrash report location:\n");
    WriteRaw(fd, zipPath);
    WriteRaw(fd, "\n");
}

bool IsComputeProcess() {
    return g_IsComputeProcess;
}

namespace {

// Claims the crash path for the calling thread. A second fault on the same thread ends the process at once;
// a fault on another thread waits for the first report to end the process.
void EnterCrashPath() {
    const pid_t self = gettid();
    pid_t expected = 0;
    // When the exchange fails, expected receives the id of the owning thread, which the next test
    // compares.
    if (g_crashingThread.compare_exchange_strong(expected, self))
        return;
    if (expected == self)
        _exit(1);
    for (;;)
        pause();
}

[[noreturn]] void RunCrashFilter(CrashInfo* info) {
    if (g_silentHandler)
        SilentCrashFilter(info);
    CrashExceptionFilter(info);
}

void OnFaultSignal(int signal, siginfo_t* si, void* context) {
    // The claim comes before any write to g_crashInfo, because all threads share that record.
    EnterCrashPath();
    g_crashInfo = CrashInfo{};
    g_crashInfo.signal = signal;
    g_crashInfo.code = si ? si->si_code : 0;
    g_crashInfo.faultAddress = si ? si->si_addr : nullptr;
    g_crashInfo.context = context;
    CaptureBacktrace(g_crashInfo.crashingThread);
    RunCrashFilter(&g_crashInfo);
}

void OnTerminate() {
    EnterCrashPath();
    g_crashInfo = CrashInfo{};
    std::strcpy(g_reason, "std::terminate");
    if (std::exception_ptr current = std::current_exception()) {
        try {
            // Throwing the exception again is how its type and text are reached from the
            // exception_ptr.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::strcpy(g_reason, "std::terminate, uncaught exception: ");
            // strncat adds a terminator after the characters it copies, hence the extra 1. The
            // prefix has 36 characters, so up to 475 of the exception's text fit.
            std::strncat(g_reason, e.what(), sizeof g_reason - std::strlen(g_reason) - 1);
        } catch (...) {
            std::strcpy(g_reason, "std::terminate, uncaught exception of unknown type");
        }
    }
    g_crashInfo.reason = g_reason;
    CaptureBacktrace(g_crashInfo.crashingThread);
    RunCrashFilter(&g_crashInfo);
}

void InstallHandlers(bool silent) {
    g_silentHandler = silent;
    // A fault can arrive as soon as sigaction returns, so the dump writer and this thread's
    // alternate stack are prepared first.
    PrepareDumpWriter();
    PrepareThreadForCrashReports();
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    // SA_ONSTACK uses the alternate stack registered for the faulting thread. A thread that has
    // not registered one runs the handler on its normal stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals)
        sigaction(signal, &action, nullptr);
    // OnTerminate leaves through _exit, so an uncaught exception does not go on to abort and raise
    // SIGABRT as well.
    std::set_terminate(OnTerminate);
}

// The forked child needs this. Its thread id differs from the one stored in g_crashingThread, so
// with the inherited handlers a fault there would wait in EnterCrashPath. With the default action
// the child dies and waitpid reports it.
void ResetFaultHandlers() {
    for (int signal : kFaultSignals)
        ::signal(signal, SIG_DFL);
}

// Writes the report in a forked child: the child holds a snapshot of the process in which no other thread
// runs, and a fault or a dead lock there cannot hang the crashing process beyond the time limit.
bool WriteReportInChild(const CrashInfo* info, char* zipPath, size_t room) {
    zipPath[0] = 0;
    // Must come before the fork, since the other threads do not exist in the child.
    CollectOtherThreadBacktraces(kThreadAnswerMilliseconds);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // _Fork runs no pthread_atfork handlers and may be called in a signal handler, which fork does
    // not promise.
    const pid_t pid = _Fork();
    if (pid == 0) {
        ResetFaultHandlers();
        ::close(fds[0]);
        bool written = false;
        try {
            WString zip;
            written = WriteCrashReport(info, zip);
            if (written)
                WriteRaw(fds[1], platform::ToUtf8(zip).c_str());
        } catch (...) {
            written = false;
        }
        // _exit skips the exit handlers and static destructors copied from the parent. Code 2
        // tells the parent that there is no report.
        _exit(written ? 0 : 2);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    size_t used = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timedOut = false;
    // Collects the path until end of file, which comes when the child exits because the parent has
    // closed its own writing end. The path may arrive in several reads.
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (elapsed >= kReportWriterMilliseconds) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // The wait shrinks with the time used: after 5000 ms, at most 15000 ms remain.
        const int ready = poll(&p, 1, static_cast<int>(kReportWriterMilliseconds - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        // When poll runs out of time, the clock test at the top of the loop sets timedOut.
        if (ready <= 0)
            continue;
        // One byte of the buffer is held back for the terminating 0.
        const ssize_t bytes = ::read(fds[0], zipPath + used, room - 1 - used);
        if (bytes < 0 && errno == EINTR)
            continue;
        if (bytes <= 0)
            break;
        used += static_cast<size_t>(bytes);
        if (used == room - 1)
            break;
    }
    ::close(fds[0]);
    zipPath[used] = 0;
    // The kill must precede waitpid, which would otherwise block on a child that hangs.
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The path counts only when the child ended by itself with code 0; text from a child that
    // failed or was killed is dropped.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        zipPath[0] = 0;
    return zipPath[0] != 0;
}

// Turns "Jan  5 2026" into "Jan-05-2026", filling the blank before a one-digit day with 0.
const char* BuildVersionDateText() {
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    static char text[16];
    const char* date = __DATE__;
    std::memcpy(text, date, 3);
    text[3] = '-';
    text[4] = date[4] == ' ' ? '0' : date[4];
    text[5] = date[5];
    text[6] = '-';
    std::memcpy(text + 7, date + 7, 4);
    text[11] = 0;
    return text;
}

} // namespace

const char* GetVersionDateText() {
    static const char* text = BuildVersionDateText();
    return text;
}

void PrepareThreadForCrashReports() {
    thread_local void* altStack = nullptr;
    // A thread that already has its stack returns here, so repeated calls map nothing new.
    if (altStack)
        return;
    altStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (altStack == MAP_FAILED) {
        // Back to null, so that a later call on this thread tries again.
        altStack = nullptr;
        return;
    }
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

void InstallUnhandledExceptionHandler() {
    InstallHandlers(false);
}

void InstallSilentExceptionHandler() {
    InstallHandlers(true);
}

void CrashExceptionFilter(const CrashInfo* info) {
    // A debugger attached to this process stops at the signal before it reaches this handler.
    try {
        // An exception must not leave this function, which may be running in a signal handler; the
        // steps after it are still carried out.
        WriteCrashReportAndShowDialog(info);
    } catch (...) {
    }
    StopComputeProcessesOnCrash();
    // _exit runs no destructors or exit handlers, which could touch state damaged by the crash.
    _exit(1);
}

void SilentCrashFilter(const CrashInfo*) {
    if (IsComputeProcess() && g_sources.notifyMainOfCrash)
        g_sources.notifyMainOfCrash();
    _exit(1);
}

void WriteCrashReportAndShowDialog(const CrashInfo* info) {
    // Without a record or a report the path is empty, and the user still gets the dialog or the
    // message.
    if (!info || !WriteReportInChild(info, g_zipPath, sizeof g_zipPath))
        g_zipPath[0] = 0;
    if (g_dialogRunner) {
        g_dialogRunner(platform::FromUtf8(g_zipPath));
        return;
    }
    WriteCrashMessage(STDERR_FILENO, g_zipPath);
}

void StopComputeProcessesOnCrash() {
    if (IsComputeProcess() || !g_sources.quitComputeProcesses)
        return;
    try {
        g_sources.quitComputeProcesses();
    } catch (...) {
    }
}

// Folders are tried in order, and the numbering starts again at 1 in each.
bool MakeCrashReportBaseName(const std::vector<WString>& folders, WString& base) {
    for (const WString& folder : folders) {
        if (folder.empty())
            continue;
        for (int n = 1; n <= 999; ++n) {
            const WString candidate = folder + u"vyn_report" + platform::FromUtf8(std::to_string(n));
            bool taken = false;
            // With vyn_report1.txt and vyn_report2.zip present, the base name becomes vyn_report3.
            for (const WString& suffix : kSuffixes) {
                if (FileExists(candidate + suffix)) {
                    taken = true;
                    break;
                }
            }
            if (taken)
                continue;
            // O_EXCL makes the check and the creation one step, so two processes crashing together
            // cannot reserve the same name.
            const int fd = ::open(platform::ToUtf8(candidate + u".zip").c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                break; // this folder cannot take a report
            ::close(fd);
            base = candidate;
            return true;
        }
    }
    return false;
}

bool MakeCrashReportBaseName(WString& base) {
    return MakeCrashReportBaseName(GetCrashReportFolders(), base);
}

// Writes the dump first, then the log, then packs both. A failure on the way returns false and
// leaves the files written so far.
bool WriteCrashReport(const CrashInfo* info, WString& zipPath) {
    if (!info)
        return false;
    WString base;
    if (!MakeCrashReportBaseName(base))
        return false;
    const std::string narrow = platform::ToUtf8(base);
    const std::string dumpPath = narrow + ".dmp", modelPath = narrow + ".3dm", logPath = narrow + ".txt",
                      zipFile = narrow + ".zip";

    const int fd = ::open(dumpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool dumped = WriteDumpFile(fd, *info);
    ::close(fd);
    if (!dumped)
        return false;

    // These entries go into the log before ReadLog copies it, so the report contains them.
    const WString command = g_sources.currentCommand ? g_sources.currentCommand() : WString();
    WriteLog("Current command = " + (command.empty() ? std::string("none") : platform::ToUtf8(command)) +
             ",  Version = " + GetVersionDateText() + "\n");
    if (g_sources.logActiveFactories)
        g_sources.logActiveFactories();
    {
        // Created new, as the dump was: a name planted beside the report (a link to another file) is never
        // written through.
        const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (logFd < 0)
            return false;
        const std::string text = ReadLog();
        bool wrote = true;
        for (std::size_t done = 0; wrote && done < text.size();) {
            const ssize_t n = ::write(logFd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes counts as a failure; otherwise the loop would not advance.
            wrote = n > 0;
            done += wrote ? static_cast<std::size_t>(n) : 0;
        }
        ::close(logFd);
        if (!wrote)
            return false;
    }

    ZipArchiveWriter zip(zipFile);
    if (!zip.IsOpen())
        return false; // the dump and the log stay where they are
    zip.AddFile(dumpPath, true);
    // No .3dm had this name when it was reserved, so one found here has appeared since then.
    if (FileExists(base + u".3dm"))
        zip.AddFile(modelPath, true);
    zip.AddFile(logPath, true);
    // The separate files are deleted only after the zip has closed successfully; until then they
    // are the only complete copy.
    if (!zip.Close())
        return false;

    ::unlink(dumpPath.c_str());
    ::unlink(modelPath.c_str());
    ::unlink(logPath.c_str());
    zipPath = base + u".zip";
    return true;
}

// Works in the calling process without a fork and uses a local record, so the shared crash state
// stays untouched. Exceptions stop here and the caller goes on.
void SendBugReport(const WString& subject) {
    try {
        CrashInfo info;
        info.reason = "bug report";
        CaptureBacktrace(info.crashingThread);
        CollectOtherThreadBacktraces(kThreadAnswerMilliseconds);
        WriteAndMailBugReport(&info, subject);
    } catch (...) {
    }
}

void WriteAndMailBugReport(const CrashInfo* info, const WString& subject) {
    try {
        WString zip;
        // No mail goes out unless the zip was completed.
        if (WriteCrashReport(info, zip))
            SendBugReportMail(subject, zip);
    } catch (...) {
    }
}

void SendBugReportMail(const WString& subject, const WString& zipPath) {
    static const WString body =
        u"\nPlease describe what you were doing when this happened.\nAny additional info you can provide "
        u"will "
        u"help in tracking down and solving this problem.\n\nThank you for sending this report.\n\n";
    SendMail(GetBugReportAddress(), subject, body, zipPath, true);
}

const WString& GetBugReportAddress() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_bugReportAddress;
}

void SetBugReportAddress(const WString& address) {
    // Both forms of the address change under one lock so that they stay in step.
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_bugReportAddress = address;
    g_bugReportAddressUtf8 = platform::ToUtf8(address);
}

void SetCrashReportFolders(std::vector<WString> folders) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_reportFolders = std::move(folders);
    g_reportFoldersSet = true;
}

std::vector<WString> GetCrashReportFolders() {
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        if (g_reportFoldersSet)
            return g_reportFolders;
    }
    return {GetProcessDir(), GetTempDir()};
}

void SetCrashReportSources(const CrashReportSources& sources) {
    g_sources = sources;
}

const CrashReportSources& GetCrashReportSources() {
    return g_sources;
}

void SetCrashDialogRunner(CrashDialogRunner runner) {
    g_dialogRunner = runner;
}

} // namespace core
