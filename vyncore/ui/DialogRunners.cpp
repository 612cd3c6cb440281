/*
 * Connects the foundation's dialog hooks to the GTK dialogs, with the main window, if there is
 * one, as owner. File and colour requests are translated and run on the calling thread. An
 * assertion may come from another thread, so it is sent as a message to a hidden helper window
 * that belongs to the UI thread, and the asking thread blocks until the answer is stored.
 * InstallDialogRunners therefore has to run on the UI thread, as it records the current thread's
 * id and creates that window there.
 */
#include "ui/DialogRunners.h"

#include "core/AssertReport.h"
#include "core/FileUtilities.h"
#include "core/WindowsUtilities.h"
#include "platform/Thread.h"
#include "platform/gtk/GtkChoiceDialog.h"
#include "platform/gtk/GtkFileDialogs.h"
#include "ui/MainWindow.h"

#include <sstream>

using platform::WString;

namespace {

constexpr std::uint32_t kRunAssertDialog = platform::WM_APP + 0x140;

platform::HWND OwnerWindow() {
    CMainWindow* main = FindMainWindowInstance();
    return main ? main->GetHwnd() : nullptr;
}

bool RunFileDialog(core::FileDialogRequest& request) {
    platform::gtk::FileChooserRequest chooser;
    chooser.owner = OwnerWindow();
    chooser.save = request.save;
    chooser.title = request.title;
    chooser.path = request.path;
    chooser.filterIndex = request.filterIndex;
    chooser.wantReadOnly = request.wantReadOnly;
    for (std::size_t i = 0; i < request.filterCount; ++i) {
        const core::DialogFilter& row = request.filters[i];
        platform::gtk::FileChooserFilter filter{row.description, {}, row.defaultExtension};
        // Splits the pattern at semicolons: "*.png;*.jpg" gives "*.png" (0 to 5) and "*.jpg" (6 to
        // 11), then start becomes 12 and the loop ends. Empty pieces, as in "*.png;;*.jpg", are
        // dropped.
        for (std::size_t start = 0; start <= row.pattern.size();) {
            std::size_t end = row.pattern.find(u';', start);
            if (end == WString::npos)
                end = row.pattern.size();
            if (end > start)
                filter.patterns.push_back(row.pattern.substr(start, end - start));
            start = end + 1;
        }
        chooser.filters.push_back(std::move(filter));
    }
    // The request is written only after the chooser succeeds, so on false the caller still has its
    // own path and filter.
    if (!platform::gtk::RunFileChooser(chooser))
        return false;
    request.path = chooser.path;
    request.filterIndex = chooser.filterIndex;
    request.readOnly = chooser.readOnly;
    return true;
}

core::AssertChoice_Type ShowAssertDialogHere(const core::AssertDialogData& data) {
    std::ostringstream text;
    text << (data.head && *data.head ? data.head : "An internal check failed.");
    if (!data.hideDetails && data.detail && *data.detail)
        text << "\n\n" << data.detail;
    text << "\n\n" << (data.file ? data.file : "") << ", line " << data.line;
    const int answer =
        platform::gtk::RunChoiceDialog(OwnerWindow(), u"Vyn assertion", platform::FromUtf8(text.str()),
                                       {{u"Send report", core::AssertChoice_Report},
                                        {u"Ignore", core::AssertChoice_Ignore},
                                        {u"Ignore all", core::AssertChoice_IgnoreAll},
                                        {u"Break", core::AssertChoice_Break}},
                                       core::AssertChoice_Ignore);
    return static_cast<core::AssertChoice_Type>(answer);
}

// The UI thread's window that runs the assertion dialog for other threads (sent messages wait).
class AssertDialogWindow final : public platform::Window {
public:
    // Lives on the asking thread's stack. That works because the sent message returns only after
    // the handler has filled in the answer.
    struct Call {
        const core::AssertDialogData* data;
        core::AssertChoice_Type answer;
    };
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == kRunAssertDialog && lParam) {
            auto* call = reinterpret_cast<Call*>(lParam);
            call->answer = ShowAssertDialogHere(*call->data);
            // Non-zero tells the sender that the dialog ran; RunAssertDialog takes 0 as not
            // delivered.
            return 1;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }
};

AssertDialogWindow* g_assertWindow = nullptr;
platform::ThreadId g_uiThread = 0;

core::AssertChoice_Type RunAssertDialog(const core::AssertDialogData& data) {
    // The UI thread shows the dialog directly and needs no helper window.
    if (platform::GetCurrentThreadId() == g_uiThread)
        return ShowAssertDialogHere(data);
    // Ignore is also the answer when there is no helper window or the message was not handled, so
    // an assertion on another thread still gets a valid choice.
    AssertDialogWindow::Call call{&data, core::AssertChoice_Ignore};
    if (!g_assertWindow || !platform::SendMessage(g_assertWindow->GetHwnd(), kRunAssertDialog, 0,
                                                  reinterpret_cast<platform::LPARAM>(&call)))
        return core::AssertChoice_Ignore;
    return call.answer;
}

} // namespace

void InstallDialogRunners() {
    core::SetFileDialogRunner(RunFileDialog);
    core::SetColorDialogRunner([](std::uint32_t& color, std::uint32_t customColors[16]) {
        return platform::gtk::RunColorChooser(OwnerWindow(), color, customColors);
    });
    // A repeated call keeps the first window and thread id; replacing only one of them would break
    // the match between the two that RunAssertDialog relies on.
    if (!g_assertWindow) {
        g_uiThread = platform::GetCurrentThreadId();
        g_assertWindow = new AssertDialogWindow; // lives for the run, like the thread it serves
        g_assertWindow->Create();
    }
    core::SetAssertDialogRunner(RunAssertDialog);
}
