#include "ui/FlyoutWindow.h"

#include "core/Log.h"
#include "core/WindowsUtilities.h"
#include "display/ViewportScreenCopies.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/FlyoutBorder.h"
#include "ui/FlyoutSpares.h"
#include "ui/ScreenCapture.h"
#include "ui/UIWindow.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <sstream>

namespace {

constexpr platform::WStringView kDefaultBorderImage = u"FlyoutBorder.png";
// Where spares lie: far off every screen (X coordinates are 16-bit).
constexpr int kParkedX = -20000, kParkedY = -20000;

std::vector<ComPtr<FlyoutWindow>>& FlyoutList() {
    static auto* list = new std::vector<ComPtr<FlyoutWindow>>();
    return *list;
}

GtkWidget* TopLevelWidget(platform::HWND hwnd) {
    GtkWidget* widget = hwnd ? platform::gtk::GetWidget(hwnd) : nullptr;
    return widget && GTK_IS_WINDOW(widget) ? widget : nullptr;
}

// The flyout among the listed ones whose top-level X window is, or holds, the X window; null otherwise.
FlyoutWindow* FlyoutOfXWindow(Display* display, Window xwindow) {
    for (int depth = 0; xwindow && depth < 16; ++depth) {
        for (auto& flyout : FlyoutList())
            if (GtkWidget* top = TopLevelWidget(flyout->GetHwnd()))
                if (GdkWindow* gdk = gtk_widget_get_window(top); gdk && GDK_WINDOW_XID(gdk) == xwindow)
                    return flyout.Get();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, xwindow, &root, &parent, &children, &count))
            return nullptr;
        if (children)
            XFree(children);
        if (parent == root)
            return nullptr;
        xwindow = parent;
    }
    return nullptr;
}

// The flyout that has the keyboard focus on the display now; null when the focus is elsewhere.
FlyoutWindow* FocusedFlyout() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return nullptr;
    gdk_x11_display_error_trap_push(display);
    FlyoutWindow* found = FlyoutOfXWindow(x, focus);
    gdk_x11_display_error_trap_pop_ignored(display);
    return found;
}

// Flyouts are numbered as they are opened.
unsigned g_lastOpening = 0;

// The flyouts owned by the window, and those they own, and so on; owners before what they own.
std::vector<FlyoutWindow*> OwnedFlyouts(platform::HWND hwnd) {
    std::vector<FlyoutWindow*> owned;
    std::vector<platform::HWND> owners{hwnd};
    for (std::size_t i = 0; i < owners.size() && hwnd; ++i)
        for (auto& flyout : FlyoutList())
            if (flyout->GetHwnd() && flyout->GetOwner() == owners[i] &&
                std::find(owned.begin(), owned.end(), flyout.Get()) == owned.end()) {
                owned.push_back(flyout.Get());
                owners.push_back(flyout->GetHwnd());
            }
    return owned;
}

// Where the focus went once a flyout lost it: into another flyout, whose own flyouts are hidden (so a
// sub-flyout stays while the focus moves into it, and goes when its owner takes the focus back); anywhere
// else, every flyout goes. Only flyouts opened before the focus went out (and what they own): one opened
// since then takes the focus when it shows.
gboolean CheckFocusAfterFocusOut(gpointer data) {
    const auto lastOpening = unsigned(GPOINTER_TO_UINT(data));
    std::vector<FlyoutWindow*> candidates;
    if (FlyoutWindow* focused = FocusedFlyout()) {
        candidates = OwnedFlyouts(focused->GetHwnd());
    } else {
        for (auto& flyout : FlyoutList())
            candidates.push_back(flyout.Get());
    }
    std::vector<ComPtr<FlyoutWindow>> hidden;
    for (FlyoutWindow* flyout : candidates) {
        const bool ownerHidden =
            std::any_of(hidden.begin(), hidden.end(), [&](const ComPtr<FlyoutWindow>& h) {
                return h->GetHwnd() && h->GetHwnd() == flyout->GetOwner();
            });
        if (flyout->GetOpening() <= lastOpening || ownerHidden)
            hidden.emplace_back(flyout);
    }
    for (const auto& flyout : hidden)
        flyout->Hide();
    return G_SOURCE_REMOVE;
}

// The four integers of a "--flyoutMargin" text (top right bottom left); missing ones stay 0.
FlyoutMargins ParseMargins(const std::string& text) {
    std::istringstream in(text);
    int values[4] = {0, 0, 0, 0};
    for (int& v : values)
        if (!(in >> v))
            break;
    return {values[3], values[0], values[1], values[2]};
}

