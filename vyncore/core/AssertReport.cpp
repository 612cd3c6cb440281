/*
 * Turns a failed assertion into a log entry and, when a dialog runner is set, a question to the
 * user. DoAssert logs the text first, then lets the runner's answer choose between a bug report,
 * muting later dialogs and a true return. Two process-wide atomics carry state between calls: one
 * marks an assertion in progress, the other the muting.
 */
#include "core/AssertReport.h"

#include "core/CrashReport.h"
#include "core/Log.h"

#include <sstream>

namespace core {

std::atomic<bool> g_InAssert{false};
std::atomic<bool> g_IgnoreAllAsserts{false};

namespace {

std::atomic<AssertDialogRunner> g_assertDialogRunner{nullptr};

} // namespace

void SetAssertDialogRunner(AssertDialogRunner runner) {
    g_assertDialogRunner = runner;
}

std::string FormatAssertText(const char* detail, const char* head, const char* file, unsigned line,
                             const void* address) {
    std::ostringstream text;
    text << "Assert failed   File: " << (file ? file : "") << "  Line: " << line;
    if (address)
        text << "  EIP: " << address;
    text << "\n\n";
    if (head)
        text << head << "\n\n";
    if (detail)
        text << detail;
    return text.str();
}

bool DoAssert(const char* detail, const char* head, const char* file, unsigned line, bool hideDetails) {
    if (g_InAssert || IsComputeProcess())
        return false;
    AssertChoice_Type result = AssertChoice_Ignore;
    WriteLog(FormatAssertText(detail, head, file, line, __builtin_return_address(0)) + "\n\n");
    g_InAssert = true;
    if (!g_IgnoreAllAsserts) {
        if (AssertDialogRunner runner = g_assertDialogRunner.load()) {
            AssertDialogData data{detail, head, file, line, hideDetails};
            // A throwing runner counts as Ignore; if the exception escaped, g_InAssert would stay
            // true and later assertions would return false unlogged.
            try {
                result = runner(data);
            } catch (...) {
                result = AssertChoice_Ignore;
            }
        }
        if (result == AssertChoice_Report)
            SendBugReport(u"Vyn bug report (assert failed)");
        else if (result == AssertChoice_IgnoreAll)
            g_IgnoreAllAsserts = true;
    }
    // Cleared after the report, so an assertion raised on the way returns false.
    g_InAssert = false;
    return result == AssertChoice_Break;
}

} // namespace core
