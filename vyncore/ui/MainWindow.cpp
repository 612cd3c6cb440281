/*
 * Builds the program's frame window, places and closes it, and takes in files and worker messages.
 * The object is made first and its start-up fields are filled; Initialize then creates the window,
 * installs the services the layout needs and loads the panels. The layout calls back through
 * OnContentReady, Show and OnShow, where the start-up file and script run. Window messages arrive
 * in WindowProc, which lets HandleLayoutMessage take them first. m_positionGuard, m_closePosted
 * and m_forceClose carry state from one handler to the next.
 */
#include "ui/MainWindow.h"

#include "core/FileTypes.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/RegisteredNames.h"
#include "core/SettingsFile.h"
#include "core/Singletons.h"
#include "core/WindowsUtilities.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogHost.h"
#include "ui/LayoutPanel.h"
#include "ui/LayoutViewPanel.h"
#include "ui/ScreenDpi.h"
#include "ui/ShortcutKeyTable.h"
#include "ui/ThreeDMouse.h"
#include "ui/UIServices.h"
#include "ui/UIWindow.h"
#include "ui/controls/ContextAreaSizer.h"

#include <algorithm>
#include <cstring>

using platform::WString;
using platform::WStringView;

namespace {

CMainWindow* g_mainWindow = nullptr;
// The window that was initialised last and still lives (the instance's, or one a test made).
CMainWindow* g_liveMainWindow = nullptr;
// Initialize reads and SavePlacement writes under this section, so the key names in both must stay
// the same.
constexpr const char16_t* kSection = u"Main Window";

// Clearing the pointer lets a later GetMainWindowInstance make a new object instead of returning a
// deleted one.
void DestroyMainWindowInstance() {
    delete g_mainWindow;
    g_mainWindow = nullptr;
}

// Judges by the extension alone; the file itself is not read here.
bool IsOpenable(WStringView path) {
    return core::IsOpenableFileType(core::GetFileTypeFromExtension(path));
}

} // namespace

MainWindowCommandHooks& GetMainWindowCommandHooks() {
    static MainWindowCommandHooks hooks;
    return hooks;
}

CMainWindow::CMainWindow() : TopLevelWindow(true, false, 1000) {}

CMainWindow::~CMainWindow() {
    Disconnect3DMouse();
    // A window initialised later may have taken over this pointer, so it is cleared only when it
    // still names this object.
    if (g_liveMainWindow == this)
        g_liveMainWindow = nullptr;
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
    children.clear();
}

