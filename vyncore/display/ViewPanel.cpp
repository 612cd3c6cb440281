/*
 * Keeps four viewports in one panel window and arranges them as a two-by-two split or with one
 * filling the panel. Place and WM_SIZE bring in a new place or size, SetMode a new arrangement,
 * and both end in Layout. The viewports are owned by m_viewports but reached through the raw
 * pointers in m_list, so the loops over the panel need a successful Create first. Script calls
 * choose viewports by name, and changes of mode or hidden controls are reported through Fire.
 */
#include "display/ViewPanel.h"

#include <algorithm>
#include <cmath>

#include "display/ViewportManager.h"
#include "display/ViewportScript.h"
#include "platform/Text.h"

namespace {

struct ModeName {
    const char16_t* name;
    int mode;
};

// The order matters for ViewPanelModeName, which takes the first match: "bottom", "back" and
// "left" share the values of "top", "front" and "right" and must stay behind them.
constexpr ModeName kModeNames[] = {
    {u"split", ViewPanelMode_Split}, {u"3d", ViewPanelMode_3D},       {u"top", ViewPanelMode_Top},
    {u"front", ViewPanelMode_Front}, {u"right", ViewPanelMode_Right}, {u"bottom", ViewPanelMode_Top},
    {u"back", ViewPanelMode_Front},  {u"left", ViewPanelMode_Right},
};

// The ortho viewport a view name selects: top/bottom, front/back, right/left; -1 for other names.
int OrthoKindOfName(std::u16string_view name) {
    if (platform::EqualsNoCase(name, u"top") || platform::EqualsNoCase(name, u"bottom"))
        return ViewportKind_Top;
    if (platform::EqualsNoCase(name, u"front") || platform::EqualsNoCase(name, u"back"))
        return ViewportKind_Front;
    if (platform::EqualsNoCase(name, u"right") || platform::EqualsNoCase(name, u"left"))
        return ViewportKind_Right;
    return -1;
}

// Index into the panel's list (3D, top, front, right) of a kind.
int ListIndex(ViewportKind kind) {
    switch (kind) {
    case ViewportKind_3D:
        return 0;
    case ViewportKind_Top:
        return 1;
    case ViewportKind_Front:
        return 2;
    default:
        return 3;
    }
}

} // namespace

int ViewPanelModeFromName(std::u16string_view name) {
    for (const ModeName& entry : kModeNames)
        if (platform::EqualsNoCase(name, entry.name))
            return entry.mode;
    return ViewPanelMode_None;
}

const char16_t* ViewPanelModeName(int mode) {
    for (const ModeName& entry : kModeNames)
        if (entry.mode == mode)
            return entry.name;
    return nullptr;
}

ViewPanel::ViewPanel() = default;

// The panel leaves the manager first, so that it cannot be reached from there while its viewports
// go, and the viewports go before the window they were created in. DestroyWindow can lead to
// WM_DESTROY and so to a second Remove.
ViewPanel::~ViewPanel() {
    GetViewportManager().Remove(this);
    ReleaseViewPanelScript(m_script);
    for (std::unique_ptr<Viewport>& viewport : m_viewports)
        viewport.reset();
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
}

bool ViewPanel::Create(platform::HWND parent) {
    if (!(parent ? platform::Window::CreateChild(parent) : platform::Window::Create()))
        return false;
    const ViewportKind kinds[4] = {ViewportKind_3D, ViewportKind_Top, ViewportKind_Front, ViewportKind_Right};
    // The order of the kinds must agree with ListIndex, by which GetViewport finds its entry.
    for (int i = 0; i < 4; ++i) {
        m_viewports[i] = std::make_unique<Viewport>();
        m_viewports[i]->Create(GetHwnd(), this, kinds[i]);
        m_list[i] = m_viewports[i].get();
    }
    GetViewportManager().Add(this);
    // The mode is still None here, so this counts as a change: it makes the first layout and then
    // runs RemoveTags, which needs all four entries of m_list.
    SetMode(ViewPanelMode_Split);
    return true;
}

