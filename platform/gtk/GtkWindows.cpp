#include "platform/gtk/GtkWindows.h"

#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkKeyboard.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace platform::gtk {

namespace {

KeyHook g_keyHook;
KeyHoldPredicate g_keyHoldPredicate;
int g_gtkState = 0; // 0 not tried, 1 ready, -1 no display

// Keys being delivered (nested deliveries counted each), the keys held meanwhile in their order, the
// depth they must wait below, and the held key being delivered again.
int g_keyDepth = 0;
std::vector<GdkEvent*> g_heldKeys;
int g_heldBelowDepth = 0;
gint64 g_heldSince = 0;
GdkEvent* g_replayingKey = nullptr;
guint g_replaySource = 0;

GtkWidget* PeerWidget(HWND hwnd);

// Common part of both peers: the widget, and which window it stands for (looked up by handle, so a
// signal after the window went away does nothing).
class GtkPeer : public NativeWindowPeer {
public:
    GtkPeer(HWND hwnd, GtkWidget* widget, GtkWidget* layout)
        : m_hwnd(hwnd), m_widget(widget), m_layout(layout) {
        g_object_ref_sink(m_widget);
    }
    ~GtkPeer() override {
        if (m_widget) {
            g_signal_handlers_disconnect_matched(m_widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            gtk_widget_destroy(m_widget);
            g_object_unref(m_widget);
        }
    }
    void Destroy() override {}
    GtkWidget* Widget() const { return m_widget; }
    GtkWidget* Layout() const { return m_layout; }
    HWND Hwnd() const { return m_hwnd; }

protected:
    HWND m_hwnd;
    GtkWidget* m_widget;
    GtkWidget* m_layout; // children go here; may be null
};

class TopLevelPeer : public GtkPeer {
public:
    using GtkPeer::GtkPeer;
    void SetBounds(const Rect& rect) override {
        GtkWindow* window = GTK_WINDOW(m_widget);
        gtk_window_move(window, rect.left, rect.top);
        gtk_window_resize(window, rect.Width() > 0 ? rect.Width() : 1, rect.Height() > 0 ? rect.Height() : 1);
    }
    void Show(int command) override {
        GtkWindow* window = GTK_WINDOW(m_widget);
        switch (command) {
        case SW_HIDE:
            gtk_widget_hide(m_widget);
            return;
        case SW_SHOWMAXIMIZED:
            gtk_window_maximize(window);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            gtk_window_iconify(window);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            gtk_window_deiconify(window);
            // SW_RESTORE of a minimised window only brings it back (maximised when it was).
            if (command == SW_SHOWNORMAL || !IsIconic(m_hwnd)) {
                gtk_window_unfullscreen(window);
                gtk_window_unmaximize(window);
            }
            break;
        default:
            break;
        }
        if (command != SW_MINIMIZE)
            gtk_widget_show(m_widget);
    }
    void SetTitle(WStringView title) override {
        gtk_window_set_title(GTK_WINDOW(m_widget), ToUtf8(title).c_str());
    }
    void SetFramed(bool framed) override { gtk_window_set_decorated(GTK_WINDOW(m_widget), framed); }
};

class ChildPeer : public GtkPeer {
public:
    ChildPeer(HWND hwnd, GtkWidget* widget, GtkWidget* layout, GtkWidget* parentLayout)
        : GtkPeer(hwnd, widget, layout), m_parentLayout(parentLayout) {
        gtk_layout_put(GTK_LAYOUT(m_parentLayout), m_widget, 0, 0);
    }
    void SetBounds(const Rect& rect) override {
        gtk_layout_move(GTK_LAYOUT(m_parentLayout), m_widget, rect.left, rect.top);
        gtk_widget_set_size_request(m_widget, rect.Width(), rect.Height());
    }
    void Show(int command) override {
        if (command == SW_HIDE)
            gtk_widget_hide(m_widget);
        else
            gtk_widget_show(m_widget);
    }
    void SetTitle(WStringView) override {}

private:
    GtkWidget* m_parentLayout;
};

GtkPeer* PeerOf(HWND hwnd) {
    Window* window = GetWindowObject(hwnd);
    return window ? dynamic_cast<GtkPeer*>(window->GetNativePeer()) : nullptr;
}

GtkWidget* PeerWidget(HWND hwnd) {
    GtkPeer* peer = PeerOf(hwnd);
    return peer ? peer->Widget() : nullptr;
}

HWND HwndOf(gpointer data) {
    return reinterpret_cast<HWND>(data);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    SendMessage(HwndOf(data), WM_CLOSE, 0, 0);
    return TRUE; // the window decides; WM_CLOSE's default destroys it
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    if (Window* window = GetWindowObject(HwndOf(data)))
        window->NoteNativeBounds(Rect{event->x, event->y, event->x + event->width, event->y + event->height});
    return FALSE;
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    Window* window = GetWindowObject(HwndOf(data));
    if (!window)
        return FALSE;
    const GdkWindowState state = event->new_window_state;
    const bool minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    const bool maximized = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    window->NoteNativeState(gtk_widget_get_visible(widget) && !(state & GDK_WINDOW_STATE_WITHDRAWN),
                            minimized, maximized);
    return FALSE;
}

gboolean ReplayHeldKeys(gpointer);

void HoldKey(const GdkEventKey* event) {
    g_heldKeys.push_back(gdk_event_copy(reinterpret_cast<const GdkEvent*>(event)));
    if (g_replaySource)
        return;
    // It may run inside a loop that a key it gave back started (a window waiting for the user), so that
    // keys held there are let go too.
    GSource* source = g_timeout_source_new(1);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, ReplayHeldKeys, nullptr, nullptr);
    g_replaySource = g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Held keys go through GTK again as if just typed (the hook first, then the focused widget), once the
// wait that held them and the key being delivered then are over; a wait that outlasts a quick answer (a
// window that waits for the user inside it) lets them go in any case, still in their order.
gboolean ReplayHeldKeys(gpointer) {
    constexpr gint64 kLongestHoldUs = 300000;
    while (!g_heldKeys.empty()) {
        const bool waiting = g_keyDepth >= g_heldBelowDepth || (g_keyHoldPredicate && g_keyHoldPredicate());
        if (waiting && g_get_monotonic_time() - g_heldSince < kLongestHoldUs)
            return G_SOURCE_CONTINUE;
        GdkEvent* event = g_heldKeys.front();
        g_heldKeys.erase(g_heldKeys.begin());
        g_replayingKey = event;
        gtk_main_do_event(event);
        if (g_replayingKey == event)
            g_replayingKey = nullptr;
        gdk_event_free(event);
    }
    g_replaySource = 0;
    return G_SOURCE_REMOVE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const bool replayed = reinterpret_cast<GdkEvent*>(event) == g_replayingKey;
    if (replayed)
        g_replayingKey = nullptr;
    // Behind keys already held, or brought in by a wait inside another key's delivery: held.
    if (!replayed && !WasKeyEventDelivered(event) &&
        (!g_heldKeys.empty() || (g_keyDepth > 0 && g_keyHoldPredicate && g_keyHoldPredicate()))) {
        if (g_heldKeys.empty()) {
            g_heldBelowDepth = g_keyDepth;
            g_heldSince = g_get_monotonic_time();
        }
        HoldKey(event);
        return TRUE;
    }
    NoteInputState(event->state, event->keyval, event->type == GDK_KEY_PRESS);
    ++g_keyDepth;
    const gboolean consumed = DeliverKeyEvent(HwndOf(data), event, g_keyHook);
    --g_keyDepth;
    return consumed;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP)
        delta = WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_DOWN)
        delta = -WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        delta = int(-event->delta_y * WHEEL_DELTA);
    if (delta == 0)
        return FALSE;
    SendMessage(HwndOf(data), WM_MOUSEWHEEL, WPARAM(std::uint32_t(std::uint16_t(std::int16_t(delta))) << 16),
                MakeLParam(int(event->x_root), int(event->y_root)));
    return FALSE;
}

