/*
 * Translates GDK key events into Windows-style key and character messages, and characters to
 * virtual keys and back. DeliverKeyEvent is the main path: it drops an event already seen, finds
 * the virtual key, builds lParam, and offers the sink first a key message and then, for a press
 * the sink did not take, the character. A sink that returns true ends the sequence. The lookups
 * use the display's keymap where there is one and otherwise the tables here. The pressed keys and
 * the ring of recent events are global state without a lock, so calls belong on one thread.
 */
#include "platform/gtk/GtkKeyboard.h"

#include <gtk/gtk.h>

#include <iterator>
#include <set>

namespace platform::gtk {

namespace {

// Several keyvals may share one code: left and right Shift both give 0x10, and keypad Enter gives
// the same 0x0D as Return.
struct KeyCode {
    unsigned keyval;
    unsigned vk;
};
// Keys other than letters, digits, the keypad digits and the function keys. The punctuation keys are the
// US layout's (their codes name the physical key, the character is the layout's).
constexpr KeyCode kKeyCodes[] = {
    {GDK_KEY_BackSpace, 0x08},
    {GDK_KEY_Tab, 0x09},
    {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},
    {GDK_KEY_Return, 0x0D},
    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},
    {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},
    {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Meta_L, 0x12},
    {GDK_KEY_Meta_R, 0x12},
    {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},
    {GDK_KEY_KP_Space, 0x20},
    {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_KP_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},
    {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_Home, 0x24},
    {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_Left, 0x25},
    {GDK_KEY_KP_Left, 0x25},
    {GDK_KEY_Up, 0x26},
    {GDK_KEY_KP_Up, 0x26},
    {GDK_KEY_Right, 0x27},
    {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_Down, 0x28},
    {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_Select, 0x29},
    {GDK_KEY_Execute, 0x2B},
    {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_KP_Delete, 0x2E},
    {GDK_KEY_Help, 0x2F},
    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
    {GDK_KEY_Back, 0xA6},
    {GDK_KEY_Forward, 0xA7},
    {GDK_KEY_Refresh, 0xA8},
    {GDK_KEY_Stop, 0xA9},
    {GDK_KEY_Search, 0xAA},
    {GDK_KEY_Favorites, 0xAB},
    {GDK_KEY_HomePage, 0xAC},
    {GDK_KEY_AudioMute, 0xAD},
    {GDK_KEY_AudioLowerVolume, 0xAE},
    {GDK_KEY_AudioRaiseVolume, 0xAF},
    {GDK_KEY_AudioNext, 0xB0},
    {GDK_KEY_AudioPrev, 0xB1},
    {GDK_KEY_AudioStop, 0xB2},
    {GDK_KEY_AudioPlay, 0xB3},
    {GDK_KEY_Mail, 0xB4},
    {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_plus, 0xBB},
    {GDK_KEY_comma, 0xBC},
    {GDK_KEY_minus, 0xBD},
    {GDK_KEY_period, 0xBE},
    {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},
    {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE},
    {GDK_KEY_less, 0xE2},
};

// The US layout's characters: unshifted, then with Shift, of the punctuation keys and the digits.
struct LayoutKey {
    char16_t plain;
    // 0 when Shift gives no other character, as for space; UsLayoutScan skips such an entry.
    char16_t shifted;
    unsigned vk;
};
constexpr LayoutKey kUsLayout[] = {
    {u';', u':', 0xBA},  {u'=', u'+', 0xBB}, {u',', u'<', 0xBC}, {u'-', u'_', 0xBD},  {u'.', u'>', 0xBE},
    {u'/', u'?', 0xBF},  {u'`', u'~', 0xC0}, {u'[', u'{', 0xDB}, {u'\\', u'|', 0xDC}, {u']', u'}', 0xDD},
    {u'\'', u'"', 0xDE}, {u'0', u')', 0x30}, {u'1', u'!', 0x31}, {u'2', u'@', 0x32},  {u'3', u'#', 0x33},
    {u'4', u'$', 0x34},  {u'5', u'%', 0x35}, {u'6', u'^', 0x36}, {u'7', u'&', 0x37},  {u'8', u'*', 0x38},
    {u'9', u'(', 0x39},  {u' ', 0, 0x20},
};

std::set<unsigned> g_keysDown; // hardware key codes

// The events delivered lately. The web view hands a key event its page did not take back to the window,
// which then sees it a second time; that one is not offered again.
struct SeenEvent {
    int type;
    unsigned keycode;
    unsigned state;
    std::uint32_t time;
    bool operator==(const SeenEvent&) const = default;
};
// A ring of the latest sixteen events. The zeroed slots at the start match no key event, because
// the type of a key press or release is not 0.
SeenEvent g_seen[16];
std::size_t g_nextSeen = 0;

bool Seen(const GdkEventKey* event) {
    const SeenEvent key{int(event->type), event->hardware_keycode, event->state, event->time};
    for (const SeenEvent& seen : g_seen)
        if (seen == key)
            return true;
    return false;
}

// Records an event the first time it is met. The index keeps growing and is reduced modulo 16, so
// the seventeenth event overwrites the first.
bool SeenBefore(const GdkEventKey* event) {
    if (Seen(event))
        return true;
    g_seen[g_nextSeen++ % std::size(g_seen)] = {int(event->type), event->hardware_keycode, event->state,
                                                event->time};
    return false;
}

GdkKeymap* DefaultKeymap() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_keymap_get_for_display(display) : nullptr;
}