Viewport* ViewPanel::GetViewport(ViewportKind kind) const {
    return m_list[ListIndex(kind)];
}

// A child window is positioned in its parent's client coordinates, so the parent's client origin
// is subtracted: with that origin at (100, 50), a screen left of 300 becomes 200. Without a parent
// the offset stays zero.
void ViewPanel::Place(const PixelRect& screen) {
    m_screenRect = screen;
    int x = 0, y = 0;
    if (const platform::HWND parent = GetParent())
        ViewportClientToScreen(parent, &x, &y);
    platform::SetWindowPos(GetHwnd(), screen.left - x, screen.top - y, screen.Width(), screen.Height(),
                           platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    // Laid out again also when only the place changed.
    platform::SendMessage(GetHwnd(), vynmsg::WM_SIZE, 0,
                          vynmsg::MakePointParam(screen.Width(), screen.Height()));
}

const PixelRect& ViewPanel::GetScreenRect() const {
    // A child moves along with its parent, so its rectangle is worked out afresh on each call from
    // the client origin and the last size WM_SIZE stored. Without a parent the stored rectangle is
    // returned.
    int x = 0, y = 0;
    if (GetParent() && ViewportClientToScreen(GetHwnd(), &x, &y))
        m_screenRect = {x, y, x + m_width, y + m_height};
    return m_screenRect;
}

void ViewPanel::Layout() {
    // Guards a WM_SIZE that arrives while Create is still making the window and no viewport
    // exists.
    if (m_mode == ViewPanelMode_None || !m_list[0])
        return;
    const int W = m_width, H = m_height;
    const int sx = int(std::floor(W * double(m_splitX))), sy = int(std::floor(H * double(m_splitY)));
    // The split's outer size is rounded down to even numbers. With W = 801 and a split of 0.5, sx
    // is 400 and W2 is 800, so both columns are 400 wide and the last pixel column stays
    // uncovered.
    const int W2 = W - (W % 2), H2 = H - (H % 2);
    const PixelRect panel = GetScreenRect();
    auto at = [&](int x, int y, int w, int h) {
        return PixelRect{panel.left + x, panel.top + y, panel.left + x + w, panel.top + y + h};
    };
    Viewport* top = GetViewport(ViewportKind_Top);
    Viewport* front = GetViewport(ViewportKind_Front);
    Viewport* view3d = GetViewport(ViewportKind_3D);
    Viewport* right = GetViewport(ViewportKind_Right);
    if (IsSingleViewportMode()) {
        Viewport* shown = GetShownViewport();
        for (Viewport* viewport : m_list)
            if (viewport != shown && viewport->IsVisible())
                viewport->Place(viewport->GetScreenRect(), false);
        shown->Place(at(0, 0, W, H), true);
    } else {
        top->Place(at(0, 0, sx, sy), true);
        front->Place(at(0, sy, sx, H2 - sy), true);
        view3d->Place(at(sx, 0, W2 - sx, sy), true);
        right->Place(at(sx, sy, W2 - sx, H2 - sy), true);
    }
}

// The listener is told last, when the new arrangement is in place. None leaves the viewports where
// they are, and a value outside the enumeration is laid out as a split.
void ViewPanel::SetMode(int mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    Layout();
    RemoveTags();
    Fire(ViewPanelProperty_Mode);
}

Viewport* ViewPanel::GetShownViewport() const {
    switch (m_mode) {
    case ViewPanelMode_3D:
        return GetViewport(ViewportKind_3D);
    case ViewPanelMode_Top:
        return GetViewport(ViewportKind_Top);
    case ViewPanelMode_Front:
        return GetViewport(ViewportKind_Front);
    case ViewPanelMode_Right:
        return GetViewport(ViewportKind_Right);
    default:
        return nullptr;
    }
}

platform::HWND ViewPanel::GetShownViewportWindow() const {
    Viewport* shown = GetShownViewport();
    return shown ? shown->GetHwnd() : nullptr;
}

HRESULT ViewPanel::ReverseView(const char16_t* name) {
    if (!name || !*name)
        return E_INVALIDARG;
    const int kind = OrthoKindOfName(name);
    // Either name of a pair toggles the same viewport, so "bottom" twice ends where it began. "3d"
    // and unknown names change nothing and still give S_OK.
    if (kind >= 0) {
        Viewport* viewport = GetViewport(ViewportKind(kind));
        viewport->SetReversed(!viewport->IsReversed());
    }
    return S_OK;
}

HRESULT ViewPanel::PutHideViewControls(bool hide) {
    if (hide == m_hideViewControls)
        return S_OK;
    m_hideViewControls = hide;
    Fire(ViewPanelProperty_HideViewControls);
    InvalidateViewports();
    // Showing the controls again activates no viewport by itself; that waits for the next
    // SetViewControlsViewport.
    if (hide)
        SetViewControlsViewport(nullptr);
    return S_OK;
}

HRESULT ViewPanel::SetSize(std::uint32_t width, std::uint32_t height) {
    // One zero is enough to ask for the automatic arrangement, and without an arranger the call
    // then does nothing. A real size keeps the top left corner.
    if (width != 0 && height != 0) {
        Place({m_screenRect.left, m_screenRect.top, m_screenRect.left + int(width),
               m_screenRect.top + int(height)});
    } else if (m_arrangeParent) {
        m_arrangeParent();
    }
    return S_OK;
}

HRESULT ViewPanel::GetViewportByName(const char16_t* name, Viewport** viewport) {
    if (!viewport)
        return E_POINTER;
    *viewport = nullptr;
    if (!name || !*name)
        return S_OK;
    const int kind = OrthoKindOfName(name);
    if (kind >= 0)
        *viewport = GetViewport(ViewportKind(kind));
    else if (platform::EqualsNoCase(name, u"3d"))
        *viewport = GetViewport(ViewportKind_3D);
    return S_OK;
}

void ViewPanel::SetViewControlsViewport(Viewport* viewport) {
    // While the controls are hidden every viewport is switched off, whichever was asked for. Only
    // a viewport whose state changes is invalidated, so repeating a call costs no redraw.
    Viewport* target = m_hideViewControls ? nullptr : viewport;
    for (Viewport* v : m_list) {
        if (v == target) {
            if (!v->IsViewControlsActive()) {
                v->SetViewControlsActive(true);
                v->Invalidate();
            }
        } else if (v->IsViewControlsActive()) {
            v->SetViewControlsActive(false);
            v->Invalidate();
        }
    }
}

void ViewPanel::SetViewLabelReversed(ViewportKind kind, bool reversed) {
    // The array has three slots indexed by the kind itself, so the 3D kind must not reach it.
    if (kind == ViewportKind_3D)
        return;
    m_labelReversed[kind] = reversed;
}

bool ViewPanel::IsViewLabelReversed(ViewportKind kind) const {
    return kind != ViewportKind_3D && m_labelReversed[kind];
}

void ViewPanel::SetViewTab(ViewportKind kind, IDispatch* tab) {
    if (kind >= ViewportKind_Top && kind <= ViewportKind_Right)
        m_viewTabs[kind] = tab;
}

IDispatch* ViewPanel::GetViewTab(ViewportKind kind) const {
    return kind >= ViewportKind_Top && kind <= ViewportKind_Right ? m_viewTabs[kind].Get() : nullptr;
}

void ViewPanel::Fire(int dispid) {
    if (m_propertyListener)
        m_propertyListener(dispid);
}

void ViewPanel::InvalidateViewports() {
    for (Viewport* v : m_list)
        v->Invalidate();
}

void ViewPanel::UpdateViewports() {
    for (Viewport* v : m_list)
        v->Update();
}

void ViewPanel::RedrawViewports(Viewport* except) {
    for (Viewport* v : m_list)
        if (v != except) {
            v->Invalidate();
            v->Update();
        }
}

void ViewPanel::PreserveHitTestMap(std::uint64_t key) {
    for (Viewport* v : m_list)
        v->StampHitTestMap(key);
}

void ViewPanel::InvalidateHitTestMap() {
    for (Viewport* v : m_list)
        v->InvalidateHitTestMap();
}

void ViewPanel::InvalidateIfDocumentChanged() {
    for (Viewport* v : m_list)
        v->InvalidateIfDocumentChanged();
}

void ViewPanel::RemoveTags() {
    for (Viewport* v : m_list)
        v->RemoveTags(false);
}

void ViewPanel::CollectShownViewportWindows(std::vector<platform::HWND>& list) const {
    // Windows are appended without clearing the list, so one list can gather those of several
    // panels.
    if (IsSingleViewportMode()) {
        Viewport* shown = GetShownViewport();
        if (shown->IsVisible())
            list.push_back(shown->GetHwnd());
        return;
    }
    for (Viewport* v : m_list)
        if (v->IsVisible())
            list.push_back(v->GetHwnd());
}

void ViewPanel::ResetViewports(int mode) {
    Viewport* view3d = GetViewport(ViewportKind_3D);
    Viewport* top = GetViewport(ViewportKind_Top);
    // Starts as the requested mode, which the other views then follow if ResetOrFit leaves it
    // unwritten.
    int reported = mode;
    view3d->ResetOrFit(mode, &reported);
    // All four show the same thing: the 3D view's outcome decides for the others.
    top->ResetOrFit(reported);
    // Read only after the top view is reset, so that front and right look at its new target.
    const Point3d target = top->GetTarget();
    GetViewport(ViewportKind_Front)->ResetOrFit(reported, nullptr, &target);
    GetViewport(ViewportKind_Right)->ResetOrFit(reported, nullptr, &target);
    // The three views share the largest size, and so one scale, with none smaller than its own
    // result: 40, 60 and 25 all become 60.
    double size = 0;
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right})
        size = std::max(size, GetViewport(kind)->GetCamera().GetViewSize());
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right}) {
        GetViewport(kind)->GetCamera().SetViewSize(size);
        GetViewport(kind)->Invalidate();
    }
}