void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer user) {
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    DroppedFiles files;
    if (bytes && length > 0)
        files.paths =
            PathsFromUriList(std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(length)));
    gtk_drag_finish(context, !files.paths.empty(), FALSE, time);
    if (!files.paths.empty())
        SendMessage(HwndOf(user), WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
}

void OnMonitorsChanged(GdkScreen*, gpointer data) {
    SendMessage(HwndOf(data), WM_DISPLAYCHANGE, 0, 0);
}

} // namespace

bool InitGtk() {
    if (g_gtkState == 0)
        g_gtkState = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    return g_gtkState == 1;
}

bool IsGtkReady() {
    return g_gtkState == 1;
}

bool AttachTopLevel(Window& window) {
    if (!IsGtkReady() || !window.GetHwnd() || window.GetNativePeer())
        return false;
    HWND hwnd = window.GetHwnd();
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_gravity(GTK_WINDOW(top), GDK_GRAVITY_STATIC);
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(top), layout);
    gtk_widget_show(layout);
    gtk_widget_add_events(top, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_STRUCTURE_MASK);
    const Rect& rect = window.GetRect();
    if (rect.Width() > 0 && rect.Height() > 0) {
        gtk_window_set_default_size(GTK_WINDOW(top), rect.Width(), rect.Height());
        gtk_window_move(GTK_WINDOW(top), rect.left, rect.top);
    }
    auto peer = std::make_unique<TopLevelPeer>(hwnd, top, layout);
    gpointer data = hwnd;
    g_signal_connect(top, "delete-event", G_CALLBACK(OnDelete), data);
    g_signal_connect(top, "configure-event", G_CALLBACK(OnConfigure), data);
    g_signal_connect(top, "window-state-event", G_CALLBACK(OnWindowState), data);
    g_signal_connect(top, "key-press-event", G_CALLBACK(OnKey), data);
    g_signal_connect(top, "key-release-event", G_CALLBACK(OnKey), data);
    g_signal_connect(top, "scroll-event", G_CALLBACK(OnScroll), data);
    gtk_drag_dest_set(top, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(top);
    g_signal_connect(top, "drag-data-received", G_CALLBACK(OnDragDataReceived), data);
    GdkScreen* screen = gtk_widget_get_screen(top);
    gulong monitors = g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnMonitorsChanged), data);
    g_signal_connect_swapped(top, "destroy", G_CALLBACK(+[](gpointer id, GtkWidget* w) {
                                 g_signal_handler_disconnect(gtk_widget_get_screen(w), gulong(gsize(id)));
                             }),
                             gpointer(gsize(monitors)));
    if (!window.GetTitle().empty())
        peer->SetTitle(window.GetTitle());
    window.SetNativePeer(std::move(peer));
    return true;
}

