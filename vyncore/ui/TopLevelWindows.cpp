/*
 * Tears down the thread's windows in stages: the main window, the dialogs and flyouts through
 * their own modules, then a sweep over whatever the thread still lists.
 */
#include "ui/TopLevelWindows.h"

#include "platform/Thread.h"
#include "platform/Window.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/MainWindow.h"

void DestroyAllWindows() {
    if (CMainWindow* main = FindMainWindowInstance(); main && main->GetHwnd())
        platform::DestroyWindow(main->GetHwnd());
    DestroyAllDialogs();
    DestroyAllFlyouts();
    for (platform::HWND hwnd : platform::GetThreadWindows(platform::GetCurrentThreadId()))
        platform::DestroyWindow(hwnd); // a window destroyed by an earlier one's WM_DESTROY is skipped
}
