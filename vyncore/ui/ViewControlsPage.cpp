#include "ui/ViewControlsPage.h"

#include "core/Log.h"
#include "display/ViewportScript.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/UIWindow.h"

#include <gtk/gtk.h>

namespace {

constexpr char16_t kViewControlsUrl[] = u"vyn://ui/ViewControls.htm";

class ViewControlsPage final : public ViewControlsWindow {
public:
    ViewControlsPage(Viewport& viewport, std::shared_ptr<UIWindow> window)
        : m_viewport(&viewport), m_window(std::move(window)) {
        GtkWidget* widget = m_window->GetView()->GetWidget();
        // The viewport's renderer presents into the viewport's X window: the page needs a window of its
        // own there, or each frame would paint over it.
        m_realizeHandler = g_signal_connect_after(widget, "realize", G_CALLBACK(OnRealize), nullptr);
        if (gtk_widget_get_realized(widget))
            OnRealize(widget, nullptr);
        gtk_widget_add_events(widget, GDK_LEAVE_NOTIFY_MASK);
        m_leaveHandler = g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), this);
        m_window->SetContentCallback([this] { OnContentChanged(); });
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
        m_window->SetContentCallback(nullptr);
    }

    void Place(const PixelRect& rect, bool show) override {
        const platform::HWND hwnd = m_window->GetHwnd();
        if (!rect.IsEmpty())
            platform::SetWindowPos(hwnd, rect.left, rect.top, rect.Width(), rect.Height(),
                                   platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
        platform::ShowWindow(hwnd, show && !rect.IsEmpty() ? platform::SW_SHOWNOACTIVATE : platform::SW_HIDE);
    }

    void SetButtonActive(const char16_t* id, bool active) override {
        ComPtr<IDispatch> element;
        if (m_window->FindElement(id, &element) == S_OK)
            PutPropertyByName(element.Get(), u"active", Variant::Bool(active));
    }

private:
    // An empty page (no element in its body) gives no view controls; otherwise the viewport places the
    // window at the content's size.
    void OnContentChanged() {
        int width = 0, height = 0;
        m_window->Measure(width, height, false);
        if (width <= 0 || height <= 0)
            VYN_LOG("The view-controls page shows nothing");
        m_viewport->SetViewControlsPageSize(width, height);
    }

    static void OnRealize(GtkWidget* widget, gpointer) {
        if (GdkWindow* window = gtk_widget_get_window(widget))
            gdk_window_ensure_native(window);
    }

    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
        // Leaving into a child of the page is no leaving.
        if (event->detail != GDK_NOTIFY_INFERIOR)
            static_cast<ViewControlsPage*>(data)->m_viewport->OnViewControlsLeft();
        return FALSE;
    }

    Viewport* m_viewport;
    std::shared_ptr<UIWindow> m_window;
    gulong m_realizeHandler = 0, m_leaveHandler = 0;
};

} // namespace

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
