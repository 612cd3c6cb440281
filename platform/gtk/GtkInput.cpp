/*
 * Turns GTK signals of a child window's layout into window messages and answers questions about
 * pointer, buttons and capture. EnableMouseMessages connects the handlers with the window handle
 * as their data; each handler first checks or derives what the event means for that window, then
 * posts mouse input or sends paint and capture changes directly. Two shared variables link the
 * parts: g_state, written by NoteInputState and read by GetKeyState, and g_capture, which
 * SetCapture, ReleaseCapture and the grab-broken handler keep. The remaining functions convert
 * between client and screen coordinates by walking the parent chain.
 */
#include "platform/gtk/GtkInput.h"

#include "platform/Thread.h"
#include "platform/gtk/GtkWindows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace platform::gtk {

namespace {

HWND g_capture = nullptr;
unsigned g_state = 0; // GDK modifier and button bits of the last input event
std::uint64_t g_posted = 0;

// Only messages the queue accepted are counted, so code that paces itself by the count does not
// wait for lost ones.
void PostMouse(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (PostMessage(hwnd, message, wParam, lParam))
        ++g_posted;
}

HWND HwndOf(gpointer data) {
    return reinterpret_cast<HWND>(data);
}

// GDK numbers the middle button 2 and the right button 3, hence the pairing of the masks.
WPARAM FlagsOf(unsigned state) {
    WPARAM flags = 0;
    if (state & GDK_BUTTON1_MASK)
        flags |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK)
        flags |= MK_RBUTTON;
    if (state & GDK_BUTTON2_MASK)
        flags |= MK_MBUTTON;
    if (state & GDK_SHIFT_MASK)
        flags |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK)
        flags |= MK_CONTROL;
    return flags;
}

unsigned ButtonMask(unsigned button) {
    switch (button) {
    case 1:
        return GDK_BUTTON1_MASK;
    case 2:
        return GDK_BUTTON2_MASK;
    case 3:
        return GDK_BUTTON3_MASK;
    default:
        return 0;
    }
}

// The window events of the peer arrive on: the bin window of its GtkLayout.
GdkWindow* EventWindow(HWND hwnd) {
    GtkWidget* layout = GetLayoutWidget(hwnd);
    if (!layout || !GTK_IS_LAYOUT(layout) || !gtk_widget_get_realized(layout))
        return nullptr;
    return gtk_layout_get_bin_window(GTK_LAYOUT(layout));
}

// A child's widget (a page inside a viewport) passes its unhandled events on to its parent's widget;
// they are the child's, as on Windows, and never the parent's messages.
bool FromChildWindow(GdkWindow* window, gpointer data) {
    return window != EventWindow(HwndOf(data));
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (FromChildWindow(event->window, data))
        return FALSE;
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE; // the extra double- and triple-click events
    const bool down = event->type == GDK_BUTTON_PRESS;
    // The event's state is the one before it: the button itself is added on a press, taken on a release.
    unsigned state = event->state;
    if (down)
        state |= ButtonMask(event->button);
    else
        state &= ~ButtonMask(event->button);
    // Noted before the message is posted, and for buttons that produce no message too, so
    // GetKeyState keeps up with every button event that gets this far.
    NoteInputState(state);
    std::uint32_t message = 0;
    switch (event->button) {
    case 1:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case 2:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case 3:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    default:
        return FALSE;
    }
    PostMouse(HwndOf(data), message, FlagsOf(state), MakeLParam(int(event->x), int(event->y)));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    if (FromChildWindow(event->window, data))
        return FALSE;
    NoteInputState(event->state);
    PostMouse(HwndOf(data), WM_MOUSEMOVE, FlagsOf(event->state), MakeLParam(int(event->x), int(event->y)));
    return TRUE;
}

