// A page of text drawn straight into a child window's own X11 window with cairo, for a window whose GL
// layer could not draw: the client area filled white, the text in black, broken at words inside the
// client rectangle shrunk by the margin on every side and clipped to it. The next expose draws over it.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

namespace platform::gtk {

// False when the window has no X11 window of its own (see GetX11WindowId) or it is not mapped.
bool DrawMessagePage(HWND hwnd, WStringView text, int margin);

} // namespace platform::gtk