// A press into a flyout's page gives the flyout the focus back, which hides the flyouts below it. Seen
// before the page takes the press.
gboolean OnPagePress(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<FlyoutWindow*>(self)->TakeFocus();
    return FALSE;
}

} // namespace

FlyoutWindow::FlyoutWindow(const platform::Rect& anchor, int placement, IDispatch* closeListener,
                           FlyoutFocus focus)
    : m_anchor(anchor), m_placement(placement), m_focus(focus), m_listener(closeListener) {
    sizesToContent = true;
}

FlyoutWindow::~FlyoutWindow() = default;

void FlyoutWindow::OnWindowMade() {
    GtkWidget* top = TopLevelWidget(GetHwnd());
    if (!top)
        return;
    // The window manager leaves the flyout alone: no frame, no placement, no focus of its own making.
    gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(top), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    gtk_widget_realize(top);
    if (GdkWindow* gdk = gtk_widget_get_window(top)) {
        gdk_window_set_override_redirect(gdk, TRUE);
    }
    if (!TakesFocus()) {
        gtk_window_set_accept_focus(GTK_WINDOW(top), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(top), FALSE);
    }
    gtk_widget_add_events(top, GDK_FOCUS_CHANGE_MASK | GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(top, "focus-out-event", G_CALLBACK(&FlyoutWindow::OnFocusOut), this);
    g_signal_connect(top, "map-event", G_CALLBACK(&FlyoutWindow::OnMap), this);
    if (GtkWidget* layout = platform::gtk::GetLayoutWidget(GetHwnd()))
        g_signal_connect(layout, "draw", G_CALLBACK(&FlyoutWindow::OnDraw), this);
}

int FlyoutWindow::OnDraw(void*, void* cr, void* self) {
    auto* flyout = static_cast<FlyoutWindow*>(self);
    if (!flyout->m_bitmap.IsEmpty()) {
        cairo_t* c = static_cast<cairo_t*>(cr);
        cairo_save(c);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(c, flyout->m_bitmap.GetSurface(), 0, 0);
        cairo_paint(c);
        cairo_restore(c);
    }
    return FALSE; // the page is drawn over it
}

int FlyoutWindow::OnFocusOut(void*, void*, void* self) {
    auto* flyout = static_cast<FlyoutWindow*>(self);
    // Where the focus went is known once the display told the other window too.
    if (flyout->TakesFocus() && platform::IsWindowVisible(flyout->GetHwnd()))
        g_idle_add_full(G_PRIORITY_LOW, &CheckFocusAfterFocusOut, GUINT_TO_POINTER(g_lastOpening), nullptr);
    return FALSE;
}

int FlyoutWindow::OnMap(void*, void*, void* self) {
    // A parked window is mapped out of sight: it takes the focus when it comes to its place.
    auto* flyout = static_cast<FlyoutWindow*>(self);
    if (flyout->TakesFocus() && !flyout->m_parked)
        flyout->TakeFocus();
    return FALSE;
}

void FlyoutWindow::Park() {
    m_parked = true;
    platform::SetWindowPos(GetHwnd(), kParkedX, kParkedY, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

void FlyoutWindow::UseFor(platform::HWND owner, const platform::Rect& anchor, int placement,
                          IDispatch* closeListener) {
    m_spare = false;
    m_anchor = anchor;
    m_placement = placement;
    m_listener = closeListener;
    if (owner != GetOwner())
        SetOwner(owner);
    // Still loading or unmeasured (and so not mapped): shown once ready, as any flyout.
    if (loading || !finished || !platform::IsWindowVisible(GetHwnd()))
        m_parked = false;
    if (loading || !finished)
        return;
    // Shown from the loop, as a flyout whose page just loaded: the caller may be a page that waits.
    AddRef();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* flyout = static_cast<FlyoutWindow*>(data);
            if (flyout->GetHwnd() && !flyout->m_closedNotified)
                flyout->FinishLoading();
            return G_SOURCE_REMOVE;
        },
        this, +[](gpointer data) { static_cast<FlyoutWindow*>(data)->Release(); });
}

void FlyoutWindow::MoveToPlace() {
    if (!m_parked || m_closedNotified || !GetHwnd())
        return;
    m_parked = false;
    GtkWidget* top = TopLevelWidget(GetHwnd());
    GdkWindow* gdk = top ? gtk_widget_get_window(top) : nullptr;
    platform::Rect rect;
    platform::GetWindowRect(GetHwnd(), rect);
    // A window that GTK has not given its size yet is mapped again at its place, as a flyout loaded now
    // (frame and page never show at the old size).
    if (!gdk || gtk_widget_get_allocated_width(top) != rect.Width() ||
        gtk_widget_get_allocated_height(top) != rect.Height()) {
        platform::ShowWindow(GetHwnd(), platform::SW_HIDE);
        platform::SetWindowPos(GetHwnd(), m_placeX, m_placeY, 0, 0,
                               platform::SWP_NOSIZE | platform::SWP_NOZORDER);
        platform::ShowWindow(GetHwnd(), platform::SW_SHOW);
        return;
    }
    platform::SetWindowPos(GetHwnd(), m_placeX, m_placeY, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOZORDER);
    gdk_window_raise(gdk);
    // Drawn at once from what its page painted already, not at GTK's next frame.
    gdk_window_invalidate_rect(gdk, nullptr, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdk, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gdk_window_get_display(gdk));
    TakeFocus();
}

void FlyoutWindow::TakeFocus() {
    if (!TakesFocus())
        return;
    GtkWidget* top = TopLevelWidget(GetHwnd());
    GdkWindow* gdk = top ? gtk_widget_get_window(top) : nullptr;
    GdkDisplay* display = gdk ? gdk_window_get_display(gdk) : nullptr;
    if (!display || !GDK_IS_X11_DISPLAY(display) || !gdk_window_is_viewable(gdk))
        return;
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
}

void FlyoutWindow::Close() {
    if (GetHwnd())
        platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
}

void FlyoutWindow::Hide() {
    if (!GetHwnd())
        return;
    platform::ShowWindow(GetHwnd(), platform::SW_HIDE);
    NotifyClosed();
    // Closed from the loop: the flyout may be on the call stack now.
    platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
}

void FlyoutWindow::NotifyClosed() {
    if (m_closedNotified)
        return;
    m_closedNotified = true;
    if (ComPtr<IDispatch> listener = std::exchange(m_listener, nullptr)) {
        const Variant arg = Variant::Dispatch(static_cast<IVynWaitableWindow*>(this));
        InvokeByName(listener.Get(), u"OnFlyoutClosed", DISPATCH_METHOD, &arg, 1, nullptr);
    }
    if (std::exchange(m_screenCopiesSaved, false))
        ReleaseViewportBitmaps();
}

platform::LRESULT FlyoutWindow::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                           platform::LPARAM lParam) {
    if (message == platform::WM_DESTROY) {
        m_bitmap.DeleteObject();
        NotifyClosed();
    }
    return PopupHtmlWindow::WindowProc(message, wParam, lParam);
}

