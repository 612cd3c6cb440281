/*
 * Hosts an HTML panel inside a viewport's window and keeps a picture of it that the viewport can
 * paint with. When the page's content changes, its measured size goes to the viewport, which
 * answers by placing the window; content changes, placement and button changes each request a
 * snapshot. Snapshots come back through a callback, replace the stored picture and make the
 * viewport refresh, after which the picture can be copied out. The free functions at the end
 * create the page or find it again through its viewport.
 */
#include "ui/ViewControlsPage.h"

#include "com/BStr.h"
#include "core/Log.h"
#include "display/Direct3D.h"
#include "display/ViewportScript.h"
#include "platform/Text.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/UIWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kViewControlsUrl[] = u"vyn://ui/ViewControls.htm";

class ViewControlsPage final : public ViewControlsWindow {
public:
    // The signal handlers and the content callback all reach this object through a raw pointer, so
    // whatever is connected here has to be undone in the destructor.
    ViewControlsPage(Viewport& viewport, std::shared_ptr<UIWindow> window)
        : m_viewport(&viewport), m_window(std::move(window)) {
        GtkWidget* widget = m_window->GetView()->GetWidget();
        // The viewport's renderer presents into the viewport's X window: the page needs a window of its
        // own there, or each frame would paint over it.
        m_realizeHandler = g_signal_connect_after(widget, "realize", G_CALLBACK(OnRealize), nullptr);
        // A widget that is already realized will not emit the signal for this realization, so the
        // handler is run by hand.
        if (gtk_widget_get_realized(widget))
            OnRealize(widget, nullptr);
        // GTK delivers leave events only to widgets whose event mask asks for them.
        gtk_widget_add_events(widget, GDK_LEAVE_NOTIFY_MASK);
        m_leaveHandler = g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), this);
        m_window->SetContentCallback([this] { OnContentChanged(); });
        // A small hidden window serves until the viewport knows the content's size and calls
        // Place.
        platform::SetWindowPos(m_window->GetHwnd(), 0, 0, 10, 10,
                               platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
        platform::ShowWindow(m_window->GetHwnd(), platform::SW_HIDE);
    }
    ~ViewControlsPage() override {
        // The toolkit drops the handlers itself when the viewport's window went first.
        if (GtkWidget* widget = m_window->GetView()->GetWidget())
            for (gulong handler : {m_realizeHandler, m_leaveHandler})
                if (g_signal_handler_is_connected(widget, handler))
                    g_signal_handler_disconnect(widget, handler);
        // The panel is held by shared pointer and may outlive this object; a callback left in it
        // would use a dangling pointer.
        m_window->SetContentCallback(nullptr);
    }

    // An empty rectangle hides the window and leaves its last position alone. With a rectangle but
    // show false, the window is still moved and a picture still requested, so the viewport can
    // have one of the right size while the window is hidden. Showing never activates the window,
    // which leaves the keyboard focus where it was.
    void Place(const PixelRect& rect, bool show) override {
        const platform::HWND hwnd = m_window->GetHwnd();
        if (!rect.IsEmpty())
            platform::SetWindowPos(hwnd, rect.left, rect.top, rect.Width(), rect.Height(),
                                   platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
        platform::ShowWindow(hwnd, show && !rect.IsEmpty() ? platform::SW_SHOWNOACTIVATE : platform::SW_HIDE);
        if (!rect.IsEmpty())
            TakePicture();
    }

    // An id the page does not have is passed over without an error; the picture is requested
    // either way.
    void SetButtonActive(const char16_t* id, bool active) override {
        ComPtr<IDispatch> element;
        if (m_window->FindElement(id, &element) == S_OK)
            PutPropertyByName(element.Get(), u"active", Variant::Bool(active));
        TakePicture();
    }

    // Asks the page's script for the centre as the text "x y" in page coordinates and adds the
    // corner of the viewport's rectangle. With the rectangle at (100, 500) and an element spanning
    // 10 to 30 across and 4 to 24 down, the script gives "20 14" and the result is (120, 514). On
    // failure x and y stay untouched.
    bool ElementCentre(const std::string& id, int& x, int& y) const {
        platform::html::HtmlView* view = m_window->GetView();
        const PixelRect& rect = m_viewport->GetViewControlsRect();
        if (!view || !view->IsLoadFinished() || rect.IsEmpty())
            return false;
        // Ids of this page are plain names: anything else is no element of it (and never reaches the script).
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) {
                // The cast matters because isalnum is undefined for negative values, which a plain
                // char can hold for non-ASCII bytes.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
            }))
            return false;
        Variant value;
        if (FAILED(view->Evaluate(
                "(function(){var e=document.getElementById('" + id +
                    "');if(!e)return '';var r=e.getBoundingClientRect();"
                    "return Math.round((r.left+r.right)/2)+' '+Math.round((r.top+r.bottom)/2);})()",
                &value)) ||
            value.vt != VT_BSTR || !value.bstrVal)
            return false;
        // For a missing element the script returns an empty text, which yields no numbers and so
        // ends here as false.
        int px = 0, py = 0;
        if (std::sscanf(platform::ToUtf8(BStrView(value.bstrVal)).c_str(), "%d %d", &px, &py) != 2)
            return false;
        x = rect.left + px;
        y = rect.top + py;
        return true;
    }

    bool Capture(TextureBitmap& picture, int& opacity) const {
        const PixelRect& rect = m_viewport->GetViewControlsRect();
        // After a resize the old picture no longer fits the rectangle and is refused until a
        // snapshot of the new size arrives.
        if (m_picture.IsEmpty() || int(m_picture.width) != rect.Width() ||
            int(m_picture.height) != rect.Height())
            return false;
        picture = m_picture;
        // The caller's opacity is left as it was until the page has given a valid one.
        if (m_opacity >= 0)
            opacity = m_opacity;
        return true;
    }

