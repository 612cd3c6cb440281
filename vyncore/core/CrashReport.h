// Crash reports: the fault handlers of the two programs, the report writer (dump, log, zip) and the bug
// report taken from a running program.
//
// A report is "vyn_report<N>" (N from 1 to 999) in the program's folder or else the temporary folder;
// only "vyn_report<N>.zip" stays, holding the dump (.dmp), the log (.txt) and, when one exists, a model
// file (.3dm) as entries without folders.
#pragma once

#include "core/DumpWriter.h"
#include "platform/Text.h"

#include <string>
#include <vector>

namespace core {

// True in vyncompute.
bool IsComputeProcess();

// The main program's handlers: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack, and
// std::terminate, all leading to CrashExceptionFilter.
void InstallUnhandledExceptionHandler();
// vyncompute's handlers: the same faults lead to SilentCrashFilter.
void InstallSilentExceptionHandler();
// Gives the calling thread an alternate signal stack, so that a stack overflow on it is reported too.
// The installers do this for their own thread; other long-lived threads call it when they start.
void PrepareThreadForCrashReports();

// The main program's crash path: writes the report, tells the user where it is, stops the vyncompute
// processes and ends the process with exit code 1.
[[noreturn]] void CrashExceptionFilter(const CrashInfo* info);
// vyncompute's crash path: tells the main program and ends the process with exit code 1.
[[noreturn]] void SilentCrashFilter(const CrashInfo* info);

// Takes the first free report name in the report folders and reserves it by creating its empty ".zip".
bool MakeCrashReportBaseName(platform::WString& base);
// The same over the given folders (each ending in "/").
bool MakeCrashReportBaseName(const std::vector<platform::WString>& folders, platform::WString& base);

// Writes the dump, the log and the zip; on success the zip's path is set.
bool WriteCrashReport(const CrashInfo* info, platform::WString& zipPath);

// Writes the report from a snapshot of the process (a forked child) and shows where it is.
void WriteCrashReportAndShowDialog(const CrashInfo* info);
// Tells the command manager, when it exists, to quit its vyncompute processes; nothing in vyncompute.
void StopComputeProcessesOnCrash();

// Writes a report of the calling thread's current state and mails it; the caller goes on afterwards.
void SendBugReport(const platform::WString& subject);
void WriteAndMailBugReport(const CrashInfo* info, const platform::WString& subject);
void SendBugReportMail(const platform::WString& subject, const platform::WString& zipPath);

// The recipient of every report mail (a setting of the system).
const platform::WString& GetBugReportAddress();
void SetBugReportAddress(const platform::WString& address);

// The folders searched for a free report name; by default the program's folder, then the temporary folder.
void SetCrashReportFolders(std::vector<platform::WString> folders);
std::vector<platform::WString> GetCrashReportFolders();

// The build-date text of the release ("Dec-15-2026").
const char* GetVersionDateText();

// What the report needs of the command manager and the factories, supplied by them when they exist.
// Every member may be null.
struct CrashReportSources {
    // The name of the command that runs now; empty when none runs.
    platform::WString (*currentCommand)() = nullptr;
    // Appends the state texts of every live factory to the log.
    void (*logActiveFactories)() = nullptr;
    // Set while the command manager exists: tells it to quit its vyncompute processes.
    void (*quitComputeProcesses)() = nullptr;
    // vyncompute: tells the main program that this process crashed. Called inside a signal handler, so it
    // must be async-signal-safe.
    void (*notifyMainOfCrash)() = nullptr;
};
void SetCrashReportSources(const CrashReportSources& sources);
const CrashReportSources& GetCrashReportSources();

// Shows where the report is once the crash has been written (the UI's crash dialog, when it exists).
// zipPath is empty when no report could be written. Without one the message goes to stderr and the log.
using CrashDialogRunner = void (*)(const platform::WString& zipPath);
void SetCrashDialogRunner(CrashDialogRunner runner);

// Writes the message shown after a crash for the report (null or empty: no report was written) to the
// file descriptor, without allocating.
void WriteCrashMessage(int fd, const char* zipPath);

} // namespace core