void FlyoutWindow::OnContentReady() {
    // A spare takes its page's size now, so that its page keeps it when the spare is used; and the frame
    // the last flyout of its page had when its page has that flyout's size, or that flyout's page was
    // widened (or heightened) to span its anchor (which is the same, most likely), so that the window
    // and its page keep their sizes too.
    if (m_spare) {
        // Unmeasured, it stays unmapped: a page measured on view takes the view's width.
        if (!SizeToContent(true))
            return;
        platform::Rect rect;
        const Frame& last = m_lastFrame;
        const int lastWidth = last.width - last.left - last.right;
        const int lastHeight = last.height - last.top - last.bottom;
        if (last.width > 0 && platform::GetWindowRect(GetHwnd(), rect) &&
            ((rect.Width() == lastWidth && rect.Height() <= lastHeight) ||
             (rect.Height() == lastHeight && rect.Width() <= lastWidth))) {
            insetLeft = last.left, insetTop = last.top, insetRight = last.right, insetBottom = last.bottom;
            sizingToContent = true;
            platform::SetWindowPos(GetHwnd(), 0, 0, last.width, last.height,
                                   platform::SWP_NOMOVE | platform::SWP_NOZORDER);
            sizingToContent = false;
            Arrange(false);
        }
        // Mapped only now: a page whose view changes size while mapped may hold the program up until
        // the page process answers.
        platform::ShowWindow(GetHwnd(), platform::SW_SHOWNOACTIVATE);
        return;
    }
    if (UIWindow* page = GetPageHost(); page && page->GetView() && !m_pressWatched)
        if (GtkWidget* widget = page->GetView()->GetWidget()) {
            gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
            g_signal_connect(widget, "button-press-event", G_CALLBACK(OnPagePress), this);
            m_pressWatched = true;
        }
    PopupHtmlWindow::OnContentReady();
    if (m_listener) {
        const Variant arg = Variant::Dispatch(GetPageWindowObject().Get());
        InvokeByName(m_listener.Get(), u"OnFlyoutReady", DISPATCH_METHOD, &arg, 1, nullptr);
    }
}

