/*
 * Turns an area name into a window, copies that window's picture into a bitmap, optionally with
 * the pointer drawn in, and puts bitmaps on the clipboard as a packed DIB. CaptureScreenshot ties
 * the steps together: it finds the window, lets pending paints finish, works out the screen
 * rectangle, then renders a viewport afresh or reads other windows from the root window. The same
 * screen reading is also registered as a service, beside one that writes pixels straight into a
 * window, so InstallScreenCopyServices has to run before those services are used.
 */
#include "ui/ScreenCapture.h"
#include "ui/CaptureFrameWindow.h"

#include "core/Globals.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportScreenCopies.h"
#include "platform/Clipboard.h"
#include "platform/PackedDib.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/DeviceBitmaps.h"
#include "ui/ImageCodecs.h"
#include "ui/MainWindow.h"

#include <X11/extensions/Xfixes.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace {

// Folds only A to Z, by adding 32 ('T' 84 becomes 't' 116); other letters must match exactly.
bool EqualsNoCase(platform::WStringView a, platform::WStringView b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The first panel stands for the main one; null while there are no panels, which callers have to
// check.
ViewPanel* MainViewPanel() {
    const std::vector<ViewPanel*>& panels = GetViewportManager().GetPanels();
    return panels.empty() ? nullptr : panels.front();
}

// The pointer's image over the bitmap whose top-left corner lies at origin on the screen.
void DrawCursor(DibBitmap& bitmap, int originX, int originY) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    XFixesCursorImage* cursor = XFixesGetCursorImage(GDK_DISPLAY_XDISPLAY(display));
    if (!cursor)
        return;
    DibBitmap image;
    if (cursor->width > 0 && cursor->height > 0 && image.CreateDib(cursor->width, cursor->height, true)) {
        // The pixels are premultiplied ARGB words held in longs.
        for (int y = 0; y < cursor->height; ++y)
            for (int x = 0; x < cursor->width; ++x)
                image.Row(y)[x] = std::uint32_t(cursor->pixels[std::size_t(y) * cursor->width + x]);
        image.MarkDirty();
        // The alpha flag is read before the pointer is drawn and set back afterwards, so blending
        // the pointer in does not change how the bitmap is treated later.
        cairo_t* cr = bitmap.GetDC();
        const bool alpha = bitmap.HasAlpha();
        // The cursor's x and y give the hot spot on the screen, so the hot spot offset comes off
        // first and then the bitmap's origin: pointer at 500, hot spot 4, origin 300 draws at 196.
        image.DrawAt(cr, cursor->x - cursor->xhot - originX, cursor->y - cursor->yhot - originY);
        bitmap.ReleaseDC();
        bitmap.SetHasAlpha(alpha);
    }
    XFree(cursor);
}

// Renders the viewport at its client size and copies the render target, so windows lying over it
// do not show in the result. Fails on an empty client area.
bool CaptureViewportFrame(Viewport& viewport, DibBitmap& bitmap) {
    platform::Rect client;
    if (!platform::GetClientRect(viewport.GetHwnd(), client) || client.IsEmpty())
        return false;
    DeviceRecord* record = nullptr;
    TextureBitmap frame;
    if (!viewport.Render(false, client.Width(), client.Height(), &record) || !record ||
        !Direct3D::CopyRenderTargetToBitmap(*record, frame)) {
        ReleaseIdleAdapterDevices();
        return false;
    }
    // Idle devices are released only after the copy, because the frame is read from the device
    // record that Render handed out; the failure path releases them too.
    ReleaseIdleAdapterDevices();
    return CopyFromTextureBitmap(frame, bitmap, false);
}

} // namespace

// The position in the list plus one is the area value, so the names must stay in the order of the
// enum: "TOP" matches index 2 and gives 3. An unknown or empty name means the main window.
int ScreenshotAreaFromName(platform::WStringView name) {
    static constexpr platform::WStringView names[] = {u"viewpanel", u"lastviewport", u"top",
                                                      u"front",     u"right",        u"3D"};
    for (int i = 0; i < 6; ++i)
        if (EqualsNoCase(name, names[i]))
            return i + 1;
    return ScreenshotArea_MainWindow;
}

platform::HWND FindScreenshotWindow(int area) {
    ViewPanel* panel = MainViewPanel();
    // In single viewport mode a request for one of the four named views takes the whole panel
    // instead.
    if (area >= ScreenshotArea_Top && area <= ScreenshotArea_3D && panel && panel->IsSingleViewportMode())
        area = ScreenshotArea_ViewPanel;
    switch (area) {
    case ScreenshotArea_ViewPanel:
        return panel ? panel->GetHwnd() : nullptr;
    case ScreenshotArea_LastViewport: {
        Viewport* last = GetLastActiveViewport();
        // A last active viewport that is hidden is passed over in favour of the panel.
        if (last && platform::IsWindowVisible(last->GetHwnd()))
            return last->GetHwnd();
        return panel ? panel->GetHwnd() : nullptr;
    }
    case ScreenshotArea_Top:
    case ScreenshotArea_Front:
    case ScreenshotArea_Right:
    case ScreenshotArea_3D: {
        static constexpr ViewportKind kinds[] = {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right,
                                                 ViewportKind_3D};
        // The area's distance from ScreenshotArea_Top indexes the table, so both must keep the
        // order top, front, right, 3D.
        Viewport* viewport = panel ? panel->GetViewport(kinds[area - ScreenshotArea_Top]) : nullptr;
        return viewport ? viewport->GetHwnd() : nullptr;
    }
    default:
        if (g_hwndMainWindow)
            return g_hwndMainWindow;
        if (CMainWindow* main = FindMainWindowInstance())
            return main->GetHwnd();
        return nullptr;
    }
}

