/*
 * Docks an ordered list of panels into a window's client area and decides when that happens.
 * WaitUntilReady either finishes at once or leaves the window loading until the last panel reports
 * ready or a timer runs out; FinishLoading then arranges, shows the window and marks it finished.
 * From then on, content changes arrive as messages, and the newest of a burst leads to Arrange,
 * which guards against re-entry and runs ArrangeOnce. That places the panels twice, first at their
 * current sizes and then at their preferred ones, each taking its share of the rectangle the
 * earlier panels left.
 */
#include "ui/TopLevelWindow.h"

#include "core/RegisteredNames.h"
#include "ui/LayoutXml.h"

#include <algorithm>

namespace {
constexpr platform::UINT_PTR kReadyTimerId = 0x7E11;

bool IsVerticalDock(int dock) {
    return dock == Dock_Top || dock == Dock_Bottom;
}
bool IsHorizontalDock(int dock) {
    return dock == Dock_Left || dock == Dock_Right;
}
} // namespace

TopLevelWindow::TopLevelWindow(bool showMaximized, bool sizesToContent, int readyInterval)
    : readyInterval(readyInterval), sizesToContent(sizesToContent), showMaximized(showMaximized) {}

TopLevelWindow::~TopLevelWindow() {
    if (m_readyTimer && platform::IsWindow(window))
        platform::KillTimer(window, m_readyTimer);
    // Panels are shared and may outlive the window, so their back pointer is cleared, but only
    // where it still names this window.
    for (Child& child : children)
        if (child.panel && child.panel->parent == this)
            child.panel->parent = nullptr;
}

void TopLevelWindow::LoadLayout(const platform::WString& path, IDispatch* windowObject) {
    for (auto& panel : LoadPanelsFromLayoutFile(path, window, windowObject))
        AddChild(std::move(panel));
}

void TopLevelWindow::AddChild(std::shared_ptr<PanelWindowBase> panel) {
    if (!panel)
        return;
    panel->parent = this;
    children.push_back(Child{std::move(panel), false});
}

void TopLevelWindow::WaitUntilReady() {
    // An empty list counts as ready, so a window without panels finishes immediately.
    if (std::all_of(children.begin(), children.end(), [](const Child& c) { return c.panel->IsReady(); })) {
        FinishLoading();
        return;
    }
    loading = true;
    // An interval of -1 sets no timer: the window then waits for its panels however long they
    // take.
    if (readyInterval != -1 && platform::IsWindow(window))
        m_readyTimer = platform::SetOneShotTimer(window, kReadyTimerId, std::uint32_t(readyInterval),
                                                 [this](platform::UINT_PTR) {
                                                     // The one-shot timer has already fired, so its id is
                                                     // cleared before FinishLoading could try to kill it.
                                                     m_readyTimer = 0;
                                                     if (loading)
                                                         FinishLoading();
                                                 });
}

void TopLevelWindow::FinishLoading() {
    if (m_readyTimer) {
        platform::KillTimer(window, m_readyTimer);
        m_readyTimer = 0;
    }
    // Cleared before arranging: a panel reporting a change during the arrangement would otherwise
    // find the window still loading and enter FinishLoading again.
    loading = false;
    Arrange(false);
    OnContentReady();
    Show();
    OnShow();
    // Set last, so content-changed messages handled during the steps above are swallowed by
    // HandleLayoutMessage instead of posting another arrangement.
    finished = true;
}

void TopLevelWindow::OnChildContentChanged(PanelWindowBase*) {
    // While loading, a change only matters as a sign that the panel may have become ready; no
    // partial arrangement is made.
    if (loading) {
        if (std::all_of(children.begin(), children.end(), [](const Child& c) { return c.panel->IsReady(); }))
            FinishLoading();
        return;
    }
    Arrange(false);
}

void TopLevelWindow::OnDeferredContentChanged() {
    if (loading || platform::IsIconic(window) || sizesToContent)
        return;
    Arrange(true);
}

void TopLevelWindow::Arrange(bool repeat) {
    // Measuring a page runs the loop, in which a resize may ask for another arrangement: it runs after
    // this one, with the new size, instead of inside it.
    if (m_arranging) {
        m_arrangeAgain = true;
        return;
    }
    m_arranging = true;
    do {
        m_arrangeAgain = false;
        // However many requests arrive during one run, they set the same flag and cause one more
        // run. It uses this call's repeat value, not that of the nested request.
        ArrangeOnce(repeat);
    } while (m_arrangeAgain && platform::IsWindow(window));
    m_arranging = false;
}