void FlyoutWindow::Position(bool) {
    if (!GetHwnd())
        return;
    // The page's choice of frame and margins.
    std::string borderName = platform::ToUtf8(kDefaultBorderImage), marginText;
    if (UIWindow* page = GetPageHost(); page && page->GetView()) {
        Variant value;
        if (SUCCEEDED(page->GetView()->Evaluate(
                "document.body ? (s => s.getPropertyValue('--flyoutBorderImage').trim() + '\\n' + "
                "s.getPropertyValue('--flyoutMargin').trim())(getComputedStyle(document.body)) : '\\n'",
                &value)) &&
            value.vt == VT_BSTR) {
            const std::string text = platform::ToUtf8(value.StringView());
            const std::size_t cut = text.find('\n');
            if (cut != std::string::npos) {
                if (cut > 0)
                    borderName = text.substr(0, cut);
                marginText = text.substr(cut + 1);
            }
        }
    }
    const FlyoutBorderImage* image =
        borderName == "none" ? nullptr : GetFlyoutBorderImage(platform::FromUtf8(borderName));
    if (image && PlaceWithFrame(*image, ParseMargins(marginText)))
        return;
    // No frame: the flyout lies just below the anchor's left end.
    m_bitmap.DeleteObject();
    insetLeft = insetTop = insetRight = insetBottom = 0;
    m_placeX = m_anchor.left;
    m_placeY = m_anchor.bottom - 1;
    if (!m_parked)
        platform::SetWindowPos(GetHwnd(), m_placeX, m_placeY, 0, 0,
                               platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

bool FlyoutWindow::PlaceWithFrame(const FlyoutBorderImage& image, const FlyoutMargins& extra) {
    platform::Rect rect;
    platform::GetWindowRect(GetHwnd(), rect);
    // The page's own size: the window without the insets of an earlier placing.
    const int pageWidth = rect.Width() - insetLeft - insetRight;
    const int pageHeight = rect.Height() - insetTop - insetBottom;
    if (pageWidth <= 0 || pageHeight <= 0)
        return false;
    const platform::Rect c20 = image.Piece(20), c23 = image.Piece(23);
    FlyoutPlacement placement;
    placement.code = std::clamp(m_placement, 0, 8);
    placement.margins = {extra.left + c20.Width(), extra.top + c20.Height(), extra.right + c23.Width(),
                         extra.bottom + c23.Height()};
    FlyoutFrameMetrics metrics;
    metrics.allowanceLeft = image.AllowanceLeft();
    metrics.allowanceTop = image.AllowanceTop();
    metrics.allowanceRight = image.AllowanceRight();
    metrics.allowanceBottom = image.AllowanceBottom();
    metrics.connectorTop = image.ConnectorThickness(1);
    metrics.connectorBottom = image.ConnectorThickness(3);
    metrics.connectorLeft = image.ConnectorThickness(5);
    metrics.connectorRight = image.ConnectorThickness(7);
    const int connector = metrics.ConnectorThickness(placement.code);
    if (placement.code == 1 || placement.code == 2)
        placement.margins.top += connector;
    else if (placement.code == 3 || placement.code == 4)
        placement.margins.bottom += connector;
    else if (placement.code == 5 || placement.code == 6)
        placement.margins.left += connector;
    else if (placement.code == 7 || placement.code == 8)
        placement.margins.right += connector;
    placement.width = pageWidth + placement.margins.left + placement.margins.right;
    placement.height = pageHeight + placement.margins.top + placement.margins.bottom;
    // The connector spans the whole anchor: a flyout narrower than its anchor is widened.
    if (placement.code >= 1 && placement.code <= 4)
        placement.width =
            std::max(placement.width, m_anchor.Width() + metrics.allowanceLeft + metrics.allowanceRight);
    else if (placement.code >= 5)
        placement.height =
            std::max(placement.height, m_anchor.Height() + metrics.allowanceTop + metrics.allowanceBottom);

    platform::Rect monitor, work;
    if (!platform::gtk::GetMonitorRects(GetOwner(), monitor, work))
        monitor = {0, 0, 1024, 768};
    // The monitor nearest the anchor.
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkRectangle area{m_anchor.left, m_anchor.top, std::max(1, m_anchor.Width()),
                          std::max(1, m_anchor.Height())};
        GdkMonitor* best = nullptr;
        int bestDistance = 0;
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle g;
            gdk_monitor_get_geometry(m, &g);
            const int dx = std::max({g.x - (area.x + area.width), area.x - (g.x + g.width), 0});
            const int dy = std::max({g.y - (area.y + area.height), area.y - (g.y + g.height), 0});
            if (!best || dx + dy < bestDistance)
                best = m, bestDistance = dx + dy;
        }
        if (best) {
            GdkRectangle g;
            gdk_monitor_get_geometry(best, &g);
            monitor = {g.x, g.y, g.x + g.width, g.y + g.height};
        }
    }
    platform::Rect bounds = monitor;
    const UIObject* ui = GetUIObject();
    if (ui && ui->Settings().keepFlyoutsInsideWindow) {
        platform::Rect mainRect;
        const platform::HWND main = FindScreenshotWindow(0);
        if (main && GetWindowScreenRect(main, mainRect)) {
            const platform::Rect cut{std::max(bounds.left, mainRect.left), std::max(bounds.top, mainRect.top),
                                     std::min(bounds.right, mainRect.right),
                                     std::min(bounds.bottom, mainRect.bottom)};
            if (!cut.IsEmpty())
                bounds = cut;
        }
    }
    PlaceFlyout(m_anchor, metrics, bounds, monitor, placement);
    // A parked window that keeps its size comes to its place as it is. One that must change size is
    // unmapped first and shown as a flyout loaded now: GTK sizes a mapped window only at its next frame,
    // and the engine repaints a resized page that is on view before it lets the program go on.
    if (m_parked && (placement.width != rect.Width() || placement.height != rect.Height()))
        m_parked = false;
    // Out of sight while the screen below is copied: a parked window is already.
    if (!m_parked)
        platform::ShowWindow(GetHwnd(), platform::SW_HIDE);
    m_placement = placement.code;
    insetLeft = placement.margins.left;
    insetTop = placement.margins.top;
    insetRight = placement.margins.right;
    insetBottom = placement.margins.bottom;
    m_placeX = placement.x;
    m_placeY = placement.y;
    sizingToContent = true;
    platform::SetWindowPos(GetHwnd(), m_parked ? kParkedX : placement.x, m_parked ? kParkedY : placement.y,
                           placement.width, placement.height, platform::SWP_NOZORDER);
    sizingToContent = false;
    Arrange(false);

    // The picture: the frame's shape first, then the screen below with the frame over it.
    if (!m_bitmap.CreateDib(placement.width, placement.height, true))
        return false;
    {
        cairo_t* cr = m_bitmap.GetDC();
        DrawFlyoutBorder(image, placement.width, placement.height, m_anchor, cr, placement.code);
        m_bitmap.ReleaseDC();
    }
    if (GtkWidget* top = TopLevelWidget(GetHwnd())) {
        std::unique_ptr<core::Region> region = core::CreateRegionFromAlphaMask(
            m_bitmap.GetWidth(), m_bitmap.GetHeight(), m_bitmap.GetStride(), m_bitmap.GetPixels());
        if (region) {
            cairo_region_t* shape = cairo_region_create();
            for (const core::RECT& r : region->rects) {
                const cairo_rectangle_int_t piece{r.left, r.top, r.right - r.left, r.bottom - r.top};
                cairo_region_union_rectangle(shape, &piece);
            }
            gtk_widget_shape_combine_region(top, shape);
            cairo_region_destroy(shape);
        }
    }
    DibBitmap below;
    if (CaptureScreenRect(
            {placement.x, placement.y, placement.x + placement.width, placement.y + placement.height},
            below)) {
        DibBitmap framed;
        if (framed.CreateDib(placement.width, placement.height, true)) {
            cairo_t* cr = framed.GetDC();
            below.DrawAt(cr, 0, 0);
            DrawFlyoutBorder(image, placement.width, placement.height, m_anchor, cr, placement.code);
            framed.ReleaseDC();
            // Only the frame's own pixels: the shape keeps the rest out of sight anyway.
            m_bitmap = std::move(framed);
        }
    }
    return true;
}

