/*
 * Runs a popup strip whose GTK signals are passed on to member functions that move it between the
 * normal, highlighted and launched states. A pointer move inside the strip's rectangle grabs the
 * pointer and highlights it. A move or press outside lets the grab go, which, unless the strip is
 * launched, destroys it and then tells the listener. Teardown from the destructor, a lost grab or
 * the root window's end meets in DestroyAndReset, which does its work once and gives back the
 * saved screen copies.
 */
#include "ui/CaptureFrameWindow.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/IconCache.h"
#include "ui/ImageCache.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

// Made on first use and never freed, so a strip that goes late in the process's exit still finds
// its handlers.
ScreenCopyHandlers& Handlers() {
    static auto* handlers = new ScreenCopyHandlers();
    return *handlers;
}

CaptureFrameWindow* StripOf(gpointer data) {
    return static_cast<CaptureFrameWindow*>(data);
}

// TRUE ends the draw emission here, so GTK's default drawing does not run after ours.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    StripOf(data)->OnPaint(cr);
    return TRUE;
}

// Root coordinates, because m_rect is in screen coordinates and a grabbed pointer is also reported
// while it is outside the strip.
gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    StripOf(data)->OnMouseMove(int(event->x_root), int(event->y_root));
    return TRUE;
}

// The pointer came in without moving: the strip was mapped under it (the page may have asked for the
// capture before the window could take it). Taken as a move to where the pointer is.
gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    StripOf(data)->OnMouseMove(int(event->x_root), int(event->y_root));
    return FALSE;
}

// The type check matters for double clicks: GDK sends GDK_2BUTTON_PRESS in addition to the two
// plain presses, which would count as a third click.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_BUTTON_PRESS && event->button == 1)
        StripOf(data)->OnLButtonDown(int(event->x_root), int(event->y_root));
    return TRUE;
}

gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
    StripOf(data)->OnCaptureChanged();
    return FALSE;
}

// The root window went, and the strip with it.
void OnDestroy(GtkWidget*, gpointer data) {
    // Reached only when something else destroys the window; DestroyAndReset disconnects this
    // handler before its own destroy.
    StripOf(data)->ClearListener();
    StripOf(data)->DestroyAndReset();
}

} // namespace

void SetScreenCopyHandlers(ScreenCopyHandlers handlers) {
    Handlers() = std::move(handlers);
}

CaptureFrameWindow::CaptureFrameWindow(platform::HWND owner, CaptureFrameListener* listener)
    : m_listener(listener) {
    m_window = gtk_window_new(GTK_WINDOW_POPUP);
    // The strip keeps its own reference, so m_window still points to a live object when GTK
    // destroys the window along with its parent. DestroyAndReset drops the reference.
    g_object_ref_sink(m_window);
    gtk_widget_set_app_paintable(m_window, TRUE);
    // Together with focus-on-map below, this keeps the keyboard focus where it is when the strip
    // appears under the pointer.
    gtk_window_set_accept_focus(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU);
    if (GtkWidget* root = platform::gtk::GetWidget(platform::GetRootWindow(owner));
        root && GTK_IS_WINDOW(root))
        gtk_window_set_transient_for(GTK_WINDOW(m_window), GTK_WINDOW(root));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(m_window), TRUE);
    gtk_widget_add_events(m_window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(m_window, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_window, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_window, "enter-notify-event", G_CALLBACK(OnEnter), this);
    g_signal_connect(m_window, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(m_window, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnDestroy), this);
}

CaptureFrameWindow::~CaptureFrameWindow() {
    m_listener = nullptr;
    DestroyAndReset();
}

void CaptureFrameWindow::SetImages(platform::WStringView normal, platform::WStringView highlight,
                                   platform::WStringView launched, platform::WStringView icon) {
    m_images[Normal] = normal;
    m_images[Highlight] = highlight;
    m_images[Launched] = launched;
    m_icon = icon;
    if (m_window)
        gtk_widget_queue_draw(m_window);
}

// An empty rectangle or a destroyed strip is refused before any copy is saved, so a false result
// leaves nothing to give back.
bool CaptureFrameWindow::Place(const platform::Rect& rect) {
    if (!m_window || rect.IsEmpty())
        return false;
    // The viewports keep what lies under the strip, so that they need not repaint it when it goes.
    if (Handlers().save)
        Handlers().save(rect);
    // Counted per placement, whether or not a save handler is set: a strip placed three times
    // calls release three times when it goes.
    ++m_savedCopies;
    m_rect = rect;
    gtk_widget_set_size_request(m_window, rect.Width(), rect.Height());
    gtk_window_resize(GTK_WINDOW(m_window), rect.Width(), rect.Height());
    gtk_window_move(GTK_WINDOW(m_window), rect.left, rect.top);
    gtk_widget_show(m_window);
    gtk_widget_queue_draw(m_window);
    return true;
}

int CaptureFrameWindow::SetState(int state) {
    const int previous = m_state;
    if (state == m_state)
        return previous;
    // The new state must be stored before the grab is released below. ReleaseCapture ends in
    // OnCaptureChanged, which spares the strip only if it already reads Launched; otherwise
    // opening the menu would destroy the strip.
    m_state = state;
    if (m_window)
        gtk_widget_queue_draw(m_window);
    if (state == Launched && m_captured)
        ReleaseCapture();
    return previous;
}

