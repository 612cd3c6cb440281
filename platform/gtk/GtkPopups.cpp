#include "platform/gtk/GtkPopups.h"

#include "platform/Thread.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

namespace platform::gtk {

namespace {
GtkWindow* TopLevelOf(HWND hwnd) {
    GtkWidget* widget = hwnd ? GetWidget(hwnd) : nullptr;
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}
} // namespace

void SetWindowOwner(HWND hwnd, HWND owner) {
    if (GtkWindow* window = TopLevelOf(hwnd))
        gtk_window_set_transient_for(window, TopLevelOf(owner ? GetRootWindow(owner) : nullptr));
}

void SetWindowModal(HWND hwnd, bool modal) {
    if (GtkWindow* window = TopLevelOf(hwnd))
        gtk_window_set_modal(window, modal);
}

void SetDialogKind(HWND hwnd, bool resizable) {
    GtkWindow* window = TopLevelOf(hwnd);
    if (!window)
        return;
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    // A window the user cannot resize still follows the sizes the program gives it.
    if (!resizable) {
        GdkGeometry hints{};
        hints.min_width = hints.min_height = 1;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, TRUE);
}

void ActivateWindow(HWND hwnd) {
    if (GtkWindow* window = TopLevelOf(hwnd))
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

HWND GetActiveWindow() {
    for (HWND hwnd : GetThreadWindows(GetCurrentThreadId())) {
        GtkWindow* window = TopLevelOf(hwnd);
        if (window && gtk_window_is_active(window))
            return hwnd;
    }
    return nullptr;
}

} // namespace platform::gtk