void FlyoutWindow::Show() {
    if (m_spare)
        return;
    // The viewports below keep what the flyout will cover, to put it back when it goes.
    platform::Rect rect;
    if (!m_screenCopiesSaved && platform::GetWindowRect(GetHwnd(), rect)) {
        if (m_parked)
            rect = {m_placeX, m_placeY, m_placeX + rect.Width(), m_placeY + rect.Height()};
        SaveScreenCopies({rect.left, rect.top, rect.right, rect.bottom});
        m_screenCopiesSaved = true;
    }
    PopupHtmlWindow::Show();
    if (m_parked)
        MoveToPlace();
}

void FlyoutWindow::OnShow() {
    if (m_spare)
        return;
    // A menu takes the keyboard (once mapped, OnMap, or come to its place); an entry pad leaves it with
    // its field.
    if (waiting)
        SetEventResult(u"display");
    // The next showing of this page finds it loaded.
    struct Next {
        platform::HWND home;
        platform::WString url;
        FlyoutFocus focus;
        Frame frame;
    };
    platform::Rect rect;
    platform::GetWindowRect(GetHwnd(), rect);
    auto* next = new Next{FlyoutHomeWindow(GetOwner()), GetUrl(), m_focus,
                          Frame{rect.Width(), rect.Height(), insetLeft, insetTop, insetRight, insetBottom}};
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
            const auto* n = static_cast<Next*>(data);
            FlyoutSpares::Prepare(n->home, n->url, n->focus, n->frame);
            return G_SOURCE_REMOVE;
        },
        next, +[](gpointer data) { delete static_cast<Next*>(data); });
}