// Low byte the virtual key, 0x100 added when Shift is needed: 'a' gives 0x41, 'A' 0x141, ':'
// 0x1BA. A character not on the layout gives -1.
short UsLayoutScan(char16_t ch) {
    if (ch >= u'a' && ch <= u'z')
        return short(u'A' + (ch - u'a'));
    if (ch >= u'A' && ch <= u'Z')
        return short(0x100 | ch);
    for (const LayoutKey& key : kUsLayout) {
        if (key.plain == ch)
            return short(key.vk);
        if (key.shifted && key.shifted == ch)
            return short(0x100 | key.vk);
    }
    return -1;
}

} // namespace

// Letter and digit keyvals equal their ASCII codes, so 'a' only needs folding to 0x41. Keypad
// digits and function keys are computed from their ranges, so keypad 5 gives 0x65; the rest is
// searched in the table. 0 means no code.
unsigned VirtualKeyFromKeyval(unsigned keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return keyval;
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return keyval;
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return 0x60 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return VK_F1 + (keyval - GDK_KEY_F1);
    for (const KeyCode& code : kKeyCodes)
        if (code.keyval == keyval)
            return code.vk;
    return 0;
}

// Names the key and not the character typed: the hardware code is translated again without Shift,
// so Shift+1 on a US layout gives 0x31 although the event's keyval is the exclamation mark.
unsigned VirtualKeyOfKeyEvent(const GdkEventKey* event) {
    GdkKeymap* keymap =
        event->window ? gdk_keymap_get_for_display(gdk_window_get_display(event->window)) : DefaultKeymap();
    guint base = 0;
    // Num Lock stays: it decides whether a keypad key is a digit or a movement key.
    if (keymap && gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                                      GdkModifierType(event->state & GDK_MOD2_MASK),
                                                      event->group, &base, nullptr, nullptr, nullptr))
        if (const unsigned vk = VirtualKeyFromKeyval(base))
            return vk;
    // Reached when the key's unmodified keyval has no code, or the keymap could not translate it;
    // the keyval of the event itself may still have one.
    return VirtualKeyFromKeyval(event->keyval);
}

// Finds a key that types the character, then names that key by what it gives on level 0. -1 when
// no key types it or the key has no virtual key code.
short VkKeyScan(char16_t character) {
    GdkKeymap* keymap = DefaultKeymap();
    if (!keymap)
        return UsLayoutScan(character);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    const guint keyval = gdk_unicode_to_keyval(character);
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count <= 0)
        return -1;
    // The first group's key on its lowest level.
    const GdkKeymapKey* best = nullptr;
    // Groups are compared before levels, so a key in the first group wins even if a later group
    // has the character on a lower level.
    for (gint i = 0; i < count; ++i)
        if (!best || std::pair(keys[i].group, keys[i].level) < std::pair(best->group, best->level))
            best = &keys[i];
    GdkKeymapKey plain = {best->keycode, best->group, 0};
    const unsigned vk = VirtualKeyFromKeyval(gdk_keymap_lookup_key(keymap, &plain));
    // best points into the array, so the level is copied out before the array is freed.
    const int level = best->level;
    g_free(keys);
    if (!vk)
        return -1;
    // Level 1 is Shift; level 2 the third-level key, which Windows reports as Ctrl+Alt.
    const int shift = level == 1 ? 1 : level == 2 ? 6 : level == 3 ? 7 : 0;
    // The high byte holds the modifiers: 1 Shift, 2 Ctrl, 4 Alt. On a German layout '@' is on
    // level 2 of the Q key, giving (6 << 8) | 0x51 = 0x651.
    return short((shift << 8) | vk);
}

