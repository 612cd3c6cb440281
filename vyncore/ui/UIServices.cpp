#include "ui/UIServices.h"

#include "core/Globals.h"
#include "core/WindowsUtilities.h"
#include "document/DocumentServices.h"
#include "factory/ScriptHost.h"
#include "objectmodel/ObjectModel.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/KeyboardRouter.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

namespace {

platform::HWND ToHwnd(core::WindowHandle window) {
    return static_cast<platform::HWND>(window);
}
core::RECT ToRect(const platform::Rect& r) {
    return core::RECT{r.left, r.top, r.right, r.bottom};
}

// Window placement on GDK's monitors. An X desktop has no auto-hiding bars to keep clear of.
class GtkWindowSystem final : public core::WindowSystem {
public:
    bool GetNearestMonitor(core::WindowHandle window, bool, core::MonitorInfo& info) override {
        platform::Rect monitor, work;
        if (!platform::gtk::GetMonitorRects(ToHwnd(window), monitor, work))
            return false;
        info.monitor = ToRect(monitor);
        info.workArea = ToRect(work);
        return true;
    }
    bool GetWindowRect(core::WindowHandle window, core::RECT& rect) override {
        platform::Rect r;
        if (!platform::GetWindowRect(ToHwnd(window), r))
            return false;
        rect = ToRect(r);
        return true;
    }
    bool GetClientRect(core::WindowHandle window, core::RECT& rect) override {
        platform::Rect r;
        if (!platform::GetClientRect(ToHwnd(window), r))
            return false;
        rect = ToRect(r);
        return true;
    }
    // A window's rectangle is its client area here (the frame belongs to the window manager).
    bool AdjustWindowRect(core::WindowHandle window, core::RECT&) override {
        return platform::IsWindow(ToHwnd(window));
    }
    bool MoveWindow(core::WindowHandle window, int32_t x, int32_t y) override {
        return platform::SetWindowPos(ToHwnd(window), x, y, 0, 0,
                                      platform::SWP_NOSIZE | platform::SWP_NOZORDER);
    }
    bool ResizeWindow(core::WindowHandle window, int32_t width, int32_t height, bool) override {
        return platform::SetWindowPos(ToHwnd(window), 0, 0, width, height,
                                      platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    }
    bool GetAutoHideBar(int, const core::RECT&, core::RECT&) override { return false; }
    bool MarkFullscreen(core::WindowHandle window, bool fullscreen) override {
        platform::gtk::SetFullscreen(ToHwnd(window), fullscreen);
        return true;
    }
    void RedrawWindowsInRect(const core::RECT&) override {}
};

} // namespace

SaveChangesAnswer_Type AskSaveChanges(GeometryDatabase&) {
    CMainWindow* main = FindMainWindowInstance();
    switch (ShowMessageBox(main ? main->GetHwnd() : nullptr, u"Save changes to the current scene?", u"Vyn",
                           MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return SaveChanges_Save;
    case IDNO:
        return SaveChanges_Discard;
    default:
        return SaveChanges_Cancel;
    }
}

void InstallUIServices() {
    static GtkWindowSystem windowSystem;
    core::SetWindowSystem(&windowSystem);
    if (platform::gtk::InitGtk()) {
        static platform::gtk::GtkDesktopClipboard clipboard;
        platform::SetClipboard(&clipboard);
    }
    SetSaveChangesPrompt(AskSaveChanges);
    SetScriptErrorReporter([](platform::WStringView caption, platform::WStringView text) {
        CMainWindow* main = FindMainWindowInstance();
        ShowMessageBox(main ? main->GetHwnd() : nullptr, text, caption, MB_OK | MB_ICONERROR);
    });
    GetDocumentServices().updateTitle = [](platform::WStringView name) {
        if (CMainWindow* main = FindMainWindowInstance())
            main->UpdateTitle(name);
    };
    GetObjectModelHooks().closeMainWindow = [](bool noQuerySaveChanges) {
        if (CMainWindow* main = FindMainWindowInstance())
            main->PostClose(noQuerySaveChanges);
    };
    platform::gtk::SetKeyHook([](const platform::MSG& msg) {
        bool handled = false;
        RouteKeyMessage(msg, handled);
        return handled;
    });
}