void FlyoutWindow::OnWindowGone() {
    ComPtr<FlyoutWindow> keep(this);
    NotifyClosed();
    auto& list = FlyoutList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const ComPtr<FlyoutWindow>& f) { return f.Get() == this; }),
               list.end());
}

ComPtr<FlyoutWindow> CreateFlyout(platform::HWND owner, platform::WStringView url,
                                  const platform::Rect& anchor, int placement, IDispatch* closeListener,
                                  FlyoutFocus focus) {
    const platform::HWND home = FlyoutHomeWindow(owner);
    HideOwnedFlyouts(owner);
    if (ComPtr<FlyoutWindow> spare =
            FlyoutSpares::Take(home, url, focus, owner, anchor, placement, closeListener)) {
        spare->m_opening = ++g_lastOpening;
        FlyoutList().push_back(spare);
        return spare;
    }
    ComPtr<FlyoutWindow> flyout = MakeCom<FlyoutWindow>(anchor, placement, closeListener, focus);
    flyout->m_opening = ++g_lastOpening;
    flyout->Initialize(url, u"");
    if (!flyout->Open(owner, url))
        return nullptr;
    FlyoutList().push_back(flyout);
    return flyout;
}

FlyoutWindow* FindFlyoutByHwnd(platform::HWND hwnd) {
    for (auto& flyout : FlyoutList())
        if (hwnd && flyout->GetHwnd() == hwnd)
            return flyout.Get();
    return FlyoutSpares::Find(hwnd);
}

std::vector<ComPtr<FlyoutWindow>> GetOpenFlyouts() {
    return FlyoutList();
}

bool IsAnyFlyoutVisible() {
    for (auto& flyout : FlyoutList())
        if (flyout->GetHwnd() && !flyout->IsParked() && platform::IsWindowVisible(flyout->GetHwnd()))
            return true;
    return false;
}

void HideAllFlyouts() {
    const std::vector<ComPtr<FlyoutWindow>> flyouts = FlyoutList();
    for (const auto& flyout : flyouts)
        flyout->Hide();
}

void HideOwnedFlyouts(platform::HWND hwnd) {
    for (FlyoutWindow* flyout : OwnedFlyouts(hwnd)) {
        ComPtr<FlyoutWindow> keep(flyout);
        flyout->Hide();
    }
}

void DestroyAllFlyouts() {
    FlyoutSpares::Clear();
    while (!FlyoutList().empty()) {
        ComPtr<FlyoutWindow> flyout = FlyoutList().front();
        FlyoutList().erase(FlyoutList().begin());
        if (flyout->GetHwnd())
            platform::DestroyWindow(flyout->GetHwnd());
    }
}
