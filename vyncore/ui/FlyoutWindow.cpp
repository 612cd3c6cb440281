#include "ui/FlyoutWindow.h"

#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

std::vector<ComPtr<FlyoutWindow>>& FlyoutList() {
    static auto* list = new std::vector<ComPtr<FlyoutWindow>>();
    return *list;
}

} // namespace

FlyoutWindow::FlyoutWindow(const platform::Rect& anchor, int placement, IDispatch* closeListener)
    : m_anchor(anchor), m_placement(placement), m_listener(closeListener) {
    sizesToContent = true;
}

void FlyoutWindow::Close() {
    if (GetHwnd())
        platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
}

void FlyoutWindow::Position(bool) {
    if (!GetHwnd())
        return;
    platform::Rect rect;
    platform::GetWindowRect(GetHwnd(), rect);
    platform::Rect monitor, work;
    if (!platform::gtk::GetMonitorRects(GetOwner(), monitor, work))
        work = platform::Rect{0, 0, 1024, 768};
    const int width = rect.Width(), height = rect.Height();
    const bool above = m_placement == 3 || m_placement == 4;
    const bool rightAligned = m_placement == 2 || m_placement == 4;
    int x = rightAligned ? m_anchor.right - width : m_anchor.left;
    const int below = m_anchor.bottom, over = m_anchor.top - height;
    int y = above ? over : below;
    // The other side when this one leaves the screen.
    if (!above && y + height > work.bottom && over >= work.top) {
        y = over;
        m_placement = rightAligned ? 4 : 3;
    } else if (above && y < work.top && below + height <= work.bottom) {
        y = below;
        m_placement = rightAligned ? 2 : 1;
    }
    x = std::clamp(x, int(work.left), std::max(int(work.left), int(work.right) - width));
    platform::SetWindowPos(GetHwnd(), x, y, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

void FlyoutWindow::OnShow() {
    // The field the flyout belongs to keeps the keyboard: nothing is activated.
}

void FlyoutWindow::OnContentReady() {
    PopupHtmlWindow::OnContentReady();
    if (m_listener) {
        const Variant arg = Variant::Dispatch(GetPageWindowObject().Get());
        InvokeByName(m_listener.Get(), u"OnFlyoutReady", DISPATCH_METHOD, &arg, 1, nullptr);
    }
}

void FlyoutWindow::OnWindowGone() {
    ComPtr<FlyoutWindow> keep(this);
    auto& list = FlyoutList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const ComPtr<FlyoutWindow>& f) { return f.Get() == this; }),
               list.end());
    if (ComPtr<IDispatch> listener = std::exchange(m_listener, nullptr))
        InvokeByName(listener.Get(), u"OnFlyoutClosed", DISPATCH_METHOD, nullptr, 0, nullptr);
}

ComPtr<FlyoutWindow> CreateFlyout(platform::HWND owner, platform::WStringView url,
                                  const platform::Rect& anchor, int placement, IDispatch* closeListener) {
    ComPtr<FlyoutWindow> flyout = MakeCom<FlyoutWindow>(anchor, placement, closeListener);
    flyout->Initialize(url, u"");
    if (!flyout->Open(owner, url))
        return nullptr;
    // The field keeps the keyboard: the window manager gives the flyout no focus.
    if (GtkWidget* widget = platform::gtk::GetWidget(flyout->GetHwnd()); widget && GTK_IS_WINDOW(widget)) {
        gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
    }
    FlyoutList().push_back(flyout);
    return flyout;
}

FlyoutWindow* FindFlyoutByHwnd(platform::HWND hwnd) {
    for (auto& flyout : FlyoutList())
        if (hwnd && flyout->GetHwnd() == hwnd)
            return flyout.Get();
    return nullptr;
}

std::vector<ComPtr<FlyoutWindow>> GetOpenFlyouts() {
    return FlyoutList();
}

bool IsAnyFlyoutVisible() {
    for (auto& flyout : FlyoutList())
        if (flyout->GetHwnd() && platform::IsWindowVisible(flyout->GetHwnd()))
            return true;
    return false;
}