private:
    // An empty page (no element in its body) gives no view controls; otherwise the viewport places the
    // window at the content's size.
    void OnContentChanged() {
        // The size is passed on even when it is zero, since that is how the viewport learns that
        // there is nothing to show. The opacity is read before the picture is requested, so that
        // the refresh the picture causes already finds the new value.
        int width = 0, height = 0;
        m_window->Measure(width, height, false);
        if (width <= 0 || height <= 0)
            VYN_LOG("The view-controls page shows nothing");
        m_viewport->SetViewControlsPageSize(width, height);
        ReadOpacity();
        TakePicture();
    }

    // The page's own opacity for its picture: "--opacity" on the body's style, an integer 0 to 255.
    void ReadOpacity() {
        // Whenever the script fails or gives no usable number, the last valid opacity stays in
        // force.
        Variant value;
        platform::html::HtmlView* view = m_window->GetView();
        if (!view || !view->IsLoadFinished() ||
            FAILED(
                view->Evaluate("document.body ? getComputedStyle(document.body).getPropertyValue('--opacity')"
                               ".trim() : ''",
                               &value)) ||
            value.vt != VT_BSTR || !value.bstrVal)
            return;
        const std::string text = platform::ToUtf8(BStrView(value.bstrVal));
        char* end = nullptr;
        const long number = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number: "200" is taken, while "200px" and "0.5" leave
        // characters unread and "300" is out of range. The empty text needs its own test, because
        // strtol gives 0 for it with the end pointer at the terminator.
        if (!text.empty() && end && *end == 0 && number >= 0 && number <= 255)
            m_opacity = int(number);
    }

    // Asks the engine for a picture; when it comes, every pixel is made opaque and the viewport paints
    // with it.
    void TakePicture() {
        platform::html::HtmlView* view = m_window->GetView();
        if (!view)
            return;
        // The callback may run after this object is gone. Only the page holds a strong reference
        // to m_alive, so an expired weak one means that "this" must not be touched; the test has
        // to stay ahead of every member access.
        std::weak_ptr<bool> alive = m_alive;
        view->RequestSnapshot([this, alive](int width, int height, const std::uint8_t* pixels, int stride) {
            if (alive.expired() || width <= 0 || height <= 0 || !pixels)
                return;
            TextureBitmap picture;
            picture.width = std::uint32_t(width);
            picture.height = std::uint32_t(height);
            // Casting the first factor makes the whole product std::size_t, so it cannot overflow
            // int.
            picture.pixels.resize(std::size_t(width) * height * 4);
            for (int y = 0; y < height; ++y) {
                // Rows are stepped by the stride, which may be larger than width * 4.
                const auto* from = reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(y) * stride);
                std::uint32_t* to = picture.Row(std::uint32_t(y));
                // Only the top byte changes: 0x80204060 becomes 0xFF204060.
                for (int x = 0; x < width; ++x)
                    to[x] = from[x] | 0xFF000000u;
            }
            // The picture is stored before the viewport is told, because the viewport may fetch it
            // through Capture during the refresh.
            m_picture = std::move(picture);
            m_viewport->RefreshViewControlsPicture();
        });
    }

    static void OnRealize(GtkWidget* widget, gpointer) {
        if (GdkWindow* window = gtk_widget_get_window(widget))
            gdk_window_ensure_native(window);
    }

    // Returning FALSE lets the event go on to the widget's other handlers.
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
        // Leaving into a child of the page is no leaving.
        if (event->detail != GDK_NOTIFY_INFERIOR)
            static_cast<ViewControlsPage*>(data)->m_viewport->OnViewControlsLeft();
        return FALSE;
    }

    // Not owned: the viewport must outlive this page.
    Viewport* m_viewport;
    std::shared_ptr<UIWindow> m_window;
    gulong m_realizeHandler = 0, m_leaveHandler = 0;
    TextureBitmap m_picture;
    // -1 until the page has given a valid opacity.
    int m_opacity = -1;
    // Pictures asked for by a page that is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

bool CaptureViewControlsPicture(Viewport* viewport, TextureBitmap& picture, int& opacity) {
    // The cast gives null both for a viewport without view controls and for another implementation
    // of them, and the answer is then false.
    const auto* page =
        viewport ? dynamic_cast<const ViewControlsPage*>(viewport->GetViewControls()) : nullptr;
    return page && page->Capture(picture, opacity);
}

bool ViewControlsElementCentre(Viewport* viewport, const std::string& id, int& x, int& y) {
    const auto* page =
        viewport ? dynamic_cast<const ViewControlsPage*>(viewport->GetViewControls()) : nullptr;
    return page && page->ElementCentre(id, x, y);
}

// The globals are handed over at registration, so the page's scripts can reach the viewport
// through vynViewport. A viewport without a window or layout widget, or a failed registration,
// gives null.
std::unique_ptr<ViewControlsWindow> CreateViewControlsPage(Viewport& viewport) {
    if (!viewport.GetHwnd() || !platform::gtk::GetLayoutWidget(viewport.GetHwnd()))
        return nullptr;
    ComPtr<ViewportScript> script = GetViewportScript(&viewport);
    PageGlobalList globals;
    globals.emplace_back("vynViewport", ComPtr<IDispatch>(script.Get()));
    std::shared_ptr<UIWindow> window =
        RegisterUIWindow(viewport.GetHwnd(), nullptr, kViewControlsUrl, std::move(globals));
    if (!window)
        return nullptr;
    return std::make_unique<ViewControlsPage>(viewport, std::move(window));
}
