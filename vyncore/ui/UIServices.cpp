#include "ui/UIServices.h"

#include "com/RpcConnection.h"
#include "core/Globals.h"
#include "core/WindowsUtilities.h"
#include "display/Direct3D.h"
#include "display/TextRenderer.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageEditor.h"
#include "document/BackgroundImageList.h"
#include "document/DocumentServices.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "factory/CommandUI.h"
#include "factory/EventWaitManager.h"
#include "factory/ScriptHost.h"
#include "geometry/List.h"
#include "input/ObjectPicker.h"
#include "input/OrientationEditor.h"
#include "input/PickedPointHistory.h"
#include "input/SelectionNotifier.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "objectmodel/ViewObject.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkWindows.h"
#include "platform/html/HtmlHost.h"
#include "ui/BehaviorHost.h"
#include "ui/DialogRunners.h"
#include "ui/EditableListViewControl.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/IconCache.h"
#include "ui/KeyboardRouter.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/PanelCommandUI.h"
#include "ui/PropertiesPanel.h"
#include "ui/PropertiesPanelObject.h"
#include "ui/SceneBrowser.h"
#include "ui/ScreenCapture.h"
#include "ui/ScriptDialogs.h"
#include "ui/ScriptImage.h"
#include "ui/ShortcutKeyTable.h"
#include "ui/UIPanelMembers.h"
#include "ui/UIWindow.h"
#include "ui/controls/ButtonHost.h"
#include "ui/controls/CPlaneCommand.h"
#include "ui/controls/CommandPageDisplay.h"
#include "ui/controls/PageControlServices.h"
#include "ui/controls/TextBehaviors.h"
#include "ui/controls/TextInputHost.h"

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

