// Pointer input of child windows on GTK 3 as window messages, and the pointer and keyboard state the way
// a window procedure asks for it: the capture (a pointer grab), the cursor position, the modifier keys,
// the window under a screen point and client-to-screen conversion.
//
// Mouse messages are posted, as input is on other window systems, so that modal mouse loops read them
// from the queue: buttons 1, 2, 3 become WM_LBUTTONDOWN/UP, WM_MBUTTONDOWN/UP, WM_RBUTTONDOWN/UP with the
// MK_* flags in wParam and the client point in lParam (signed 16-bit halves); motion becomes WM_MOUSEMOVE,
// the pointer leaving the window WM_MOUSELEAVE. While a window holds the capture every pointer event is
// reported to it, in its client coordinates. An expose of the window sends WM_PAINT; GTK draws nothing of
// its own there (a GL layer presents into the window's X11 window).
#pragma once

#include "platform/Message.h"
#include "platform/Window.h"

#include <cstdint>

namespace platform::gtk {

inline constexpr unsigned VK_LBUTTON = 0x01;
inline constexpr unsigned VK_RBUTTON = 0x02;
inline constexpr unsigned VK_MBUTTON = 0x04;
inline constexpr unsigned VK_SHIFT = 0x10;
inline constexpr unsigned VK_CONTROL = 0x11;
inline constexpr unsigned VK_MENU = 0x12;

// Turns on the messages above for a child window made by AttachChild without a widget (it gets its own
// X11 window now). False when the window has no such peer.
bool EnableMouseMessages(HWND hwnd);

// How many mouse messages were posted so far (for code that paces input by them).
std::uint64_t GetPostedMouseMessageCount();

// Asks GTK to draw the window again (an expose follows, WM_PAINT for a window with the messages above).
void InvalidateWindow(HWND hwnd);

// The capture: a pointer grab on the window (kept as the capture also when the grab is refused, so that
// the implicit grab of a held button still serves the loop). A grab broken by someone else sends
// WM_CAPTURECHANGED to the window that held it.
void SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// The pointer on the screen (false without a display).
bool GetCursorPos(int& x, int& y);
// Shift, Control, Alt (VK_MENU) and the three buttons as of the last input event handled; negative when
// down, 0 otherwise and for other keys.
short GetKeyState(unsigned virtualKey);
// Notes the modifier and button state of an input event (GDK state bits); a key event of a modifier key
// itself also counts that key (the event's state is the one before it).
void NoteInputState(unsigned gdkState, unsigned keyval = 0, bool keyDown = false);

// A client point of a window in screen coordinates: the top-level window's client origin on the screen
// plus the rectangles of the windows down to this one. False when the handle is not a window.
bool ClientToScreen(HWND hwnd, int& x, int& y);
// The deepest visible window with a GTK peer of the calling thread whose rectangle holds the screen point
// (the last made one of equal depth); null when none.
HWND WindowFromPoint(int x, int y);

// The X11 display GTK opened (a `Display*`); null without one.
void* GetX11Display();

} // namespace platform::gtk