bool CMainWindow::Initialize() {
    GetShortcutKeyTable().Load();
    g_liveMainWindow = this;
    InstallUIServices();
    // Placement: the stored one only when it was stored with this screen size.
    const platform::Rect screen = platform::gtk::GetVirtualScreenRect();
    core::SettingsFile& settings = core::GetSettingsFile();
    core::RECT stored;
    int32_t screenWidth = 0, screenHeight = 0;
    platform::Rect place;
    // Both settings must be present, the screen size must match exactly and the rectangle must
    // have a positive width and height; otherwise the default placement below is used.
    if (settings.ReadRect(kSection, u"Position", stored) &&
        settings.ReadIntPair(kSection, u"PositionScreenResolution", screenWidth, screenHeight) &&
        screenWidth == screen.Width() && screenHeight == screen.Height() && stored.right > stored.left &&
        stored.bottom > stored.top) {
        place = platform::Rect{stored.left, stored.top, stored.right, stored.bottom};
    } else {
        platform::Rect monitor, work;
        if (!platform::gtk::GetMonitorRects(nullptr, monitor, work))
            work = platform::Rect{0, 0, 1024, 768};
        // The default is three quarters of the work area, centred. For the fallback of 1024 by 768
        // that gives 768 by 576 at left 128 and top 96, so right is 896 and bottom 672.
        const int w = work.Width() * 3 / 4, h = work.Height() * 3 / 4;
        place = platform::Rect{work.left + (work.Width() - w) / 2, work.top + (work.Height() - h) / 2, 0, 0};
        place.right = place.left + w;
        place.bottom = place.top + h;
    }
    bool maximized = true;
    // A missing setting leaves showMaximized at the value it already had.
    if (settings.ReadBool(kSection, u"Maximized", maximized))
        showMaximized = maximized;
    if (const UIObject* ui = GetUIObject())
        m_maximizeToFullScreen = ui->Settings().maximizeToFullScreen;

    if (!Create())
        return false;
    platform::SetWindowPos(GetHwnd(), place.left, place.top, place.Width(), place.Height(),
                           platform::SWP_NOZORDER);
    // GTK has to be started before InstallViewPanelWindows, which returns early when GTK is not
    // ready and would then leave out the capture, cursor and key services.
    if (platform::gtk::InitGtk())
        platform::gtk::AttachTopLevel(*this);
    // This installs the factory for view panels, so it must come before LoadLayout, which skips
    // "viewpanel" elements while there is none.
    InstallViewPanelWindows();
    platform::gtk::SetWindowIconFromFile(GetHwnd(), platform::ToUtf8(core::GetUIDir()) + "icons/vyn.png");
    UpdateTitle(u"");

    m_scriptWindow = MakeCom<ScriptWindow>();
    m_scriptWindow->SetHwnd(GetHwnd());
    // WM_SIZE arranges panels only once this is set, so the sizing above does not start a layout.
    window = GetHwnd();

    LoadLayout(core::GetUIDir() + u"MainWindowLayout.xml", m_scriptWindow.Get());
    WaitUntilReady();
    Connect3DMouse();
    return true;
}

void CMainWindow::UpdateTitle(WStringView name) {
    WString title = name.empty() ? WString(u"Vyn") : WString(name) + u" - Vyn";
    platform::SetWindowText(GetHwnd(), title);
}

// The force flag is sticky: PostClose(true) followed by PostClose(false) still closes without
// asking. m_closePosted is set before the message is handled, so Show does nothing in between.
bool CMainWindow::PostClose(bool forceExit) {
    m_closePosted = true;
    m_forceClose = m_forceClose || forceExit;
    return platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
}

void CMainWindow::SetBusyCursor(bool busy) {
    m_busy = busy;
    platform::gtk::SetWindowCursor(GetHwnd(), busy ? "progress" : "default");
    for (auto& window : GetUIWindows())
        window->SetBusyCursor(busy);
}