// Gives the unshifted character, with letters in upper case: 0x41 gives 'A', keypad 0x65 gives
// '5', 0xBA gives ';'. Keys without a character give 0.
char16_t MapVirtualKeyToChar(unsigned vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return char16_t(vk);
    if (vk >= 0x60 && vk <= 0x69)
        return char16_t(u'0' + (vk - 0x60));
    switch (vk) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
        return char16_t(vk);
    case 0x6A:
        return u'*';
    case 0x6B:
        return u'+';
    case 0x6D:
        return u'-';
    case 0x6E:
        return u'.';
    case 0x6F:
        return u'/';
    default:
        break;
    }
    for (const LayoutKey& key : kUsLayout)
        if (key.vk == vk)
            return key.plain;
    return 0;
}

// Looks without recording, so asking does not make a later delivery count as a repeat.
bool WasKeyEventDelivered(const GdkEventKey* event) {
    return Seen(event);
}

bool DeliverKeyEvent(HWND hwnd, const GdkEventKey* event, const KeyMessageSink& sink) {
    if (SeenBefore(event))
        return false;
    const bool down = event->type == GDK_KEY_PRESS;
    const unsigned vk = VirtualKeyOfKeyEvent(event);
    const bool ctrl = event->state & GDK_CONTROL_MASK;
    // The event's state is the one before it: Alt's own press does not carry Alt yet.
    const bool alt = (event->state & GDK_MOD1_MASK) || vk == VK_MENU;
    // The press is a repeat when its hardware code is already in the set, that is, no release came
    // in between.
    const bool repeat = down && !g_keysDown.insert(event->hardware_keycode).second;
    if (!down)
        g_keysDown.erase(event->hardware_keycode);
    // Laid out as on Windows: repeat count 1, hardware code from bit 16, Alt in bit 29, key was
    // down before in bit 30, release in bit 31. For hardware code 38 a first press gives
    // 0x00260001, a repeat 0x40260001 and a release 0xC0260001.
    LPARAM lParam = 1 | (LPARAM(event->hardware_keycode & 0xFF) << 16) | (alt ? LPARAM(1) << 29 : 0);
    if (repeat)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(3u) << 30;
    // Tested only now, so the pressed keys and the seen events stay current even without a sink.
    if (!sink)
        return false;
    // Alt makes a key a system key, but Ctrl+Alt does not; F10 is one even without Alt.
    const bool system = (alt && !ctrl) || vk == VK_F10;
    if (vk) {
        const std::uint32_t message =
            system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        if (sink(MSG{hwnd, message, vk, lParam, event->time}))
            return true;
    }
    // Characters come from presses only, and none are sent while Ctrl is down.
    if (!down || ctrl)
        return false;
    guint32 ch = 0;
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        ch = 13;
        break;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        ch = 9;
        break;
    case GDK_KEY_Escape:
        ch = 27;
        break;
    case GDK_KEY_BackSpace:
        ch = 8;
        break;
    default:
        // The event's own keyval is used here, since the character depends on Shift and layout.
        // Control codes and 0x7F are dropped, so only the four keys above send one.
        ch = gdk_keyval_to_unicode(event->keyval);
        if (ch < 0x20 || ch == 0x7F)
            ch = 0;
        break;
    }
    if (!ch)
        return false;
    const std::uint32_t message = system ? WM_SYSCHAR : WM_CHAR;
    if (ch < 0x10000)
        return sink(MSG{hwnd, message, WPARAM(ch), lParam, event->time});
    // Outside the basic plane: two characters, as UTF-16 has it.
    ch -= 0x10000;
    if (sink(MSG{hwnd, message, WPARAM(0xD800 + (ch >> 10)), lParam, event->time}))
        return true;
    return sink(MSG{hwnd, message, WPARAM(0xDC00 + (ch & 0x3FF)), lParam, event->time});
}

} // namespace platform::gtk
