/*
 * Brings the application up, runs its message loop and takes it down in a fixed order. VynMain
 * first lets a crash-report command line divert the process, then hands over to RunApplication,
 * which runs Shutdown even when Startup failed. Work that belongs to other subsystems goes mostly
 * through an ApplicationSteps object, so the same sequence can run with substitutes. The command
 * line ends up as fields of the main window object, which must therefore exist before parsing. Two
 * file-level variables carry requests forward: windows queued for closing, drained by IdleStep,
 * and a path that Shutdown opens as its last step.
 */
#include "core/Init.h"

#include "core/BackgroundWork.h"
#include "core/CrashReport.h"
#include "core/FileTypes.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "core/Singletons.h"
#include "core/TlsData.h"
#include "core/VynMain.h"
#include "core/WorkerThread.h"
#include "display/Direct3D.h"
#include "display/GlDevice.h"
#include "display/ViewportManager.h"
#include "document/SpareReader.h"
#include "factory/CommandManager.h"
#include "factory/DispatchGlue.h"
#include "factory/MarshalMonitor.h"
#include "factory/ScriptHost.h"
#include "objectmodel/ObjectModel.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/CrashReportWindow.h"
#include "ui/DialogManager.h"
#include "ui/HtmlDialogHost.h"
#include "ui/KeyboardRouter.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScreenDpi.h"
#include "ui/TestProbe.h"
#include "ui/TopLevelWindows.h"

#include <cfenv>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

using platform::WString;
using platform::WStringView;