// Right and bottom edges are outside: with left 10 and right 30, x from 10 to 29 is inside. A
// destroyed strip contains no point, although m_rect keeps its last value.
bool CaptureFrameWindow::Contains(int x, int y) const {
    return !m_destroyed && x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

void CaptureFrameWindow::TakeCapture() {
    if (m_captured || m_state == Launched || !m_window)
        return;
    // GDK cannot grab for a window that is not viewable yet. The strip then stays uncaptured, and
    // the next move or enter event tries again.
    GdkWindow* window = gtk_widget_get_window(m_window);
    if (!window || !gdk_window_is_viewable(window))
        return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                      nullptr) == GDK_GRAB_SUCCESS)
        m_captured = true;
}

// m_captured is left set here, because OnCaptureChanged returns early without it. Outside the
// launched state this call destroys the strip and may release the last reference to it, so callers
// that go on using the object must hold one.
void CaptureFrameWindow::ReleaseCapture() {
    if (!m_captured)
        return;
    if (GdkWindow* window = m_window ? gtk_widget_get_window(m_window) : nullptr)
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(window)));
    // As on other window systems, letting the capture go is a capture change of this window.
    OnCaptureChanged();
}

void CaptureFrameWindow::OnCaptureChanged() {
    if (!m_captured)
        return;
    // Cleared before DestroyAndReset, which would otherwise ungrab the seat although this strip no
    // longer holds it.
    m_captured = false;
    if (m_state == Launched)
        return;
    // The listener may drop its pointer to the strip while being told; this reference keeps the
    // object alive until the function returns.
    std::shared_ptr<CaptureFrameWindow> keep = weak_from_this().lock();
    DestroyAndReset();
    // Taking the listener out first means it hears of the dismissal at most once, and only after
    // the window and the copies are gone.
    if (CaptureFrameListener* listener = std::exchange(m_listener, nullptr))
        listener->OnDismissed();
}

void CaptureFrameWindow::DestroyAndReset() {
    if (m_destroyed)
        return;
    // Set before any cleanup, so a nested call during the teardown returns at once.
    m_destroyed = true;
    if (m_captured) {
        m_captured = false;
        if (GdkWindow* window = m_window ? gtk_widget_get_window(m_window) : nullptr)
            gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(window)));
    }
    if (GtkWidget* window = std::exchange(m_window, nullptr)) {
        // Without this, gtk_widget_destroy would emit "destroy" back into OnDestroy for this
        // object.
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
        g_object_unref(window);
    }
    // Each placement kept a copy: each is given back.
    for (; m_savedCopies > 0; --m_savedCopies)
        if (Handlers().release)
            Handlers().release();
}

void CaptureFrameWindow::OnMouseMove(int x, int y) {
    if (m_state == Launched)
        return;
    if (Contains(x, y)) {
        std::shared_ptr<CaptureFrameWindow> keep = weak_from_this().lock();
        TakeCapture();
        // SetState returns the old state, so OnEntered is sent on the change to Highlight and not
        // again for each further move within the strip.
        if (SetState(Highlight) != Highlight && m_listener)
            m_listener->OnEntered();
    } else {
        // Does nothing unless the grab is held, so a stray move outside does not destroy a strip
        // that never captured.
        ReleaseCapture();
    }
}

void CaptureFrameWindow::OnLButtonDown(int x, int y) {
    std::shared_ptr<CaptureFrameWindow> keep = weak_from_this().lock();
    if (Contains(x, y)) {
        if (m_listener)
            m_listener->OnClicked();
        // The click handler may have destroyed the strip, launched it or closed its menu, so
        // everything is checked again. A strip that is still there and not launched needs the grab
        // to notice the pointer leaving.
        if (!m_destroyed && m_state != Launched && !m_captured)
            TakeCapture();
    } else {
        ReleaseCapture();
    }
}

void CaptureFrameWindow::OnPaint(cairo_t* cr) {
    const int width = m_rect.Width(), height = m_rect.Height();
    // Any other state value falls back to Normal, which keeps the index into m_images within 0 to
    // 2.
    const int state = m_state == Launched ? Launched : m_state == Highlight ? Highlight : Normal;
    if (m_images[Normal].empty() || m_images[Highlight].empty() ||
        !ImageCache::Get().GetImage(m_images[state])) {
        // No strip images (or none to be had): a plain rectangle, black under the pointer.
        const double fill = m_state == Highlight ? 0.0 : 1.0;
        cairo_set_source_rgb(cr, fill, fill, fill);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // A one-pixel line is centred on its path, so the half-pixel offset makes it fill whole
        // pixels: at width 20 the sides run at 0.5 and 19.5, covering columns 0 and 19.
        cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
        cairo_stroke(cr);
        return;
    }
    // The state's image, then the icon centred over it.
    const platform::Rect client{0, 0, width, height};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // The clip is widened to whole pixels so that no partly covered edge is missed: 10.2 to 20.3
    // becomes 10 to 21.
    const platform::Rect update{int(x1), int(y1), int(x2 + 0.999), int(y2 + 0.999)};
    DrawCachedImage(cr, m_images[state], client, update);
    if (!m_icon.empty())
        DrawIconAligned(cr, m_icon, update, client, 1, 1);
}
