// The process's command line and handing a file to the desktop's default application.
#pragma once

#include "platform/Text.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The process's command line as one text: each argument of /proc/self/cmdline quoted so that
// CommandLineToArgvW gives it back unchanged, separated by blanks.
WString GetCommandLineW();

// Splits a command line by the Windows rules: the first argument (the program) ends at the first blank
// unless quoted, without escapes; in the others 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part, 2n+1 give n backslashes and a literal quote, other backslashes are
// literal, and inside a quoted part a doubled quote gives a literal quote. An empty line gives the path of
// the running program as the only argument.
std::vector<WString> CommandLineToArgvW(WStringView commandLine);

// Quotes one argument so that CommandLineToArgvW gives it back unchanged (not for the program name).
WString QuoteCommandLineArgument(WStringView argument);

// The running program's path.
WString GetProgramPath();

// Opens the file with the desktop's default application for its type (the shell verb "open"); false
// when no application could be started.
bool ShellOpenFile(WStringView path);

} // namespace platform
