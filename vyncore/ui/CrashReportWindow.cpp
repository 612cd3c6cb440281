/*
 * Starts the program again after a crash and, in that new process, shows a dialog saying where the
 * fault report is. PrepareCrashReportProcess has to run beforehand to store the executable's path.
 * StartCrashReportProcess passes a switch and the report's path, which IsCrashReportCommandLine
 * recognises and hands back for ShowCrashReportWindow.
 */
#include "ui/CrashReportWindow.h"

#include "core/CrashReport.h"
#include "platform/Process.h"
#include "platform/gtk/GtkChoiceDialog.h"
#include "platform/gtk/GtkWindows.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kShowReport = 1, kClose = 2;
char g_programPath[PATH_MAX];

} // namespace

void PrepareCrashReportProcess() {
    const ssize_t length = ::readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    // readlink writes no terminator, hence the spare byte. On failure the path becomes empty, and
    // StartCrashReportProcess then does nothing.
    g_programPath[length > 0 ? length : 0] = 0;
}

void StartCrashReportProcess(const platform::WString& zipPath) {
    if (!g_programPath[0])
        return;
    const std::string zip = platform::ToUtf8(zipPath);
    // fork and exec only: the crashed process may hold any lock.
    const pid_t pid = ::fork();
    // Returns in the parent, and also when fork fails with -1; only the child goes on to exec.
    if (pid != 0)
        return;
    char name[] = "vyn";
    char flag[] = "/crashreport";
    char* argv[] = {name, flag, const_cast<char*>(zip.c_str()), nullptr};
    ::execv(g_programPath, argv);
    ::_exit(127);
}

bool IsCrashReportCommandLine(const std::vector<platform::WString>& args, platform::WString& zipPath) {
    if (args.size() < 2 || !platform::EqualsNoCase(args[1], u"/crashreport"))
        return false;
    // A switch without a path still counts; the window then says that no report could be written.
    zipPath = args.size() > 2 ? args[2] : platform::WString();
    return true;
}

int ShowCrashReportWindow(const platform::WString& zipPath) {
    if (!platform::gtk::InitGtk())
        return 1;
    const platform::WString address = core::GetBugReportAddress();
    platform::WString text = u"Vyn stopped because of an internal fault.";
    if (zipPath.empty())
        text += u"\n\nNo report of the fault could be written.";
    else
        text += u"\n\nA report of the fault was written to\n" + zipPath + u"\n\nPlease send it to " +
                address + u" so the fault can be mended.";
    std::vector<platform::gtk::ChoiceButton> buttons;
    if (!zipPath.empty())
        buttons.push_back({u"Show the report", kShowReport});
    buttons.push_back({u"Close", kClose});
    if (platform::gtk::RunChoiceDialog(nullptr, u"Vyn", text, buttons, kClose) == kShowReport) {
        // Opens the folder rather than the archive: "/tmp/a/r.zip" gives "/tmp/a/". A path without
        // a slash is opened as it is.
        const std::size_t slash = zipPath.find_last_of(u'/');
        platform::ShellOpenFile(slash == platform::WString::npos ? zipPath : zipPath.substr(0, slash + 1));
    }
    return 0;
}
