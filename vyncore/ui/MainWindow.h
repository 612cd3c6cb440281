// The main window object. It exists (as a singleton) before its window: the command line fills its
// start-up fields, then Initialize builds the window. Until the UI toolkit is bound the window is
// headless, so the first idle work closes it again, as a user closing it would, which ends the main loop.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

class CMainWindow : public platform::Window {
public:
    // Posted to itself by Initialize: the first idle work after start-up.
    static constexpr std::uint32_t kStartupIdleMessage = platform::WM_APP + 0x101;

    CMainWindow();
    ~CMainWindow() override;

    // Builds the window; false on failure.
    bool Initialize();
    platform::HWND GetHwnd() const { return platform::Window::GetHwnd(); }
    // The first idle work: opening the file to open, the start-up script; headless, closing the window.
    void OnStartupIdle();

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // Start-up fields set from the command line.
    platform::WString m_fileToOpen;
    platform::WString m_startupScript;
    bool m_showWindow = false;

private:
    bool m_startupIdleDone = false;
};

// The main window object, made on first use and registered as the singleton destroyed first.
CMainWindow* GetMainWindowInstance();
// The object when it exists, without making it.
CMainWindow* FindMainWindowInstance();
