// The main window: the program's frame on GTK. It opens where it was left ("Main Window" section of
// vyn.ini), docks the panels of MainWindowLayout.xml, shows itself once they are ready (or after a
// second), runs the start-up work, asks about unsaved changes before it closes, takes dropped files and
// the worker processes' messages, and shows the busy cursor during long computations.
//
// The object exists (as a singleton) before its window: the command line fills its start-up fields,
// then Initialize builds the window.
#pragma once

#include "com/Dispatch.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "ui/ScriptWindow.h"
#include "ui/TopLevelWindow.h"

#include <functional>
#include <vector>

// What the main window asks of the command manager (installed by it; empty ones do nothing):
struct MainWindowCommandHooks {
    // Runs a command or a script file by name (the start-up script); false when it could not start.
    std::function<bool(platform::WStringView command)> execCommand;
    // Worker events: a command script finished, a shared-memory chunk is ready, a worker crashed.
    std::function<void()> onCommandFinished;
    std::function<void()> onChunkReady;
    std::function<void(std::uint32_t processId)> onWorkerCrashed;
    // Stops factories that are computing (before the window closes).
    std::function<void()> cancelActiveFactories;
};

class CMainWindow : public platform::Window, public TopLevelWindow {
public:
    CMainWindow();
    ~CMainWindow() override;

    // Builds the window (invisible until the layout finished loading); false when it cannot be made.
    bool Initialize();
    platform::HWND GetHwnd() const { return platform::Window::GetHwnd(); }

    // "name - Vyn", or "Vyn" for an empty name.
    void UpdateTitle(platform::WStringView name);
    // Posts WM_CLOSE; with forceExit the close does not ask about unsaved changes.
    bool PostClose(bool forceExit);
    void SetBusyCursor(bool busy);
    bool IsBusy() const { return m_busy; }
    ScriptWindow* GetScriptWindow() const { return m_scriptWindow.Get(); }

    // The side pane (vyn://ui/SidePane.htm) and the browser pane (vyn://ui/BrowserPane.htm) on the left
    // or right; opposite puts the browser pane on the other side than the side pane.
    void SetSidePaneSide(bool left, bool browserOpposite = false);
    void SetBrowserPaneSide(bool left);
    // Whether maximising covers the whole monitor without a frame (else the work area); a maximised
    // window takes the new place at once.
    void SetMaximizeToFullScreen(bool fullScreen);

    // The worker link hands over what its workers send: WM_VYNCOMPUTE's event (1 script finished, 2 chunk
    // ready, 3 worker crashed with its process id) and WM_COPYDATA blocks. Nothing else reaches these.
    void OnWorkerMessage(platform::LPARAM event, platform::WPARAM wParam);
    // 1 when the block was taken: the program's tag first, then a log text (COPYDATA_ERROR_TEXT) of whole
    // UTF-16 units; shorter blocks, other tags and odd-length texts are dropped with a log line.
    platform::LRESULT OnCopyDataMessage(const platform::COPYDATASTRUCT* data);

    // The files of a drop: only openable ones count; an empty scene opens the first and imports the rest
    // (then the views reset, no file name and nothing of the imports selected); a scene with objects asks
    // (PromptDragDrop.htm) whether to open the first that way or merge every one, or to do nothing.
    void OnDropFiles(const std::vector<platform::WString>& paths);

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // Layout hooks.
    void OnContentReady() override;
    void OnArranged(bool repeat) override;
    void Show() override;
    void OnShow() override;

    // Start-up fields set from the command line.
    platform::WString m_fileToOpen;
    platform::WString m_startupScript;
    bool m_showWindow = false;

    // The UI setting "maximizeToFullScreen" (the UI object sets it).
    bool m_maximizeToFullScreen = false;

private:
    void SavePlacement();
    // Runs the start-up script once (before the window shows, or right after with m_showWindow).
    void RunStartupScript();
    bool OnClose();
    void OnWindowPosChanging(platform::WINDOWPOS* pos);

    ComPtr<ScriptWindow> m_scriptWindow;
    bool m_busy = false;
    bool m_positionGuard = false;
    bool m_closePosted = false;
    bool m_forceClose = false;
    bool m_contentReadyDone = false;
};

inline constexpr std::uint32_t kCopyDataTag = 0x4E59564Eu; // "NVYN": blocks of the worker link
inline constexpr std::uintptr_t COPYDATA_ERROR_TEXT = 0xE27E;

MainWindowCommandHooks& GetMainWindowCommandHooks();

// The main window object, made on first use and registered as the singleton destroyed first.
CMainWindow* GetMainWindowInstance();
// The object when it exists, else the window initialised last that still lives; never makes one.
CMainWindow* FindMainWindowInstance();