bool AttachChild(Window& window, GtkWidget* widget) {
    if (!IsGtkReady() || !window.GetHwnd() || window.GetNativePeer())
        return false;
    GtkPeer* parent = PeerOf(window.GetParent());
    if (!parent || !parent->Layout())
        return false;
    GtkWidget* layout = nullptr;
    if (!widget)
        widget = layout = gtk_layout_new(nullptr, nullptr);
    auto peer = std::make_unique<ChildPeer>(window.GetHwnd(), widget, layout, parent->Layout());
    const Rect& rect = window.GetRect();
    peer->SetBounds(rect);
    if (window.IsVisible())
        gtk_widget_show(widget);
    window.SetNativePeer(std::move(peer));
    return true;
}

GtkWidget* GetWidget(HWND hwnd) {
    return PeerWidget(hwnd);
}

GtkWidget* GetLayoutWidget(HWND hwnd) {
    GtkPeer* peer = PeerOf(hwnd);
    return peer ? peer->Layout() : nullptr;
}

unsigned long GetX11WindowId(HWND hwnd) {
    GtkPeer* peer = PeerOf(hwnd);
    if (!peer || !peer->Layout() || GTK_IS_WINDOW(peer->Widget()))
        return 0;
    // Realising a child realises its ancestors: done before its top-level window is realised, that would
    // give the top level's layout windows that its later children (the side pane's page) lie under unshown.
    // Until then there is no X11 window to give.
    if (!gtk_widget_get_realized(gtk_widget_get_toplevel(peer->Layout())))
        return 0;
    gtk_widget_realize(peer->Layout());
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(peer->Layout()));
    if (!bin || !GDK_IS_X11_WINDOW(bin) || !gdk_window_ensure_native(bin))
        return 0;
    return gdk_x11_window_get_xid(bin);
}

void SetKeyHoldPredicate(KeyHoldPredicate predicate) {
    g_keyHoldPredicate = std::move(predicate);
}

void SetKeyHook(KeyHook hook) {
    g_keyHook = std::move(hook);
}

std::vector<WString> PathsFromUriList(std::string_view uriList) {
    std::vector<WString> paths;
    std::string text(uriList);
    gchar** uris = g_uri_list_extract_uris(text.c_str());
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
        if (file && *file)
            paths.push_back(FromUtf8(file));
        g_free(file);
    }
    g_strfreev(uris);
    return paths;
}

void SetWindowCursor(HWND hwnd, const char* cursorName) {
    GtkWidget* widget = PeerWidget(GetRootWindow(hwnd));
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow)
        return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), cursorName);
    gdk_window_set_cursor(gdkWindow, cursor);
    if (cursor)
        g_object_unref(cursor);
}

void SetWindowIconFromFile(HWND hwnd, const std::string& pngPath) {
    GtkWidget* widget = PeerWidget(hwnd);
    if (widget && GTK_IS_WINDOW(widget))
        gtk_window_set_icon_from_file(GTK_WINDOW(widget), pngPath.c_str(), nullptr);
}

bool GetMonitorRects(HWND hwnd, Rect& monitor, Rect& workArea) {
    if (!IsGtkReady())
        return false;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* found = nullptr;
    GtkWidget* widget = hwnd ? PeerWidget(GetRootWindow(hwnd)) : nullptr;
    if (widget && gtk_widget_get_window(widget))
        found = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(widget));
    if (!found)
        found = gdk_display_get_primary_monitor(display);
    if (!found && gdk_display_get_n_monitors(display) > 0)
        found = gdk_display_get_monitor(display, 0);
    if (!found)
        return false;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(found, &geometry);
    gdk_monitor_get_workarea(found, &work);
    monitor = Rect{geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
    workArea = Rect{work.x, work.y, work.x + work.width, work.y + work.height};
    return true;
}

Rect GetVirtualScreenRect() {
    Rect all;
    if (!IsGtkReady())
        return all;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        Rect r{g.x, g.y, g.x + g.width, g.y + g.height};
        if (i == 0)
            all = r;
        else
            all = Rect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                       std::max(all.bottom, r.bottom)};
    }
    return all;
}

int GetScreenDpi() {
    if (!IsGtkReady())
        return 96;
    const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    return resolution > 0 ? int(resolution + 0.5) : 96;
}

void SetFullscreen(HWND hwnd, bool fullscreen) {
    GtkWidget* widget = PeerWidget(hwnd);
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    if (fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(widget));
    else
        gtk_window_unfullscreen(GTK_WINDOW(widget));
}

void FlushDisplay() {
    if (!IsGtkReady())
        return;
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace platform::gtk
