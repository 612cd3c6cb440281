// The assertion service: a failed assertion is logged and, in the main program, offered to the user in the
// "assert failed" dialog (report, ignore, ignore all, break).
#pragma once

#include <atomic>
#include <string>

namespace core {

// True while DoAssert handles an assertion; an assertion raised meanwhile answers false at once.
extern std::atomic<bool> g_InAssert;
// Set by "Ignore All"; later assertions are only logged.
extern std::atomic<bool> g_IgnoreAllAsserts;

// The buttons of the assert dialog, which are also its answers.
enum AssertChoice_Type {
    AssertChoice_Report = 1002,
    AssertChoice_Ignore = 1003,
    AssertChoice_IgnoreAll = 1004,
    AssertChoice_Break = 1005,
};

// What the assert dialog shows.
struct AssertDialogData {
    const char* detail = nullptr;
    const char* head = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    bool hideDetails = false;
};

// Runs the assert dialog modally on a thread of its own and answers the button chosen (Esc is
// AssertChoice_Ignore); the UI supplies it. Without one, assertions are logged and answered "Ignore".
using AssertDialogRunner = AssertChoice_Type (*)(const AssertDialogData& data);
void SetAssertDialogRunner(AssertDialogRunner runner);

// Reports a failed assertion; true when the user chose "Brk", that is, when the caller is to break into a
// debugger. detail and head may be null; file is required.
bool DoAssert(const char* detail, const char* head, const char* file, unsigned line, bool hideDetails);

// "Assert failed   File: <file>  Line: <line>[  EIP: <address>]\n\n[<head>\n\n][<detail>]"
std::string FormatAssertText(const char* detail, const char* head, const char* file, unsigned line,
                             const void* address);

} // namespace core
