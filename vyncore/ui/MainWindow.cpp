#include "ui/MainWindow.h"

#include "core/Log.h"
#include "core/Singletons.h"
#include "platform/EventLoop.h"

namespace {

CMainWindow* g_mainWindow = nullptr;

void DestroyMainWindowInstance() {
    delete g_mainWindow;
    g_mainWindow = nullptr;
}

} // namespace

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
}

bool CMainWindow::Initialize() {
    if (!Create())
        return false;
    platform::PostMessage(GetHwnd(), kStartupIdleMessage, 0, 0);
    return true;
}

void CMainWindow::OnStartupIdle() {
    if (m_startupIdleDone)
        return;
    m_startupIdleDone = true;
    // Nothing can be shown or opened without a user interface: close the window.
    VYN_LOG("No user interface on this build; closing the main window");
    platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
}

platform::LRESULT CMainWindow::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    switch (message) {
    case kStartupIdleMessage:
        OnStartupIdle();
        return 0;
    case platform::WM_CLOSE:
        platform::DestroyWindow(GetHwnd());
        return 0;
    case platform::WM_DESTROY:
        platform::PostQuitMessage(0);
        return 0;
    default:
        return platform::Window::WindowProc(message, wParam, lParam);
    }
}

CMainWindow* GetMainWindowInstance() {
    if (!g_mainWindow) {
        g_mainWindow = new CMainWindow;
        core::SingletonObjectRegistry::SetMainWindowCallback(DestroyMainWindowInstance);
        core::SingletonObjectRegistry::RegisterObject(DestroyMainWindowInstance);
    }
    return g_mainWindow;
}

CMainWindow* FindMainWindowInstance() {
    return g_mainWindow;
}