void CMainWindow::SetBrowserPaneSide(bool left) {
    auto pane = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
    const int dock = left ? Dock_Left : Dock_Right;
    // A pane already on the wanted side causes no new layout.
    if (pane && pane->dock != dock) {
        pane->dock = dock;
        platform::SendMessage(GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    }
}

// Moves the whole layout panel that has the side pane as a direct child, not the pane itself, so
// whatever shares that panel moves along. The browser pane is placed afterwards: left with
// browserOpposite puts it on the right, and it is placed even when no side pane is found.
void CMainWindow::SetSidePaneSide(bool left, bool browserOpposite) {
    if (auto pane = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm")) {
        for (LayoutPanel* layout : LayoutPanel::LivePanels()) {
            const auto& list = layout->Children();
            if (std::find(list.begin(), list.end(), pane) != list.end()) {
                layout->dock = left ? Dock_Left : Dock_Right;
                platform::SendMessage(GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
            }
        }
    }
    SetBrowserPaneSide(browserOpposite ? !left : left);
}

void CMainWindow::OnContentReady() {
    if (m_contentReadyDone)
        return;
    // Set before the file is opened, so a second call, even one made during the opening, does
    // nothing.
    m_contentReadyDone = true;
    GeometryDatabase& database = *GetGeometryDatabase();
    std::string error;
    if (!m_fileToOpen.empty() && !OpenFile(database, m_fileToOpen, OpenMode_Normal, true, &error))
        VYN_LOG("Could not open " << platform::ToUtf8(m_fileToOpen) << ": " << error);
    // The script runs after the file was opened, so it works on that scene. With m_showWindow it
    // waits for OnShow instead.
    if (!m_showWindow)
        RunStartupScript();
}

void CMainWindow::OnArranged(bool repeat) {
    if (repeat || !platform::IsWindowVisible(GetHwnd()) || platform::IsIconic(GetHwnd()))
        return;
    // The context area's limit follows the window's height.
    ResizeContextAreaSizer();
}

void CMainWindow::Show() {
    // A close is already on its way, so the window is not brought up just to vanish. A refused
    // close clears the flag again.
    if (m_closePosted)
        return;
    platform::ShowWindow(GetHwnd(), showMaximized ? platform::SW_SHOWMAXIMIZED : platform::SW_SHOW);
}

void CMainWindow::OnShow() {
    if (m_showWindow)
        RunStartupScript();
    // A click into a numeric or point field opens its entry pad: their pages are loaded ahead.
    PrepareFlyoutsWhenIdle(GetHwnd(), {u"NumericTextEntry.htm", u"PointTextEntry.htm"},
                           FlyoutFocus::KeepOwnerFocus);
}

void CMainWindow::RunStartupScript() {
    if (m_startupScript.empty())
        return;
    // The field is emptied before the script runs, so neither a second call nor one made from
    // within the script starts it again.
    WString script = std::exchange(m_startupScript, WString());
    if (auto& run = GetMainWindowCommandHooks().execCommand; !run || !run(script))
        VYN_LOG("The start-up script " << platform::ToUtf8(script) << " could not start");
}

// Stores the normal rectangle even while the window is maximised, so that restoring it later has a
// sensible size to return to. The screen size goes with it because Initialize accepts the
// rectangle only on an equal screen.
void CMainWindow::SavePlacement() {
    const platform::Window* self = this;
    const platform::Rect normal = self->GetNormalRect();
    const platform::Rect screen = platform::gtk::GetVirtualScreenRect();
    core::SettingsFile& settings = core::GetSettingsFile();
    settings.WriteRect(kSection, u"Position",
                       core::RECT{normal.left, normal.top, normal.right, normal.bottom});
    settings.WriteIntPair(kSection, u"PositionScreenResolution", screen.Width(), screen.Height());
    settings.WriteBool(kSection, u"Maximized", platform::IsZoomed(GetHwnd()));
}

// Asks first, then stops the factories, then saves the placement, so a refusal has changed nothing
// but m_closePosted. The placement is read from the window, so this must run before WindowProc
// destroys it.
bool CMainWindow::OnClose() {
    // A close with unsaved changes asks first; a refused close keeps everything, placement included.
    std::string error;
    if (!m_forceClose && !QuerySaveChanges(*GetGeometryDatabase(), false, &error)) {
        m_closePosted = false;
        if (!error.empty())
            VYN_LOG("Close cancelled: " << error);
        return false;
    }
    if (auto& cancel = GetMainWindowCommandHooks().cancelActiveFactories)
        cancel();
    SavePlacement();
    return true;
}

void CMainWindow::SetMaximizeToFullScreen(bool fullScreen) {
    if (fullScreen == m_maximizeToFullScreen)
        return;
    m_maximizeToFullScreen = fullScreen;
    const platform::HWND hwnd = GetHwnd();
    // When the window is not maximised only the flag changes; OnWindowPosChanging uses it the next
    // time the window is maximised.
    if (!hwnd || !platform::IsZoomed(hwnd))
        return;
    platform::gtk::SetFullscreen(hwnd, fullScreen);
    core::RECT target;
    if (core::GetMaximizedRectOnMonitor(hwnd, fullScreen, target))
        platform::SetWindowPos(hwnd, target.left, target.top, target.right - target.left,
                               target.bottom - target.top, platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

// Recognises a change of state by comparing zoom with frame: maximised but still framed means it
// was just maximised, and normal but frameless means it was just restored. Each branch changes the
// frame so that its own condition no longer holds, and ordinary moves therefore pass through
// untouched.
void CMainWindow::OnWindowPosChanging(platform::WINDOWPOS* pos) {
    if (m_positionGuard || !pos)
        return;
    // Changing the frame or going full screen can send further position and size messages. While
    // the guard is set, nested calls return at once and WindowProc neither arranges the panels nor
    // updates the script window.
    m_positionGuard = true;
    platform::HWND hwnd = GetHwnd();
    if (platform::IsZoomed(hwnd) && platform::IsWindowFramed(hwnd)) {
        platform::SetWindowFramed(hwnd, false);
        core::RECT target;
        if (core::GetMaximizedRectOnMonitor(hwnd, m_maximizeToFullScreen, target)) {
            // Writing into pos alters the move that is under way, so no second SetWindowPos is
            // needed here.
            pos->x = target.left;
            pos->y = target.top;
            pos->cx = target.right - target.left;
            pos->cy = target.bottom - target.top;
            pos->flags |= platform::SWP_FRAMECHANGED;
        }
        if (m_maximizeToFullScreen)
            platform::gtk::SetFullscreen(hwnd, true);
    } else if (!platform::IsZoomed(hwnd) && !platform::IsWindowFramed(hwnd)) {
        platform::SetWindowFramed(hwnd, true);
        pos->flags |= platform::SWP_FRAMECHANGED;
        if (m_maximizeToFullScreen)
            platform::gtk::SetFullscreen(hwnd, false);
    }
    m_positionGuard = false;
}

void CMainWindow::OnWorkerMessage(platform::LPARAM event, platform::WPARAM wParam) {
    MainWindowCommandHooks& hooks = GetMainWindowCommandHooks();
    switch (event) {
    case 1:
        if (hooks.onCommandFinished)
            hooks.onCommandFinished();
        break;
    case 2:
        if (hooks.onChunkReady)
            hooks.onChunkReady();
        break;
    case 3:
        if (hooks.onWorkerCrashed)
            hooks.onWorkerCrashed(std::uint32_t(wParam));
        break;
    default:
        break;
    }
}

platform::LRESULT CMainWindow::OnCopyDataMessage(const platform::COPYDATASTRUCT* data) {
    if (!data || data->cbData < 4 || !data->lpData) {
        VYN_LOG("Dropped a copy-data block shorter than its tag");
        return 0;
    }
    std::uint32_t tag;
    // Copied rather than cast, because the block need not be aligned for a 32-bit read.
    std::memcpy(&tag, data->lpData, 4);
    // A block with another tag or kind is refused silently; only malformed sizes are logged.
    if (tag != kCopyDataTag || data->dwData != COPYDATA_ERROR_TEXT)
        return 0;
    const std::uint32_t bytes = data->cbData - 4;
    // A block of 10 bytes leaves 6 after the tag, which is 3 UTF-16 units. One of 9 leaves 5 and
    // is dropped. A block of exactly 4 is taken as an empty text.
    if (bytes % 2 != 0) {
        VYN_LOG("Dropped a worker text of odd length " << bytes);
        return 0;
    }
    platform::WString text(bytes / 2, u'\0');
    std::memcpy(text.data(), static_cast<const char*>(data->lpData) + 4, bytes);
    VYN_LOG(platform::ToUtf8(text));
    return 1;
}

void CMainWindow::OnDropFiles(const std::vector<WString>& paths) {
    std::vector<WString> openable;
    for (const WString& path : paths)
        if (IsOpenable(path))
            openable.push_back(path);
    if (openable.empty())
        return;
    GeometryDatabase& database = *GetGeometryDatabase();
    bool open = database.IsEmpty();
    if (!open) {
        // A scene with objects asks whether to open the first file or merge them all. (Without the
        // dialogs every file is merged.)
        const ObjectModelHooks& hooks = GetObjectModelHooks();
        if (hooks.runModalDialog) {
            Variant answer, text;
            // A dialog that fails, or an answer that cannot be read as text, leaves the scene
            // untouched, as does any word other than "open" or "merge".
            if (!hooks.runModalDialog(u"PromptDragDrop.htm", answer) ||
                VariantChangeType(&text, &answer, VT_BSTR) != S_OK)
                return;
            open = platform::EqualsNoCase(text.StringView(), u"open");
            if (!open && !platform::EqualsNoCase(text.StringView(), u"merge"))
                return;
        }
    }
    // Taken before any file is read, so that the loop at the end can tell objects stamped since
    // then from older ones.
    const std::uint64_t revision = GetDatabaseRevision();
    std::size_t imports = 0;
    std::string error;
    for (std::size_t i = 0; i < openable.size(); ++i) {
        // With "open", files a, b and c mean that a is opened and b and c are imported into it;
        // with "merge" all three are imported. A failed open ends the drop, while a failed import
        // is logged and the next file still gets its turn.
        if (open && i == 0) {
            if (!OpenFile(database, openable[0], OpenMode_Normal, false, &error)) {
                VYN_LOG("Drop: " << error);
                return;
            }
            continue;
        }
        if (ImportFile(database, openable[i], false, nullptr, &error))
            ++imports;
        else
            VYN_LOG("Drop: " << error);
    }
    // After an import the scene is no longer just the first file, so its name is dropped. If only
    // the first file was opened, or every import failed, the name and selection stay as OpenFile
    // left them.
    if (open && imports > 0) {
        ResetViewportsExcept(false, false, false, false);
        database.SetCurrentFile(u"", 0);
        for (auto& object : database.GetObjects())
            if (object->GetDatabaseRevision() > revision)
                object->SetSelected(false);
    }
}

platform::LRESULT CMainWindow::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    platform::LRESULT result = 0;
    if (HandleLayoutMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case platform::WM_CLOSE:
    case platform::WM_QUERYENDSESSION:
        // A refused close also returns 0, so the message never reaches the default handling.
        if (OnClose())
            platform::DestroyWindow(GetHwnd());
        return 0;
    case platform::WM_DESTROY:
        // The script window is told first, then pages lose their "vyn" global, and only then is
        // the message loop asked to end.
        if (m_scriptWindow)
            m_scriptWindow->OnWindowDestroyed();
        SetPageGlobal("vyn", nullptr);
        platform::PostQuitMessage(0);
        return 0;
    case platform::WM_SIZE:
        // A minimised window has no useful size to arrange into, and the guard holds back sizes
        // from a frame change in progress.
        if (wParam != platform::SIZE_MINIMIZED && !m_positionGuard && window)
            Arrange(false);
        return 0;
    case platform::WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<platform::WINDOWPOS*>(lParam));
        return 0;
    case platform::WM_WINDOWPOSCHANGED:
        if (!m_positionGuard && m_scriptWindow)
            m_scriptWindow->UpdateState();
        return 0;
    case platform::WM_DISPLAYCHANGE:
        ReadScreenDpi();
        return 0;
    case platform::WM_MOUSEWHEEL:
        RouteMouseWheelToViewport(wParam, lParam);
        return 0;
    case platform::WM_DROPFILES:
        // wParam carries a pointer to the dropped paths, which are only read here and not freed.
        if (wParam)
            OnDropFiles(reinterpret_cast<const platform::gtk::DroppedFiles*>(wParam)->paths);
        return 0;
    default:
        return platform::Window::WindowProc(message, wParam, lParam);
    }
}

// Only makes the object; its window does not exist until Initialize has run, so GetHwnd must not
// be relied on before that.
CMainWindow* GetMainWindowInstance() {
    if (!g_mainWindow) {
        g_mainWindow = new CMainWindow;
        core::SingletonObjectRegistry::SetMainWindowCallback(DestroyMainWindowInstance);
        core::SingletonObjectRegistry::RegisterObject(DestroyMainWindowInstance);
    }
    return g_mainWindow;
}

CMainWindow* FindMainWindowInstance() {
    return g_mainWindow ? g_mainWindow : g_liveMainWindow;
}