// Adds the widget's offset in its toplevel to the toplevel's screen origin. A toplevel at (100,
// 50) with a 400 by 300 widget at (20, 30) gives 120, 80, 520, 380; right and bottom are
// exclusive. An unrealized widget has no position yet and fails.
bool GetWindowScreenRect(platform::HWND hwnd, platform::Rect& rect) {
    GtkWidget* widget = platform::gtk::GetWidget(hwnd);
    if (!widget || !gtk_widget_get_realized(widget))
        return false;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    int x = 0, y = 0, originX = 0, originY = 0;
    if (!window || (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)))
        return false;
    gdk_window_get_origin(window, &originX, &originY);
    rect.left = originX + x;
    rect.top = originY + y;
    rect.right = rect.left + gtk_widget_get_allocated_width(widget);
    rect.bottom = rect.top + gtk_widget_get_allocated_height(widget);
    return true;
}

// Reads the root window, so whatever covers the rectangle is copied as well. The bitmap's old
// contents are dropped even when the call fails.
bool CaptureScreenRect(const platform::Rect& screen, DibBitmap& bitmap) {
    bitmap.DeleteObject();
    GdkWindow* root = gdk_get_default_root_window();
    if (!root || screen.IsEmpty())
        return false;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(root, screen.left, screen.top, screen.Width(), screen.Height());
    if (!pixbuf)
        return false;
    const bool ok = BitmapFromPixbuf(pixbuf, bitmap);
    // Released before the result is tested, so a failed conversion does not leak the pixbuf.
    g_object_unref(pixbuf);
    if (!ok)
        return false;
    // A screen has no alpha.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            bitmap.Row(y)[x] |= 0xFF000000u;
    bitmap.MarkDirty();
    bitmap.SetHasAlpha(false);
    return true;
}

bool CaptureScreenshot(int area, bool includeCursor, DibBitmap& bitmap) {
    bitmap.DeleteObject();
    const platform::HWND hwnd = FindScreenshotWindow(area);
    if (!hwnd || !platform::IsWindowVisible(hwnd))
        return false;
    // Pending paints first, so the copy shows the current state.
    UpdateViewports();
    // Waits until the X server has handled the requests sent so far; otherwise the root window
    // could still hold the old picture.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    platform::Rect screen;
    if (!GetWindowScreenRect(hwnd, screen) || screen.IsEmpty())
        return false;
    Viewport* viewport = GetViewportFromWindow(hwnd);
    const bool captured =
        viewport ? CaptureViewportFrame(*viewport, bitmap) : CaptureScreenRect(screen, bitmap);
    if (!captured)
        return false;
    // The pointer is placed relative to the window's screen corner, which is the bitmap's
    // top-left.
    if (includeCursor)
        DrawCursor(bitmap, screen.left, screen.top);
    return true;
}

void CopyBitmapToClipboard(const DibBitmap& bitmap) {
    if (bitmap.IsEmpty())
        return;
    // Rows are packed without gaps, row y starting at y * width: in a bitmap 3 wide, row 2 starts
    // at pixel 6. The cast to size_t keeps large products from overflowing int.
    std::vector<std::uint32_t> pixels(std::size_t(bitmap.GetWidth()) * bitmap.GetHeight());
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        std::copy_n(bitmap.Row(y), bitmap.GetWidth(), pixels.data() + std::size_t(y) * bitmap.GetWidth());
    std::string dib = platform::MakePackedDib(std::uint32_t(bitmap.GetWidth()),
                                              std::uint32_t(bitmap.GetHeight()), pixels.data());
    // The DIB is made before the clipboard is emptied, so a failure here leaves the previous
    // contents in place.
    if (dib.empty())
        return;
    platform::Clipboard& clipboard = platform::GetClipboard();
    clipboard.Empty();
    clipboard.SetData(platform::kClipboardDib, std::move(dib));
}

void InstallScreenCopyServices() {
    ScreenCopyServices& services = GetScreenCopyServices();
    services.readScreen = [](const PixelRect& screen, TextureBitmap& pixels) {
        DibBitmap bitmap;
        return CaptureScreenRect({screen.left, screen.top, screen.right, screen.bottom}, bitmap) &&
               CopyToTextureBitmap(bitmap, pixels);
    };
    services.writeWindow = [](platform::HWND hwnd, int x, int y, const TextureBitmap& pixels) {
        GtkWidget* layout = platform::gtk::GetLayoutWidget(hwnd);
        // A GtkLayout shows its content in its bin window, so the drawing goes there; without a
        // viewable one the service reports false.
        GdkWindow* window =
            layout && GTK_IS_LAYOUT(layout) ? gtk_layout_get_bin_window(GTK_LAYOUT(layout)) : nullptr;
        DibBitmap bitmap;
        if (!window || !gdk_window_is_viewable(window) || !CopyFromTextureBitmap(pixels, bitmap, false))
            return false;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        cairo_t* cr = gdk_cairo_create(window);
        G_GNUC_END_IGNORE_DEPRECATIONS
        bitmap.DrawAt(cr, x, y);
        cairo_destroy(cr);
        // Sends the buffered drawing requests to the server now instead of whenever the main loop
        // next does.
        gdk_display_flush(gdk_window_get_display(window));
        return true;
    };
    // A drop-down strip keeps the viewports' frames under it and gives them back when it goes.
    SetScreenCopyHandlers({[](const platform::Rect& r) {
                               SaveScreenCopies({r.left, r.top, r.right, r.bottom});
                           },
                           [] { ReleaseViewportBitmaps(); }});
}
