// What the user sees after a crash: a fresh process of the program (started with "/crashreport" and the
// report's path) tells where the report lies and offers to show it. The crashed process itself only
// starts that process; it shows nothing.
#pragma once

#include "platform/Text.h"

#include <vector>

// The crash dialog runner of the foundation: starts the fresh process (safe to call from the crash
// handler). Installed with the other dialog runners; does nothing until the program prepared it.
void StartCrashReportProcess(const platform::WString& zipPath);
// Remembers the program's own path for StartCrashReportProcess; the program's start calls it (other
// programs that use the library, tests among them, never start a copy of themselves).
void PrepareCrashReportProcess();

// The fresh process's whole work: the message with the report's path (empty: none could be written).
// Answers the process's exit code.
int ShowCrashReportWindow(const platform::WString& zipPath);
// True when the arguments ask for the crash report window ("/crashreport" first, then the path).
bool IsCrashReportCommandLine(const std::vector<platform::WString>& args, platform::WString& zipPath);