void TopLevelWindow::ArrangeOnce(bool repeat) {
    platform::Rect client;
    if (!platform::GetClientRect(window, client))
        return;
    const platform::Rect rect{client.left + insetLeft, client.top + insetTop, client.right - insetRight,
                              client.bottom - insetBottom};
    // Holding the panels: an arrangement may run script that changes the list.
    std::vector<Child> list = children;
    for (Child& child : list)
        child.panel->BeginLayout();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Child& child = list[i];
        // Once in its life here, a docked panel is shrunk to 10 by 10, so the first pass does not
        // start from whatever size its window was created with.
        if (child.panel->dock != Dock_Fill && !child.preSized) {
            platform::SetWindowPos(child.panel->GetWindow(), 0, 0, 10, 10,
                                   platform::SWP_NOZORDER | platform::SWP_NOREDRAW);
            child.preSized = true;
            // The list is a copy, so the flag must also reach the member list, but only if script
            // has not put another panel at this index.
            if (i < children.size() && children[i].panel == child.panel)
                children[i].preSized = true;
        }
    }
    // First pass: every panel at its current size.
    platform::Rect remaining = rect;
    for (Child& child : list) {
        PanelWindowBase& panel = *child.panel;
        platform::HWND hwnd = panel.GetWindow();
        if (panel.IsHidden() || panel.dock == Dock_None) {
            platform::ShowWindow(hwnd, platform::SW_HIDE);
            continue;
        }
        platform::Rect current;
        platform::GetWindowRect(hwnd, current);
        const platform::Rect placed = PlaceDocked(panel.dock, remaining, current.Width(), current.Height());
        if (placed == current) {
            panel.OnSizeUnchanged();
        } else {
            platform::SetWindowPos(hwnd, placed.left, placed.top, placed.Width(), placed.Height(),
                                   platform::SWP_NOZORDER);
            // A window that only moved gets the same notice as one that stayed put, since its size
            // did not change in either case.
            if (placed.Width() == current.Width() && placed.Height() == current.Height())
                panel.OnSizeUnchanged();
        }
    }
    OnArranged(repeat);
    // Second pass: every panel at the size it wants.
    remaining = rect;
    for (std::size_t i = 0; i < list.size(); ++i) {
        PanelWindowBase& panel = *list[i].panel;
        platform::HWND hwnd = panel.GetWindow();
        if (panel.IsHidden() || panel.dock == Dock_None)
            continue;
        platform::Rect current;
        platform::GetWindowRect(hwnd, current);
        // This placement is a trial on a copy; remaining must stay whole for the measured
        // placement below.
        platform::Rect scratch = remaining;
        platform::Rect placed = PlaceDocked(panel.dock, scratch, current.Width(), current.Height());
        if (placed != current)
            platform::SetWindowPos(hwnd, placed.left, placed.top, placed.Width(), placed.Height(),
                                   platform::SWP_NOZORDER);
        // True when no later panel docks along the same axis. For top, left, bottom, fill it is
        // false for the top panel and true for left and bottom.
        bool lastOfAxis = true;
        for (std::size_t k = i + 1; k < list.size(); ++k) {
            const int later = list[k].panel->dock;
            if ((IsVerticalDock(panel.dock) && IsVerticalDock(later)) ||
                (IsHorizontalDock(panel.dock) && IsHorizontalDock(later)))
                lastOfAxis = false;
        }
        platform::Rect next = scratch;
        for (int step = 0; step < 2; ++step) {
            platform::GetWindowRect(hwnd, current);
            int width = current.Width(), height = current.Height();
            if (IsVerticalDock(panel.dock)) {
                height = panel.PreferredHeight(true);
                // Keeps the space left over even: with 600 remaining and a preferred height of
                // 101, 499 would be left, so the panel gets 102 and leaves 498.
                if (lastOfAxis && (remaining.Height() - height) % 2 != 0)
                    ++height;
            } else if (IsHorizontalDock(panel.dock)) {
                width = panel.PreferredWidth(true);
                if (lastOfAxis && (remaining.Width() - width) % 2 != 0)
                    ++width;
            }
            next = remaining;
            placed = PlaceDocked(panel.dock, next, width, height);
            if (placed != current)
                platform::SetWindowPos(hwnd, placed.left, placed.top, placed.Width(), placed.Height(),
                                       platform::SWP_NOZORDER);
            // A panel that asks for it is measured again at the size just set, since its preferred
            // size may depend on that; while sizing to content one measurement is enough.
            if (step == 0 && (sizingToContent || !panel.NeedsSecondPass()))
                break;
        }
        remaining = next;
    }
    for (Child& child : list) {
        PanelWindowBase& panel = *child.panel;
        // Panels are shown only after both passes, so a new one appears at its final place, and
        // without taking the activation.
        if (!panel.IsHidden() && panel.dock != Dock_None && !platform::IsWindowVisible(panel.GetWindow()))
            platform::ShowWindow(panel.GetWindow(), platform::SW_SHOWNOACTIVATE);
    }
    for (Child& child : list)
        child.panel->EndLayout();
}

bool TopLevelWindow::HandleLayoutMessage(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM,
                                         platform::LRESULT& result) {
    result = 0;
    if (message == core::g_msgWindowContentChanged) {
        if (finished)
            platform::PostMessage(window, core::g_msgWindowDeferredContentChanged, ++contentChangeCounter, 0);
        return true;
    }
    if (message == core::g_msgWindowDeferredContentChanged) {
        // Three quick changes post the numbers 1, 2 and 3; by the time they are handled the
        // counter is 3, so only the last one arranges.
        if (wParam == contentChangeCounter)
            OnDeferredContentChanged();
        return true;
    }
    if (message == core::g_msgWindowGetLayoutParent) {
        result = reinterpret_cast<platform::LRESULT>(this);
        return true;
    }
    return false;
}

TopLevelWindow* TopLevelWindow::FromWindow(platform::HWND hwnd) {
    // HandleLayoutMessage answers with a TopLevelWindow pointer cast to an integer, so the cast
    // back must name exactly that type, not a derived class.
    return reinterpret_cast<TopLevelWindow*>(
        platform::SendMessage(platform::GetRootWindow(hwnd), core::g_msgWindowGetLayoutParent, 0, 0));
}
