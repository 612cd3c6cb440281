// What popup windows (dialogs and flyouts) need of GTK beyond a plain top-level window: their owner, their
// modality, activation, the window kind and the screen below them.
#pragma once

#include "platform/Window.h"

namespace platform::gtk {

// The window stays above its owner and goes with it (a null owner lets it go).
void SetWindowOwner(HWND hwnd, HWND owner);
// A modal window takes all input of the program's other windows while it is shown.
void SetWindowModal(HWND hwnd, bool modal);
// A dialog: a caption with a close button, resizable or not by the user.
void SetDialogKind(HWND hwnd, bool resizable);
// Raises the window and gives it the keyboard focus.
void ActivateWindow(HWND hwnd);
// The top-level window of this program that has the keyboard focus; null when none has.
HWND GetActiveWindow();

} // namespace platform::gtk
