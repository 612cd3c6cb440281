// The UI object's members that reach the program's HTML panels: a panel's window by page URL and the
// windows of all of them, their pages loaded again, the controls' visual states looked up afresh, and the
// command panel (a page loaded into it, its pages cleared, the window of its shown page, its scripting
// face).
#pragma once

#include "com/Dispatch.h"

// The window of the command panel's shown page; logs why there is none (E_FAIL without a panel or a
// shown page, else the code of the step that failed).
HRESULT GetCommandPageWindow(IDispatch** window);

// Installs the members' entries of UIObjectHooks.
void InstallUIPanelMembers();
