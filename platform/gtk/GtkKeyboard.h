// The keyboard on GTK 3 the way a window procedure sees it: GDK key events become WM_KEYDOWN / WM_KEYUP
// (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held without Ctrl, and for Alt and F10 themselves) with the
// virtual-key code of the physical key, followed for a typed character by WM_CHAR (WM_SYSCHAR with Alt);
// and the keyboard layout's answers: the key that types a character (VkKeyScanW) and the character a key
// types unshifted (MapVirtualKeyW with MAPVK_VK_TO_CHAR). Without a display the answers are the US
// layout's.
#pragma once

#include "platform/Message.h"
#include "platform/gtk/GtkInput.h"

#include <cstdint>
#include <functional>

typedef struct _GdkEventKey GdkEventKey;

namespace platform::gtk {

// (VK_SHIFT, VK_CONTROL and VK_MENU are in GtkInput.h.)
inline constexpr unsigned VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                          VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
                          VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                          VK_F1 = 0x70, VK_F10 = 0x79, VK_F24 = 0x87;

// The virtual-key code of a GDK key value (0 when it has none).
unsigned VirtualKeyFromKeyval(unsigned keyval);
// The code of the key an event came from: its key value on the layout's first level, so that the key
// of "1" gives '1' also when Shift makes it type "!".
unsigned VirtualKeyOfKeyEvent(const GdkEventKey* event);

// VkKeyScanW: the key in the low byte, the shift state in the high byte (1 Shift, 2 Ctrl, 4 Alt); -1 when
// no key of the layout types the character.
short VkKeyScan(char16_t character);
// MapVirtualKeyW (MAPVK_VK_TO_CHAR): the character the key types without modifiers (letters upper-cased);
// 0 when it types none.
char16_t MapVirtualKeyToChar(unsigned virtualKey);

// The messages of a key event, each offered to the hook in turn (the character only when the key message
// was not consumed); true when the hook consumed one. Keeps which keys are down, so a held key's repeats
// carry the previous-state bit.
using KeyMessageSink = std::function<bool(const MSG& msg)>;
bool DeliverKeyEvent(HWND hwnd, const GdkEventKey* event, const KeyMessageSink& sink);
// True for an event DeliverKeyEvent has offered lately (the web view handing back a key it did not take).
bool WasKeyEventDelivered(const GdkEventKey* event);

} // namespace platform::gtk