namespace core {

namespace {

// Filled by QueueWindowForClose and drained by IdleStep. No lock guards it, so both belong on the
// thread that runs the main loop.
std::vector<platform::HWND> g_deferredCloseWindows;
// Each SetOpenFileAtShutdown call overwrites it, so the last path set is the one used.
WString g_openAfterExitPath;

// Goes into both failure messages below, the renderer's and the HTML engine's.
const char16_t* const kUpdateSiteAddress = u"https://www.debian.org/distrib/packages";

// The size test must come first because the subtraction is unsigned: for the text "ab" and the
// ending ".ini", 2 - 4 would wrap to a huge offset.
bool EndsWithNoCase(WStringView text, WStringView ending) {
    return text.size() >= ending.size() &&
           platform::EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

// The first field that differs decides. Against a minimum of 2.32.0, version 2.31.9 is below
// because 31 < 32, 3.0.0 is not because 3 > 2, and 2.32.0 itself is not, so the minimum is
// accepted.
bool VersionBelow(const WebEngineVersion& v, const WebEngineVersion& minimum) {
    if (v.major != minimum.major)
        return v.major < minimum.major;
    if (v.minor != minimum.minor)
        return v.minor < minimum.minor;
    return v.micro < minimum.micro;
}

} // namespace

// --- default steps ---------------------------------------------------------------------------------

void ApplicationSteps::InstallUnhandledExceptionHandler() {
    // The core:: qualifier is needed: inside this member the bare name would find the method
    // itself and recurse without end.
    core::InstallUnhandledExceptionHandler();
}
void ApplicationSteps::RegisterClassObjects() {
    ::RegisterClassObjects();
}
void ApplicationSteps::CreateMainWindowObject() {
    // Called for its effect, with the result dropped. ParseCommandLine later looks the object up
    // with FindMainWindowInstance.
    GetMainWindowInstance();
}

std::optional<std::vector<WString>> ApplicationSteps::GetCommandLineArguments() {
    std::vector<WString> args = platform::CommandLineToArgvW(platform::GetCommandLineW());
    // An empty split counts as a failure, and ParseCommandLine then returns before it chooses a
    // settings path.
    if (args.empty())
        return std::nullopt;
    return args;
}

bool ApplicationSteps::IsOpenableFile(WStringView path) {
    return IsOpenableFileType(GetFileTypeFromExtension(path));
}
void ApplicationSteps::SetSettingsFilePath(const WString& path) {
    GetSettingsFile().SetPath(path);
}
void ApplicationSteps::ChooseSettingsFilePath() {
    core::ChooseSettingsFilePath(GetSettingsFile());
}
void ApplicationSteps::RegisterProtocolHandler() {
    ::RegisterProtocolHandler();
}
void ApplicationSteps::ReadScreenDpi() {
    ::ReadScreenDpi();
}
bool ApplicationSteps::CreateRenderer() {
    // On the display the viewport windows will be on, so that frames can be presented into them.
    SetRenderNativeDisplay(platform::gtk::InitGtk() ? platform::gtk::GetX11Display() : nullptr);
    // The native display is set for the creation alone and cleared again whatever the outcome.
    // When GTK cannot be initialised it is null, and the creation is still tried.
    const bool created = GetDirect3D()->Create();
    SetRenderNativeDisplay(nullptr);
    return created;
}

bool ApplicationSteps::GetWebEngineVersion(std::optional<WebEngineVersion>& version) {
    // Looked up at run time: the library is not linked here, and stays loaded for the UI.
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        VYN_LOG("Unable to load libwebkit2gtk-4.1.so.0: " << dlerror());
        return false;
    }
    using VersionFunction = unsigned (*)();
    auto major = reinterpret_cast<VersionFunction>(dlsym(library, "webkit_get_major_version"));
    auto minor = reinterpret_cast<VersionFunction>(dlsym(library, "webkit_get_minor_version"));
    auto micro = reinterpret_cast<VersionFunction>(dlsym(library, "webkit_get_micro_version"));
    // All three symbols must resolve before any is called. Otherwise version stays unset while the
    // answer is still true, a case that CheckIEVersion lets pass.
    if (major && minor && micro)
        version = WebEngineVersion{major(), minor(), micro()};
    return true;
}

void ApplicationSteps::ShowMessageBox(WStringView text, WStringView caption) {
    ::ShowMessageBox(nullptr, text, caption, MB_OK);
}
bool ApplicationSteps::InitializeMainWindow() {
    if (!GetMainWindowInstance()->Initialize())
        return false;
    // Reached only when the window initialised; DestroyAllWindows stops the probe again before the
    // windows go.
    StartTestProbeFromEnvironment();
    return true;
}
platform::HWND ApplicationSteps::GetMainWindowHandle() {
    return GetMainWindowInstance()->GetHwnd();
}

void ApplicationSteps::StopComputeProcesses() {
    // The manager is used without a null test; Shutdown asks FindCommandManager before it takes
    // this step.
    CommandManager* manager = GetCommandManager();
    manager->m_scriptProcess.Stop();
    manager->m_factoryProcess.Stop();
}

void ApplicationSteps::SaveAllSettings() {
    // Both objects are looked up and tested because this step also runs after a failed start-up,
    // when either may not exist yet.
    if (ObjectModel* model = FindObjectModel())
        model->SaveAllSettings();
    if (DialogManager* dialogs = FindDialogManager())
        dialogs->SaveSizes();
}
void ApplicationSteps::QuitStrayComputeProcess() {
    ::QuitStrayComputeProcess();
}
void ApplicationSteps::DestroyAllWindows() {
    StopTestProbe();
    ::DestroyAllWindows();
}
void ApplicationSteps::UnregisterProtocolHandler() {
    ::UnregisterProtocolHandler();
}
void ApplicationSteps::DisconnectMarshalledObjects() {
    ::DisconnectMarshalledObjects();
}
void ApplicationSteps::ShutdownBackgroundWork() {
    core::ShutdownBackgroundWork();
}
bool ApplicationSteps::WaitForWorkerThreads(std::uint32_t timeoutMs) {
    return WaitForWorkerThreadsToEnd(timeoutMs);
}
void ApplicationSteps::DestroySingletons() {
    SingletonObjectRegistry::DestroySingletons();
}
void ApplicationSteps::ClearTlsData() {
    core::ClearTlsData();
}

void ApplicationSteps::OpenFileAfterExit(const WString& path) {
    // The temporary SettingsFile is gone at the end of this statement, before TidySettingsFile
    // works on the same path. The desktop gets the file last, after both have finished.
    SettingsFile(path).Flush();
    TidySettingsFile(path);
    if (!platform::ShellOpenFile(path))
        VYN_LOG("Could not open " << platform::ToUtf8(path));
}

ApplicationSteps& GetDefaultApplicationSteps() {
    // Built on the first call and kept until the process exits, so the reference held by VynMain
    // stays valid for the whole run.
    static ApplicationSteps steps;
    return steps;
}

// --- command line ----------------------------------------------------------------------------------

CommandLineOptions ParseCommandLineArguments(const std::vector<WString>& args, ApplicationSteps& steps) {
    CommandLineOptions options;
    // Starts at 1 to pass over the program name. Arguments that match no test below are ignored
    // without a message.
    for (std::size_t i = 1; i < args.size(); ++i) {
        WString arg = args[i];
        // Strips one pair of quotes left around an argument. A bare pair of quotes has size 2 and
        // is kept as it is.
        if (arg.size() > 2 && arg.front() == u'"' && arg.back() == u'"')
            arg = arg.substr(1, arg.size() - 2);
        if (arg.empty())
            continue;
        // The first test that matches takes the argument, so a ".ini" name never reaches the
        // openable-file test. Five characters are the least that leave a name before the ending:
        // "a.ini" passes, ".ini" alone falls through to the other tests.
        if (arg.size() >= 5 && EndsWithNoCase(arg, u".ini"))
            options.settingsPath = arg;
        else if (steps.IsOpenableFile(arg))
            options.fileToOpen = arg;
        else if (IsScriptFileName(arg))
            options.startupScript = arg;
        else if (platform::EqualsNoCase(arg, u"/showwindow"))
            options.showWindow = true;
    }
    return options;
}

void ParseCommandLine(ApplicationSteps& steps) {
    std::optional<std::vector<WString>> args = steps.GetCommandLineArguments();
    if (!args)
        return;
    CommandLineOptions options = ParseCommandLineArguments(*args, steps);
    if (CMainWindow* main = FindMainWindowInstance()) {
        // Only options that were given are written, so a value already in the window object
        // survives a command line that does not mention it.
        if (!options.fileToOpen.empty())
            main->m_fileToOpen = options.fileToOpen;
        if (!options.startupScript.empty())
            main->m_startupScript = options.startupScript;
        if (options.showWindow)
            main->m_showWindow = true;
    }
    // The optional tells "no .ini argument" apart from any path, and exactly one of the two steps
    // runs.
    if (options.settingsPath)
        steps.SetSettingsFilePath(*options.settingsPath);
    else
        steps.ChooseSettingsFilePath();
}

// --- checks ----------------------------------------------------------------------------------------

bool CheckDirect3D(ApplicationSteps& steps) {
    if (steps.CreateRenderer())
        return true;
    steps.ShowMessageBox(WString(u"Could not initialize OpenGL 3.3.\n\nPlease visit ") + kUpdateSiteAddress +
                             u" and install the Mesa EGL and OpenGL drivers to run this software.",
                         kInitializationErrorCaption);
    return false;
}

bool CheckIEVersion(ApplicationSteps& steps) {
    std::optional<WebEngineVersion> version;
    // A library that cannot be loaded and one that is too old lead to the same message: 2.30.5 is
    // refused, 2.32.0 passes.
    const bool present = steps.GetWebEngineVersion(version);
    // A library that tells no version passes, as it did before versions were told.
    if (present && (!version || !VersionBelow(*version, kMinimumWebEngineVersion)))
        return true;
    steps.ShowMessageBox(
        WString(u"Requires WebKitGTK version 2.32 or higher to be installed.\n\nPlease visit ") +
            kUpdateSiteAddress + u" and install WebKitGTK 2.32 to run this software.",
        kInitializationErrorCaption);
    return false;
}

// --- start-up, loop, shutdown ----------------------------------------------------------------------

void InitCRT() {
    // The x87 precision control and the small-block heap have no counterpart on x86-64: SSE arithmetic is
    // always double precision and the allocator has no threshold to set. What remains: the default
    // floating-point environment (round to nearest, no traps) and the random seed.
    std::fesetenv(FE_DFL_ENV);
    // Seeding from the tick count makes the rand sequence differ from one start to another.
    std::srand(platform::GetTickCount());
}

bool Startup(ApplicationSteps& steps) {
    VYN_LOG("Vyn starting up");
    // (No per-process DPI awareness switch exists here.)
    InitCRT();
    // Installed ahead of the steps below so that a crash in one of them is already covered.
    steps.InstallUnhandledExceptionHandler();
    // (No COM runtime to initialise on this platform.)
    steps.RegisterClassObjects();
    // Must precede ParseCommandLine, which stores its results in this object. The window itself is
    // initialised further down, after the checks.
    steps.CreateMainWindowObject();
    ParseCommandLine(steps);
    // The root of the script object model (its components come on first use, after the settings path);
    // every page gets it as "vyn".
    SetPageGlobal("vyn", ComPtr<IDispatch>(GetObjectModel()));
    steps.RegisterProtocolHandler();
    steps.ReadScreenDpi();
    // The engine is not checked when the renderer has failed, so the user sees one message at
    // most. Both checks come before the main window is initialised.
    if (!CheckDirect3D(steps) || !CheckIEVersion(steps))
        return false;
    if (!steps.InitializeMainWindow())
        return false;
    g_hwndMainWindow = steps.GetMainWindowHandle();
    return true;
}

int MessageLoop(ApplicationSteps& steps) {
    platform::MSG msg;
    while (platform::GetMessage(msg)) {
        // The try block sits inside the loop, so running out of memory costs the current message,
        // and its idle step if the dispatch threw, while the loop goes on. Other exceptions leave
        // the loop.
        try {
            DispatchMessageWithKeyRouting(msg);
            IdleStep();
        } catch (const std::bad_alloc&) {
            // The processes are stopped before the log line is built, as that may need memory
            // itself.
            steps.StopComputeProcesses();
            VYN_LOG("Out of memory");
        }
    }
    return 0;
}

bool Shutdown(ApplicationSteps& steps) {
    // Raised before the first step so that code run by the teardown can tell that shutdown has
    // begun.
    g_ShuttingDown = true;
    // Settings are saved while the windows and singletons they are read from still exist.
    steps.SaveAllSettings();
    steps.QuitStrayComputeProcess();
    steps.DestroyAllWindows();
    steps.UnregisterProtocolHandler();
    steps.DisconnectMarshalledObjects();
    steps.ShutdownBackgroundWork();
    // A worker thread that ignored the request to stop may still use any singleton: wait for it a bounded
    // time, and when it still runs leave every singleton in place (the process ends right after).
    if (steps.WaitForWorkerThreads(kShutdownWorkerThreadWaitMs)) {
        steps.DestroySingletons();
    } else {
        VYN_LOG(GetNumRunningWorkerThreads()
                << " worker threads still running; singletons are not destroyed");
        // DestroySingletons is skipped on this path, so the two processes are stopped here,
        // provided a command manager exists.
        if (FindCommandManager())
            steps.StopComputeProcesses();
    }
    // (No COM runtime to uninitialise.)
    steps.ClearTlsData();
    // Left to the end so that the earlier steps, the saving of settings among them, are done
    // before another program gets the file.
    if (!g_openAfterExitPath.empty())
        steps.OpenFileAfterExit(g_openAfterExitPath);
    return true;
}

int RunApplication(ApplicationSteps& steps) {
    if (!Startup(steps)) {
        // Startup can fail at several points, so the shutdown steps must cope with things that
        // were never created.
        Shutdown(steps);
        return -1;
    }
    int code = MessageLoop(steps);
    Shutdown(steps);
    return code;
}

void DispatchMessageWithKeyRouting(const platform::MSG& msg) {
    bool handled = false;
    if (platform::IsKeyboardMessage(msg.message))
        OfferKeyMessage(msg, handled);
    // A key message that the router took is not translated either, so no character message arises
    // from it.
    if (!handled) {
        platform::TranslateMessage(msg);
        platform::DispatchMessage(msg);
    }
    InvalidateViewportsIfGeometryChanged();
}

void IdleStep() {
    GetCommandManager()->OnIdle();
    KeepSpareReaderAtIdle();
    std::vector<platform::HWND> windows;
    // The list is swapped out before anything is sent. A WM_CLOSE handler that queues another
    // window then adds to the fresh list, not to the vector being walked, and that window is
    // closed at the next idle step.
    windows.swap(g_deferredCloseWindows);
    for (platform::HWND hwnd : windows)
        if (platform::IsWindow(hwnd))
            platform::SendMessage(hwnd, platform::WM_CLOSE, 0, 0);
}

void QueueWindowForClose(platform::HWND hwnd) {
    g_deferredCloseWindows.push_back(hwnd);
}

void SetOpenFileAtShutdown(const WString& path) {
    g_openAfterExitPath = path;
}

} // namespace core

bool VynInitCommandProcessor() {
    g_IsComputeProcess = true;
    return true;
}

int VynMain(void*, const char*, int) {
    // The arguments are not used: the command line is read from the process, the module from its load.
    core::ApplicationSteps& steps = core::GetDefaultApplicationSteps();
    // Started after a crash: only the message about the report.
    platform::WString zipPath;
    // Decided before RunApplication, so a report run creates neither renderer nor main window and
    // exits with the report window's result.
    if (auto args = steps.GetCommandLineArguments(); args && IsCrashReportCommandLine(*args, zipPath))
        std::exit(ShowCrashReportWindow(zipPath));
    PrepareCrashReportProcess();
    // std::exit runs static destructors but does not unwind the stack, so VynMain does not return
    // to its caller.
    std::exit(core::RunApplication(steps));
}