// The window with the capture gets no leave message, because pointer events outside its area still
// go to it.
gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    // Only the pointer really leaving: not into a child window, not a grab starting or ending.
    if (event->mode == GDK_CROSSING_NORMAL && event->detail != GDK_NOTIFY_INFERIOR &&
        g_capture != HwndOf(data))
        PostMouse(HwndOf(data), WM_MOUSELEAVE, 0, 0);
    return FALSE;
}

// An implicit grab, which X makes for a held button, is not the capture, and a new grab on the
// window's own event window is no loss. In the remaining case g_capture is cleared before the
// message is sent, so a handler that calls GetCapture already sees none.
gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken* event, gpointer data) {
    HWND hwnd = HwndOf(data);
    if (!event->implicit && g_capture == hwnd && event->grab_window != EventWindow(hwnd)) {
        g_capture = nullptr;
        SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);
    }
    return FALSE;
}

// Called for its effect: asking for the id makes the X11 window, which has to wait until the
// layout is realised.
void OnRealize(GtkWidget*, gpointer data) {
    GetX11WindowId(HwndOf(data));
}

// The paint message is sent, not posted, so painting happens within the draw signal. TRUE stops
// GTK's own draw handler from running after it.
gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data) {
    SendMessage(HwndOf(data), WM_PAINT, 0, 0);
    return TRUE;
}

} // namespace

// Only a window whose own widget is the layout qualifies; a window holding some other widget is
// refused.
bool EnableMouseMessages(HWND hwnd) {
    GtkWidget* layout = GetLayoutWidget(hwnd);
    if (!layout || GetWidget(hwnd) != layout)
        return false;
    gtk_widget_add_events(layout, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_EXPOSURE_MASK);
    // The GL layer presents straight into the window, so GTK must neither paint a background nor
    // copy a back buffer over it.
    gtk_widget_set_app_paintable(layout, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(layout, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gpointer data = hwnd;
    g_signal_connect(layout, "button-press-event", G_CALLBACK(OnButton), data);
    g_signal_connect(layout, "button-release-event", G_CALLBACK(OnButton), data);
    g_signal_connect(layout, "motion-notify-event", G_CALLBACK(OnMotion), data);
    g_signal_connect(layout, "leave-notify-event", G_CALLBACK(OnLeave), data);
    g_signal_connect(layout, "grab-broken-event", G_CALLBACK(OnGrabBroken), data);
    g_signal_connect(layout, "draw", G_CALLBACK(OnDraw), data);
    // Its own X11 window, for the GL layer to present into: made now when the top level is realised, else
    // when the layout is.
    if (gtk_widget_get_realized(gtk_widget_get_toplevel(layout)))
        return GetX11WindowId(hwnd) != 0;
    g_signal_connect(layout, "realize", G_CALLBACK(OnRealize), data);
    return true;
}

std::uint64_t GetPostedMouseMessageCount() {
    return g_posted;
}

void InvalidateWindow(HWND hwnd) {
    if (GtkWidget* widget = GetWidget(hwnd))
        gtk_widget_queue_draw(widget);
}

void SetCapture(HWND hwnd) {
    if (g_capture == hwnd)
        return;
    // The new holder is recorded before the old one is told, so GetCapture called from that
    // handler already names the new window.
    const HWND previous = g_capture;
    g_capture = hwnd;
    if (previous)
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    GdkWindow* window = EventWindow(hwnd);
    if (!window || !gdk_window_is_viewable(window))
        return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    // With owner_events FALSE, pointer events are reported relative to this window even while the
    // pointer is over another window of the program.
    gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
}

// Sends no WM_CAPTURECHANGED. The variable is cleared before the ungrab, so OnGrabBroken cannot
// take the release for a lost capture.
void ReleaseCapture() {
    if (!g_capture)
        return;
    g_capture = nullptr;
    if (GdkDisplay* display = IsGtkReady() ? gdk_display_get_default() : nullptr)
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
}

// A window destroyed while it held the capture is forgotten here, when someone next asks.
HWND GetCapture() {
    if (g_capture && !IsWindow(g_capture))
        g_capture = nullptr;
    return g_capture;
}

bool GetCursorPos(int& x, int& y) {
    GdkDisplay* display = IsGtkReady() ? gdk_display_get_default() : nullptr;
    if (!display)
        return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer)
        return false;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return true;
}

// A press of the left Shift key arrives with the Shift bit still clear, so the bit is added; its
// release arrives with the bit set, so it is removed. With any other keyval, including the default
// 0 of mouse events, the state is stored as it came.
void NoteInputState(unsigned gdkState, unsigned keyval, bool keyDown) {
    unsigned key = 0;
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        key = GDK_SHIFT_MASK;
        break;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        key = GDK_CONTROL_MASK;
        break;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        key = GDK_MOD1_MASK;
        break;
    default:
        break;
    }
    g_state = key ? (keyDown ? gdkState | key : gdkState & ~key) : gdkState;
}

