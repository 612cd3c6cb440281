// Start-up, the main loop and shutdown of the application, and the message dispatch that the main loop
// and every nested loop share.
//
// RunApplication is VynMain's testable core: Startup, MessageLoop, Shutdown, and the exit code (0 after a
// normal run, -1 after a failed start-up). The steps that belong to other subsystems go through
// ApplicationSteps, whose defaults call those subsystems; tests derive from it to watch the order or to
// fail a check.
#pragma once

#include "platform/Message.h"
#include "platform/Text.h"

#include <optional>
#include <vector>

namespace core {

// The HTML engine's version (WebKitGTK).
struct WebEngineVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned micro = 0;
};
inline constexpr WebEngineVersion kMinimumWebEngineVersion{2, 32, 0};

inline constexpr const char16_t* kInitializationErrorCaption = u"Vyn Initialization Error";

class ApplicationSteps {
public:
    virtual ~ApplicationSteps() = default;

    // Start-up.
    virtual void InstallUnhandledExceptionHandler();
    virtual void RegisterClassObjects();
    virtual void CreateMainWindowObject();
    // The split command line, program name first; nullopt when it cannot be split.
    virtual std::optional<std::vector<platform::WString>> GetCommandLineArguments();
    virtual bool IsOpenableFile(platform::WStringView path);
    virtual void SetSettingsFilePath(const platform::WString& path);
    virtual void ChooseSettingsFilePath();
    virtual void RegisterProtocolHandler();
    virtual void ReadScreenDpi();
    // The renderer's creation (an OpenGL 3.3 core context through EGL).
    virtual bool CreateRenderer();
    // Loads the HTML engine: false when it is not there; version stays unset when it tells none.
    virtual bool GetWebEngineVersion(std::optional<WebEngineVersion>& version);
    virtual void ShowMessageBox(platform::WStringView text, platform::WStringView caption);
    virtual bool InitializeMainWindow();
    virtual platform::HWND GetMainWindowHandle();

    // The main loop's out-of-memory path: stops both worker processes.
    virtual void StopComputeProcesses();

    // Shutdown.
    virtual void SaveAllSettings();
    virtual void QuitStrayComputeProcess();
    virtual void DestroyAllWindows();
    virtual void UnregisterProtocolHandler();
    virtual void DisconnectMarshalledObjects();
    virtual void ShutdownBackgroundWork();
    // True when no worker thread runs any more, waiting at most timeoutMs.
    virtual bool WaitForWorkerThreads(std::uint32_t timeoutMs);
    virtual void DestroySingletons();
    virtual void ClearTlsData();
    // Flushes and tidies the settings file at path and opens it with the desktop's default application.
    virtual void OpenFileAfterExit(const platform::WString& path);
};

// The steps that call the real subsystems.
ApplicationSteps& GetDefaultApplicationSteps();

// What the command line asks for.
struct CommandLineOptions {
    std::optional<platform::WString> settingsPath; // set when a ".ini" argument was given
    platform::WString fileToOpen;
    platform::WString startupScript;
    bool showWindow = false;
};
// Reads the arguments after the program name (args[0]); when an option is given more than once the last
// one wins.
CommandLineOptions ParseCommandLineArguments(const std::vector<platform::WString>& args,
                                             ApplicationSteps& steps);
// Splits the process command line, writes the start-up fields of the main window object and chooses the
// settings file's path.
void ParseCommandLine(ApplicationSteps& steps);

bool CheckDirect3D(ApplicationSteps& steps);
bool CheckIEVersion(ApplicationSteps& steps);

// Run-time set-up shared by both programs.
void InitCRT();

bool Startup(ApplicationSteps& steps);
// Runs until WM_QUIT; answers 0.
int MessageLoop(ApplicationSteps& steps);
// Always true.
bool Shutdown(ApplicationSteps& steps);
// Startup, MessageLoop and Shutdown; Shutdown also after a failed start-up. Answers the exit code.
int RunApplication(ApplicationSteps& steps);

// Bounded wait for worker threads at shutdown before the singletons go.
inline constexpr std::uint32_t kShutdownWorkerThreadWaitMs = 2000;

// The one dispatch of the main loop and every nested loop: key messages go to the keyboard router first
// and are dispatched only when it did not take them; then, in both cases, the viewports are invalidated
// when the document changed.
void DispatchMessageWithKeyRouting(const platform::MSG& msg);
// After every message of the main loop: the command manager's pending work, then WM_CLOSE to every
// window queued for closing that still exists, in the order queued; the list is emptied.
void IdleStep();
void QueueWindowForClose(platform::HWND hwnd);
// A file that shutdown opens with the desktop after everything is torn down; empty: nothing.
void SetOpenFileAtShutdown(const platform::WString& path);

} // namespace core

extern "C" {
// vyncompute calls this first: marks the process as the compute process. Answers true.
bool VynInitCommandProcessor();
}