namespace {

constexpr std::uint32_t kLeftButton = 0x0001; // MK_LBUTTON

// The viewports' mouse input while a command runs or waits goes to the event-wait manager. The viewports
// pass no button state: the left button counts as down from a press to its release.
void InstallViewportCommandServices() {
    ViewportServices& services = GetViewportServices();
    if (services.forwardToWaitingObject)
        return;
    services.isCommandRunning = [] {
        CommandManager* manager = FindCommandManager();
        return manager && (manager->IsCommandRunning() || manager->HasPendingCommand());
    };
    services.isWaiting = [] {
        EventWaitManager* waits = FindEventWaitManager();
        return waits && waits->IsWaiting();
    };
    services.forwardToWaitingObject = [](std::uint32_t message, Viewport* viewport, int x, int y) {
        static bool leftDown = false;
        EventWaitManager& waits = *GetEventWaitManager();
        switch (message) {
        case vynmsg::WM_LBUTTONDOWN:
            leftDown = true;
            waits.OnLButtonDown(viewport, kLeftButton, x, y);
            break;
        case vynmsg::WM_LBUTTONUP:
            leftDown = false;
            waits.OnLButtonUp(viewport, 0, x, y);
            break;
        case vynmsg::WM_MOUSEMOVE:
            waits.OnMouseMove(viewport, leftDown ? kLeftButton : 0, x, y);
            break;
        case vynmsg::WM_CANCELMODE:
            leftDown = false;
            waits.OnCancelMode(viewport);
            break;
        case vynmsg::WM_MOUSELEAVE:
            waits.OnMouseLeave(viewport);
            break;
        default:
            break;
        }
    };
    services.endWait = [](int reason) { GetEventWaitManager()->Cancel(static_cast<std::uint32_t>(reason)); };
    services.pressDoneButton = [] { return PressDoneButton(); };
    services.pressCancelElement = [] { return PressCancelButton(); };
    services.repeatLastCommand = [] { GetCommandManager()->RepeatLastCommand(); };
    // The wheel leaves the viewports alone while a flyout is up.
    services.isAnyFlyoutVisible = [] { return IsAnyFlyoutVisible(); };
}

// The UI settings reach the windows: the font of the pages and of the viewports' text, full-screen
// maximising, the sides of the side and browser panes.
void InstallUISettingsHooks() {
    SetInterfaceFontProvider([](platform::WString& name, float& points) {
        if (const UIObject* ui = GetUIObject()) {
            if (!ui->Settings().fontName.empty())
                name = ui->Settings().fontName;
            points = ui->Settings().fontSize;
        }
    });
    UIObjectHooks& hooks = GetUIObjectHooks();
    hooks.alert = [](platform::WStringView text, platform::WStringView caption) {
        CMainWindow* main = FindMainWindowInstance();
        ShowMessageBox(main ? main->GetHwnd() : nullptr, text, caption, MB_OK);
    };
    hooks.applyUIUpdates = [](const std::vector<std::pair<bool, platform::WString>>& updates) {
        ApplyCommandPageDisplay(updates);
    };
    hooks.findPropertyNotifySinks = [](IDispatch* object) { return FindPropertyNotifySinks(object); };
    hooks.applyFont = [](platform::WStringView, float) {
        // The viewports' text renderers are made again with the new font at their next text.
        GetDirect3D()->ReleaseTextRenderers();
        for (auto& window : GetUIWindows())
            window->ApplyFont();
        if (CMainWindow* main = FindMainWindowInstance(); main && main->finished)
            main->Arrange(false);
        InvalidateViewports();
    };
    hooks.maximizeToFullScreenChanged = [](bool fullScreen) {
        if (CMainWindow* main = FindMainWindowInstance())
            main->SetMaximizeToFullScreen(fullScreen);
    };
    hooks.moveSidePane = [](bool left) {
        const UIObject* ui = GetUIObject();
        if (CMainWindow* main = FindMainWindowInstance())
            main->SetSidePaneSide(left, ui && ui->Settings().browserPosition == BrowserPosition_Opposite);
    };
    hooks.relayoutBrowserPanes = [](bool rearrangePanes) {
        if (CMainWindow* main = FindMainWindowInstance(); main && rearrangePanes && main->finished)
            main->Arrange(false);
    };
    GetDocumentServices().showFileNotice = [](platform::WStringView caption, platform::WStringView text) {
        CMainWindow* main = FindMainWindowInstance();
        ShowMessageBox(main ? main->GetHwnd() : nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
    };
}

// The program's HTML dialogs: the object model's modal pages (the drop prompt, the settings-file
// prompt), the focused dialog's page for help, and undo's question whether a modal dialog runs.
void InstallDialogServices() {
    InstallDialogRunners();
    ObjectModelHooks& hooks = GetObjectModelHooks();
    if (!hooks.runModalDialog)
        hooks.runModalDialog = [](platform::WStringView page, Variant& result) {
            return RunModalPageDialog(page, result);
        };
    if (!hooks.focusedDialogPage)
        hooks.focusedDialogPage = [] {
            HtmlDialogWindow* dialog = GetFocusedDialog();
            return dialog ? dialog->GetUrl() : platform::WString();
        };
}

// The script objects whose makers sit in layers below the object model's UI and view objects: the object
// picker, the orientation and background-image editors, the image list, the properties panel and the main
// window.
void InstallScriptObjectMakers() {
    UIObjectHooks& ui = GetUIObjectHooks();
    ui.createObjectPicker = [](IDispatch** picker) -> HRESULT {
        ComPtr<ObjectPicker> made = CreateObjectPicker();
        if (!made)
            return E_OUTOFMEMORY;
        *picker = static_cast<IVynObjectPicker*>(made.Detach());
        return S_OK;
    };
    ui.createBackgroundImageEditor = [](IDispatch** editor) -> HRESULT {
        ComPtr<BackgroundImageEditor> made = MakeCom<BackgroundImageEditor>();
        if (!made)
            return E_OUTOFMEMORY;
        *editor = static_cast<IVynWaitableObject*>(made.Detach());
        return S_OK;
    };
    ui.createOrientationEditor = CreateOrientationEditor;
    ui.propertiesPanel = [](IDispatch** panel) -> HRESULT {
        *panel = GetPropertiesPanelObject();
        if (*panel)
            (*panel)->AddRef();
        return S_OK;
    };
    ui.mainWindow = [](IDispatch** window) -> HRESULT {
        CMainWindow* main = FindMainWindowInstance();
        *window = main ? main->GetScriptWindow() : nullptr;
        if (*window)
            (*window)->AddRef();
        return S_OK;
    };
    GetViewObjectHooks().collectBackgroundImages = [](IVynList* list) {
        for (const ComPtr<BackgroundImage>& image : GetBackgroundImageList().images) {
            Variant item;
            item.vt = VT_DISPATCH;
            item.pdispVal = static_cast<IVynBackgroundImage*>(image.Get());
            item.pdispVal->AddRef();
            list->add(item);
        }
    };
}

// The view object's screenshot: the area's copy in a new image object.
void InstallViewScreenshots() {
    GetViewObjectHooks().captureScreenshot = [](platform::WStringView area, bool includeCursor,
                                                IDispatch** image) -> HRESULT {
        DibBitmap bitmap;
        CaptureScreenshot(ScreenshotAreaFromName(area), includeCursor, bitmap);
        ComPtr<ImageObject> made = MakeCom<ImageObject>(std::move(bitmap));
        if (!made)
            return E_OUTOFMEMORY;
        *image = static_cast<IVynImage*>(made.Detach());
        return S_OK;
    };
}

} // namespace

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
    // Script errors of the script process get the same box.
    SetComputeScriptErrorHandler([](platform::WStringView caption, platform::WStringView text) {
        CMainWindow* main = FindMainWindowInstance();
        ShowMessageBox(main ? main->GetHwnd() : nullptr, text, caption, MB_OK | MB_ICONERROR);
    });
    InstallViewportCommandServices();
    InstallSelectionServices();
    InstallObjectPickerServices();
    InstallUISettingsHooks();
    InstallPanelCommandUI();
    InstallUIPanelMembers();
    InstallPropertiesPanel();
    InstallSceneBrowser();
    // A call of the script process (a command's modal wait) waits while a page waits for the program: run
    // inside the page's call it would keep the page from painting and taking input until it ends. It waits
    // too while the program waits for a page (an arrangement measuring a panel): run inside, the wait
    // would hold the arrangement, and whatever called it, until the command ends.
    RpcConnection::SetIncomingCallHold([] {
        return platform::html::IsPageWaitingForProgram() || platform::html::IsProgramWaitingForPage();
    });
    // Picked points of the last command go at command start and end, and the views forget them.
    CommandManagerHooks& manager = GetCommandManagerHooks();
    if (!manager.resetPickedPointState)
        manager.resetPickedPointState = [] {
            PickedPointHistory& history = GetPickedPointHistory();
            history.hasPendingDistance = false;
            history.hasPendingAngle = false;
            ClearPickedPointsAndRedraw();
        };
    // The command manager's entries, unless something else installed its own.
    MainWindowCommandHooks& commands = GetMainWindowCommandHooks();
    if (!commands.execCommand)
        commands.execCommand = [](platform::WStringView command) {
            return GetCommandManager()->ExecCommand(command);
        };
    if (!commands.onCommandFinished)
        commands.onCommandFinished = [] { GetCommandManager()->OnCommandFinished(); };
    if (!commands.onWorkerCrashed)
        commands.onWorkerCrashed = [](std::uint32_t pid) {
            GetCommandManager()->OnComputeProcessCrashed(static_cast<pid_t>(pid));
        };
    if (!commands.cancelActiveFactories)
        commands.cancelActiveFactories = [] { CancelActiveFactories(); };
    GetDocumentServices().updateTitle = [](platform::WStringView name) {
        if (CMainWindow* main = FindMainWindowInstance())
            main->UpdateTitle(name);
    };
    GetObjectModelHooks().closeMainWindow = [](bool noQuerySaveChanges) {
        if (CMainWindow* main = FindMainWindowInstance())
            main->PostClose(noQuerySaveChanges);
    };
    InstallDialogServices();
    InstallScriptDialogs();
    InstallKeyboardRouting();
    InstallShortcutKeys();
    InstallListControls();
    InstallTextInputs();
    InstallDisplayImageProviders();
    InstallScreenCopyServices();
    InstallButtonHost();
    InstallTextBehaviors();
    InstallPageControlServices();
    InstallCPlaneCommand();
    InstallViewScreenshots();
    InstallScriptObjectMakers();
}