short GetKeyState(unsigned virtualKey) {
    unsigned mask = 0;
    switch (virtualKey) {
    case VK_SHIFT:
        mask = GDK_SHIFT_MASK;
        break;
    case VK_CONTROL:
        mask = GDK_CONTROL_MASK;
        break;
    case VK_MENU:
        mask = GDK_MOD1_MASK;
        break;
    case VK_LBUTTON:
        mask = GDK_BUTTON1_MASK;
        break;
    case VK_MBUTTON:
        mask = GDK_BUTTON2_MASK;
        break;
    case VK_RBUTTON:
        mask = GDK_BUTTON3_MASK;
        break;
    default:
        return 0;
    }
    // As a short, -128 has the sign bit set, which makes it negative, while the lowest bit
    // (toggled, on Windows) stays 0.
    return (g_state & mask) ? short(-128) : short(0);
}

// x and y are both input and result, and each window up the chain adds its offset. Point (1,2) in
// a child at (10,20) of a top-level window whose client origin is (100,200) becomes (111,222).
bool ClientToScreen(HWND hwnd, int& x, int& y) {
    if (!IsWindow(hwnd))
        return false;
    for (HWND at = hwnd; at; at = GetParent(at)) {
        Rect rect;
        GetWindowRect(at, rect);
        if (GetParent(at)) {
            x += rect.left, y += rect.top;
            continue;
        }
        // The top-level window: where its client area (the layout) is on the screen, else its own fields.
        GtkWidget* layout = GetLayoutWidget(at);
        GdkWindow* window = layout ? gtk_widget_get_window(layout) : nullptr;
        int ox = rect.left, oy = rect.top;
        if (window)
            gdk_window_get_origin(window, &ox, &oy);
        x += ox, y += oy;
    }
    return true;
}

HWND WindowFromPoint(int x, int y) {
    HWND found = nullptr;
    int foundDepth = -1;
    // Depth is the number of windows from this one up to the top, and one hidden ancestor rules a
    // window out. The origin comes from converting (0,0). Right and bottom edges are exclusive: a
    // client 100 wide at 50 holds x from 50 to 149.
    for (HWND hwnd : GetThreadWindows(GetCurrentThreadId())) {
        if (!GetWidget(hwnd))
            continue;
        int depth = 0;
        bool visible = true;
        for (HWND at = hwnd; at; at = GetParent(at), ++depth)
            visible = visible && IsWindowVisible(at);
        Rect client;
        int left = 0, top = 0;
        if (!visible || !GetClientRect(hwnd, client) || !ClientToScreen(hwnd, left, top))
            continue;
        if (x >= left && y >= top && x < left + client.Width() && y < top + client.Height() &&
            depth >= foundDepth) {
            found = hwnd;
            foundDepth = depth;
        }
    }
    return found;
}

// Also null when GDK runs on a display that is not X11, such as Wayland.
void* GetX11Display() {
    if (!IsGtkReady())
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

} // namespace platform::gtk