platform::LRESULT ViewPanel::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
    if (message == vynmsg::WM_SIZE) {
        // The mask undoes a sign extension of the 16-bit halves: a width of 40000 read as -25536
        // is 40000 again. The size must be stored before GetScreenRect, which builds a child's
        // rectangle from it, and Layout needs both.
        m_width = vynmsg::PointParamX(lParam) & 0xffff;
        m_height = vynmsg::PointParamY(lParam) & 0xffff;
        m_screenRect.right = m_screenRect.left + m_width;
        m_screenRect.bottom = m_screenRect.top + m_height;
        GetScreenRect();
        Layout();
        ReleaseIdleAdapterDevices();
        return 0;
    }
    if (message == vynmsg::WM_PAINT)
        return 0;
    if (message == platform::WM_DESTROY)
        GetViewportManager().Remove(this);
    return platform::Window::WindowProc(message, wParam, lParam);
}

void SyncLinkedOrthoViews(Viewport* viewport) {
    if (!GetViewNavigationSettings().LinkOrthoViews || !viewport || viewport->GetCamera().IsPerspective())
        return;
    bool anyVisible = false;
    for (ViewPanel* panel : GetViewportManager().GetPanels())
        for (Viewport* other : panel->GetViewports()) {
            // The projection decides, not the kind, so a 3D viewport with a parallel camera is
            // linked too.
            if (other == viewport || other->GetCamera().IsPerspective())
                continue;
            ViewCamera& camera = other->GetCamera();
            // The distance must be measured before the target is replaced. The camera then stands
            // that far behind the new target: with d = 10, direction (0, 0, -1) and target (5, 0,
            // 0) it lands at (5, 0, 10).
            const double d = PointDistance(camera.GetCameraPoint(), other->GetTarget());
            other->SetTarget(viewport->GetTarget());
            camera.SetCameraLocation(other->GetTarget() - camera.GetDirection() * d);
            camera.SetViewSize(viewport->GetCamera().GetViewSize());
            other->Invalidate();
            anyVisible = anyVisible || other->IsVisible();
        }
    if (anyVisible)
        viewport->Update();
}

bool IsDwmCompositionEnabled() {
    return false;
}
