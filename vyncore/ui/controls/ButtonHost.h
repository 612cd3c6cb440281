// What the button behaviours of the pages (data/ui/behaviors) ask of the program, reached by the runtime
// as the host service "buttons": whether a page lies in a flyout and the dismissal of flyouts after a
// click, the screen position of a page, the drop-down strips (CaptureFrameWindow), menus opened in
// flyouts, the desktop's menu delay and the hidden image test.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

IDispatch* GetButtonHost();
// Registers the service with the behaviour host.
void InstallButtonHost();

// The desktop's delay before a submenu opens under a resting pointer, in milliseconds.
int GetMenuShowDelay();
