// Process-wide state of the application, shared by both programs.
#pragma once

#include "platform/Message.h"

// The library's own module: the base address it was loaded at (set when the library loads).
extern void* g_hInstance;
// The main window; in vyncompute the main program's window, once it said hello.
extern platform::HWND g_hwndMainWindow;
// False until shutdown begins; never goes back.
extern bool g_ShuttingDown;
// True in vyncompute (set by VynInitCommandProcessor).
extern bool g_IsComputeProcess;
