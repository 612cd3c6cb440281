/*
 * Lays out child panels inside one child window and acts as a single panel towards its own parent.
 * Children are shared objects that hold a raw listener pointer back to this panel, which the
 * destructor must remove. Size and state questions are answered by combining the children's
 * answers. ArrangeChildren does the placing, on WM_SIZE or when the size stayed the same.
 */
#include "ui/LayoutPanel.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/DockLayout.h"

#include <algorithm>

namespace {
std::vector<LayoutPanel*>& Live() {
    // Allocated and never freed, so panels destroyed during program exit can still remove
    // themselves from it.
    static auto* panels = new std::vector<LayoutPanel*>;
    return *panels;
}
} // namespace

std::shared_ptr<LayoutPanel> LayoutPanel::Create(platform::HWND parent) {
    // The constructor is private, which rules out make_shared. If the window cannot be made, the
    // panel dies before it was listed, and the destructor's erase then finds nothing.
    std::shared_ptr<LayoutPanel> panel(new LayoutPanel);
    if (!panel->CreateChild(parent))
        return nullptr;
    if (platform::gtk::IsGtkReady())
        platform::gtk::AttachChild(*panel);
    platform::ShowWindow(panel->GetHwnd(), platform::SW_SHOWNOACTIVATE);
    Live().push_back(panel.get());
    return panel;
}

LayoutPanel::~LayoutPanel() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Children may outlive this panel through other owners; a listener left behind would dangle.
    for (auto& child : m_children)
        child->listeners.erase(std::remove(child->listeners.begin(), child->listeners.end(), this),
                               child->listeners.end());
}

const std::vector<LayoutPanel*>& LayoutPanel::LivePanels() {
    return Live();
}

void LayoutPanel::AddChild(std::shared_ptr<PanelWindowBase> child) {
    if (!child)
        return;
    // Must precede the move below, which leaves child empty.
    child->listeners.push_back(this);
    m_children.push_back(std::move(child));
}

// Top 300x40 and Bottom 200x20 give 300x60; Left 100x200 and Right 50x150 give 150x200. The
// panel's own scroll-bar argument is ignored.
void LayoutPanel::Measure(int& width, int& height, bool) {
    width = height = 0;
    for (auto& child : m_children) {
        int w = 0, h = 0;
        child->Measure(w, h, child->dock == Dock_Fill);
        switch (child->dock) {
        case Dock_Top:
        case Dock_Bottom:
            height += h;
            width = std::max(width, w);
            break;
        case Dock_Left:
        case Dock_Right:
            width += w;
            height = std::max(height, h);
            break;
        case Dock_Fill:
            width += w;
            height += h;
            break;
        default:
            break;
        }
    }
}

bool LayoutPanel::IsReady() {
    return std::all_of(m_children.begin(), m_children.end(), [](auto& c) { return c->IsReady(); });
}

// A panel still loading does not count as hidden; one without children is both ready and hidden.
bool LayoutPanel::IsHidden() {
    return IsReady() &&
           std::all_of(m_children.begin(), m_children.end(), [](auto& c) { return c->IsHidden(); });
}

void LayoutPanel::BeginLayout() {
    for (auto& child : m_children)
        child->BeginLayout();
}

void LayoutPanel::EndLayout() {
    for (auto& child : m_children)
        child->EndLayout();
}

bool LayoutPanel::NeedsSecondPass() {
    bool any = false;
    for (auto& child : m_children)
        any = child->NeedsSecondPass() || any;
    return any;
}

void LayoutPanel::OnChildContentChanged(PanelWindowBase*) {
    // Changes reported while a child is still loading are dropped, not kept for later.
    if (IsReady())
        NotifyContentChanged();
}

void LayoutPanel::ArrangeChildren() {
    platform::Rect remaining;
    if (!platform::GetClientRect(GetHwnd(), remaining))
        return;
    // Measuring can run script that changes m_children; the copy keeps the loop valid and the
    // children alive.
    std::vector<std::shared_ptr<PanelWindowBase>> list = m_children;
    for (auto& child : list) {
        platform::HWND hwnd = child->GetWindow();
        // A child that is not ready takes no space.
        if (!child->IsReady() || !platform::IsWindow(hwnd))
            continue;
        const int dock = child->dock;
        if (dock < Dock_Top || dock > Dock_Fill)
            continue;
        // Only the size along the panel's side is asked of it (measuring a page runs script).
        const int width =
            dock == Dock_Left || dock == Dock_Right ? child->PreferredWidth(false) : remaining.Width();
        const int height =
            dock == Dock_Top || dock == Dock_Bottom ? child->PreferredHeight(false) : remaining.Height();
        const platform::Rect r = PlaceDocked(dock, remaining, width, height);
        platform::Rect current;
        platform::GetWindowRect(hwnd, current);
        // A visible window already at its rectangle is left alone, which spares a needless resize.
        if (current != r || !platform::IsWindowVisible(hwnd))
            platform::SetWindowPos(hwnd, r.left, r.top, r.Width(), r.Height(),
                                   platform::SWP_SHOWWINDOW | platform::SWP_NOACTIVATE |
                                       platform::SWP_NOZORDER);
    }
}

platform::LRESULT LayoutPanel::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    // Answered here without passing it to the base class.
    if (message == platform::WM_SIZE) {
        ArrangeChildren();
        return 0;
    }
    return platform::Window::WindowProc(message, wParam, lParam);
}
