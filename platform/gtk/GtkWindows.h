// Windows on GTK 3: the native peers that put platform::Window objects on screen, and what the window
// system tells about the screen.
//
// A top-level window becomes a GtkWindow whose client area is a GtkLayout; a child window becomes a widget
// placed in its parent's layout at the rectangle SetWindowPos gives it: a web view, or a GtkLayout of its
// own that can hold further children and has its own X window, into which a GL layer may draw
// (GetX11WindowId). GTK's signals come back as window messages: configure and window-state events as
// WM_MOVE, WM_SIZE, WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED; the close button as WM_CLOSE; a changed
// monitor set as WM_DISPLAYCHANGE; wheel turns as WM_MOUSEWHEEL; dropped files (text/uri-list) as
// WM_DROPFILES. Keys reach the key hook before the focused widget sees them.
//
// GTK runs on the default GMainContext, which the thread's message loop already iterates.
#pragma once

#include "platform/Message.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/gtk/GtkKeyboard.h"

#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace platform::gtk {

// Opens the display once (later calls answer the first result); false without one.
bool InitGtk();
bool IsGtkReady();

// Gives a created window its GTK peer. False when GTK is not ready, the window already has a peer or (for
// a child) the parent has no layout to hold it. A child's widget is the given one, or a new GtkLayout.
bool AttachTopLevel(Window& window);
bool AttachChild(Window& window, GtkWidget* widget = nullptr);

// The peer's widget: the GtkWindow of a top-level window, a child's own widget; null without a peer.
GtkWidget* GetWidget(HWND hwnd);
// Where the window's children go: the GtkLayout of a top-level window or of a child made without a
// widget; null otherwise.
GtkWidget* GetLayoutWidget(HWND hwnd);
// The X11 window a child made without a widget draws into (made native and realised on the first call);
// 0 when there is none.
unsigned long GetX11WindowId(HWND hwnd);

// Keys: WM_KEYDOWN / WM_KEYUP / WM_SYSKEYDOWN / WM_SYSKEYUP with a virtual-key code, then WM_CHAR for a
// typed character (GtkKeyboard.h). The hook answers true when it consumed the key; the widget then never
// sees it.
using KeyHook = std::function<bool(const MSG& msg)>;
void SetKeyHook(KeyHook hook);
// Keys reach the hook one at a time and in the order they were typed. Delivering a key may run a nested
// loop (the program asking a page something); a key that loop would bring in is held while the predicate
// says such a wait runs, and is delivered, in order, once the key before it is done.
using KeyHoldPredicate = std::function<bool()>;
void SetKeyHoldPredicate(KeyHoldPredicate predicate);

// The files of a WM_DROPFILES (its wParam points to one for the duration of the message).
struct DroppedFiles {
    std::vector<WString> paths;
};
// Turns a text/uri-list into paths: local file URIs only, percent-decoded; others are skipped.
std::vector<WString> PathsFromUriList(std::string_view uriList);

// The pointer shape over a top-level window and its children: "default", "progress", ...
void SetWindowCursor(HWND hwnd, const char* cursorName);
// The window's icon from a PNG file.
void SetWindowIconFromFile(HWND hwnd, const std::string& pngPath);

// The screen: the monitor (and its work area) a window is on, or the primary one for a null window; the
// rectangle of all monitors together; the display's pixels per logical inch (96 when unknown).
bool GetMonitorRects(HWND hwnd, Rect& monitor, Rect& workArea);
Rect GetVirtualScreenRect();
int GetScreenDpi();
// Full screen of a top-level window on or off (covers its monitor, no frame).
void SetFullscreen(HWND hwnd, bool fullscreen);
// Runs the loop until every request sent to the display was answered and the resulting events handled.
void FlushDisplay();

} // namespace platform::gtk
