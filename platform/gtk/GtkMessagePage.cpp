#include "platform/gtk/GtkMessagePage.h"

#include "platform/gtk/GtkWindows.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <string>

namespace platform::gtk {

bool DrawMessagePage(HWND hwnd, WStringView text, int margin) {
    GtkWidget* layout = GetLayoutWidget(hwnd);
    const unsigned long xid = GetX11WindowId(hwnd);
    if (!layout || !xid)
        return false;
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(layout));
    if (!bin || !gdk_window_is_viewable(bin))
        return false;
    const int width = gdk_window_get_width(bin), height = gdk_window_get_height(bin);
    if (width <= 0 || height <= 0)
        return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(bin));
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_window_get_visual(bin));
    cairo_surface_t* surface = cairo_xlib_surface_create(display, xid, visual, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const int textWidth = width - 2 * margin, textHeight = height - 2 * margin;
    if (textWidth > 0 && textHeight > 0) {
        cairo_rectangle(cr, margin, margin, textWidth, textHeight);
        cairo_clip(cr);
        const std::string utf8 = ToUtf8(text);
        PangoLayout* page = gtk_widget_create_pango_layout(layout, utf8.c_str());
        pango_cairo_update_layout(cr, page);
        pango_layout_set_width(page, textWidth * PANGO_SCALE);
        pango_layout_set_wrap(page, PANGO_WRAP_WORD);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, margin, margin);
        pango_cairo_show_layout(cr, page);
        g_object_unref(page);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(display);
    return true;
}

} // namespace platform::gtk
