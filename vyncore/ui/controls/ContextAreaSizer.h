// The main window's context-area sizer: the page behaviour "ContextAreaSizer" of the side pane registers
// itself when its page loads, and the main window asks it to size itself again after each arrangement
// (its limit follows the main window's height).
#pragma once

#include "com/Dispatch.h"
#include "platform/Window.h"

// The behaviour's page object (with the method "Resize"); a later registration replaces an earlier one,
// and an unregistration of another object changes nothing.
void RegisterContextAreaSizer(IDispatch* pageObject);
void UnregisterContextAreaSizer(IDispatch* pageObject);
bool HasContextAreaSizer();

// Asks the registered sizer to size itself again; a sizer whose page is gone is forgotten.
void ResizeContextAreaSizer();

// The height of the top-level window the window lies in; 0 when there is none.
int GetRootWindowHeight(platform::HWND hwnd);
