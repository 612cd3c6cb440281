/*
 * Carries requests for the viewports to the registered view panels, which apply them to the
 * viewports they hold. One shared manager object keeps the panel list, the last active viewport,
 * the deferred flag and the revision seen last. Hooks are installed from outside, and an empty one
 * is skipped. A document change reaches the panels when InvalidateViewportsIfGeometryChanged runs:
 * it first serves a pending deferral, then compares revisions. Views read from a file all pass
 * through SetViewOfViewportKind, whichever wrapper they enter by.
 */
#include "display/ViewportManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "display/ViewPanel.h"
#include "display/Viewport.h"

namespace {

std::function<std::uint64_t()> g_revisionSource;
std::function<void()> g_invalidator;
std::function<void(const std::vector<platform::HWND>&)> g_releaseIdleAdapters;
// The counters are atomic, so they can be read while another thread raises them; they count
// requests, not repaints.
std::atomic<std::uint64_t> g_deferredInvalidates{0};
std::atomic<std::uint64_t> g_hitTestInvalidations{0};
std::function<void()> g_gridInvalidator;
std::atomic<std::uint64_t> g_gridInvalidations{0};

template <class F> void ForEachPanel(F f) {
    // A copy: a request may create or remove panels.
    const std::vector<ViewPanel*> panels = GetViewportManager().GetPanels();
    for (ViewPanel* panel : panels)
        f(panel);
}

bool IsFinitePoint(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

// Adding a panel twice has no effect, so no request reaches it twice. The order of adding matters:
// GetMainViewPanel falls back to the first entry.
void ViewportManager::Add(ViewPanel* panel) {
    if (std::find(m_panels.begin(), m_panels.end(), panel) == m_panels.end())
        m_panels.push_back(panel);
}

void ViewportManager::Remove(ViewPanel* panel) {
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
    // Asks the viewport for its panel, so a panel must be removed while its viewports still exist.
    // The manager holds plain pointers and deletes nothing.
    if (m_lastActive && m_lastActive->GetPanel() == panel)
        m_lastActive = nullptr;
}

void ViewportManager::Clear() {
    m_panels.clear();
    m_lastActive = nullptr;
}

ViewportManager& GetViewportManager() {
    // Built at the first call, so code that runs during static initialisation can already register
    // panels.
    static ViewportManager manager;
    return manager;
}

void SetGeometryRevisionSource(std::function<std::uint64_t()> source) {
    g_revisionSource = std::move(source);
    // The current revision becomes the baseline, so installing a source does not itself count as a
    // change. Without a source the baseline is 0.
    GetViewportManager().SetLastSeenRevision(g_revisionSource ? g_revisionSource() : 0);
}

void SetViewportInvalidator(std::function<void()> invalidate) {
    g_invalidator = std::move(invalidate);
}

void InvalidateViewports() {
    ForEachPanel([](ViewPanel* panel) { panel->InvalidateViewports(); });
    if (g_invalidator)
        g_invalidator();
}

void UpdateViewports() {
    ForEachPanel([](ViewPanel* panel) { panel->UpdateViewports(); });
}

void RedrawViewports(Viewport* viewport) {
    if (viewport) {
        viewport->Invalidate();
        viewport->Update();
    }
    // The panels get the pointer too, so that they can tell which viewport has already been
    // painted. With null no viewport goes first.
    ForEachPanel([&](ViewPanel* panel) { panel->RedrawViewports(viewport); });
}

void DeferInvalidateViewports() {
    g_deferredInvalidates.fetch_add(1);
    // A flag, not a queue: five requests before the next check raise the counter by five but cause
    // one invalidation.
    GetViewportManager().SetInvalidateDeferred(true);
}

void InvalidateViewportsIfGeometryChanged() {
    ViewportManager& manager = GetViewportManager();
    if (manager.IsInvalidateDeferred()) {
        // Cleared before the panels are told, so a deferral made while they handle the request
        // stays pending for the next call.
        manager.SetInvalidateDeferred(false);
        InvalidateViewports();
    }
    if (!g_revisionSource)
        return;
    const std::uint64_t revision = g_revisionSource();
    // With 7 seen last, a reading of 8 goes on and is stored, and the next reading of 8 returns
    // here.
    if (revision == 1 || revision == manager.GetLastSeenRevision())
        return;
    // Stored before the panels and the observer run, so a nested call with the same revision does
    // not notify them again.
    manager.SetLastSeenRevision(revision);
    ForEachPanel([](ViewPanel* panel) { panel->InvalidateIfDocumentChanged(); });
    if (g_invalidator)
        g_invalidator();
}

void PreserveHitTestMap(std::uint64_t key) {
    ForEachPanel([&](ViewPanel* panel) { panel->PreserveHitTestMap(key); });
}

void InvalidateHitTestMap() {
    g_hitTestInvalidations.fetch_add(1);
    ForEachPanel([](ViewPanel* panel) { panel->InvalidateHitTestMap(); });
}

void RemoveAllTags() {
    ForEachPanel([](ViewPanel* panel) { panel->RemoveTags(); });
}

std::uint64_t GetDeferredInvalidateCount() {
    return g_deferredInvalidates.load();
}

std::uint64_t GetHitTestMapInvalidations() {
    return g_hitTestInvalidations.load();
}

void ResetViewports(int mode) {
    if (mode == 4) {
        const ViewportServices& services = GetViewportServices();
        // Runs before the panels reset, so their viewports are reset with the plane already back
        // in place.
        if (services.resetConstructionPlane)
            services.resetConstructionPlane();
    }
    ForEachPanel([&](ViewPanel* panel) { panel->ResetViewports(mode); });
}

void ResetViewportOfKind(int kind) {
    ForEachPanel([&](ViewPanel* panel) { panel->GetViewport(ViewportKind(kind))->ResetOrFit(2); });
}

void ResetViewportsExcept(bool keepTop, bool keepFront, bool keepRight, bool keep3D) {
    // With nothing to keep, one pass over the panels resets everything. Otherwise each kind is
    // reset on its own: keeping top and 3D resets front and right, also with mode 2.
    if (!keepTop && !keepFront && !keepRight && !keep3D) {
        ResetViewports(2);
        return;
    }
    if (!keepTop)
        ResetViewportOfKind(ViewportKind_Top);
    if (!keepFront)
        ResetViewportOfKind(ViewportKind_Front);
    if (!keepRight)
        ResetViewportOfKind(ViewportKind_Right);
    if (!keep3D)
        ResetViewportOfKind(ViewportKind_3D);
}

Viewport* GetLastActiveViewport() {
    return GetViewportManager().GetLastActiveViewport();
}

Viewport* GetActiveViewport() {
    if (Viewport* under = GetViewportUnderCursor())
        return under;
    Viewport* last = GetLastActiveViewport();
    // The last active viewport may have been hidden since it was recorded, so it counts only while
    // visible.
    if (last && last->IsVisible())
        return last;
    ViewPanel* panel = GetMainViewPanel();
    if (!panel)
        return nullptr;
    if (Viewport* shown = panel->GetShownViewport())
        return shown;
    return panel->GetViewport(ViewportKind_3D);
}

// Appends to the list without clearing it, so the caller decides whether earlier entries stay.
void CollectVisibleViewports(std::vector<Viewport*>& list) {
    ForEachPanel([&](ViewPanel* panel) {
        for (Viewport* v : panel->GetViewports())
            if (v->IsVisible())
                list.push_back(v);
    });
}

void ReleaseIdleAdapterDevices() {
    if (!g_releaseIdleAdapters)
        return;
    std::vector<platform::HWND> windows;
    // The windows of all panels are gathered into one list before the hook is called, since a call
    // per panel would leave out windows that other panels still show.
    ForEachPanel([&](ViewPanel* panel) { panel->CollectShownViewportWindows(windows); });
    g_releaseIdleAdapters(windows);
}

void SetReleaseIdleAdapterDevicesHook(std::function<void(const std::vector<platform::HWND>&)> hook) {
    g_releaseIdleAdapters = std::move(hook);
}

ViewPanel* GetMainViewPanel() {
    const ViewportServices& services = GetViewportServices();
    // Once this service is installed its answer is final, even when it is null; the first panel is
    // not tried then.
    if (services.getMainViewPanel)
        return services.getMainViewPanel();
    // Until the main window says otherwise, the first panel made is the main one.
    const std::vector<ViewPanel*>& panels = GetViewportManager().GetPanels();
    return panels.empty() ? nullptr : panels.front();
}

void SetMainViewPanelMode(int mode) {
    if (ViewPanel* panel = GetMainViewPanel())
        panel->SetMode(mode);
}

void SetViewOfViewportKind(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                           const Point3d& up, const Point3d* target, double viewSize, bool perspective,
                           int kind) {
    if (!IsFinitePoint(cameraPoint) || !IsFinitePoint(direction) || !IsFinitePoint(up))
        return;
    ForEachPanel([&](ViewPanel* panel) {
        Viewport* viewport = panel->GetViewport(ViewportKind(kind));
        viewport->SetConstructionPlane(cplane);
        ViewCamera& camera = viewport->GetCamera();
        // Only a 3D viewport takes the projection from the caller; for other kinds the perspective
        // argument has no effect.
        if (viewport->Is3D() && camera.IsPerspective() != perspective) {
            // The projection follows the file; the stored size below is the file's.
            if (perspective)
                camera.SetPerspective();
            else
                camera.SetParallel();
        }
        camera.SetCameraFrame(cameraPoint, direction, up);
        camera.SetViewSize(viewSize);
        // Read back after SetCameraFrame, so the target is worked out from the frame the camera
        // holds, not from the raw arguments.
        const Point3d& p = camera.GetCameraPoint();
        const Point3d& d = camera.GetDirection();
        // The default target lies ten direction lengths ahead: from (0,0,0) looking along (0,0,-1)
        // it is (0,0,-10). A given target is replaced by its closest point on the view line, which
        // keeps the camera looking straight at it.
        Point3d t = p + d * 10;
        if (target)
            Line3d(p, p + d).ClosestPoint(*target, &t);
        // A target on the camera plane or behind it cannot be looked at, so the default point
        // ahead is used again.
        if (camera.GetCameraPlane().Evaluate(t) <= 1e-12)
            t = p + d * 10;
        viewport->SetTarget(t);
        viewport->Invalidate();
    });
}

void SetView3D(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
               const Point3d& up, const Point3d* target, double viewSize, bool perspective) {
    SetViewOfViewportKind(cplane, cameraPoint, direction, up, target, viewSize, perspective, ViewportKind_3D);
}

namespace {

void SetOrthoView(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                  const Point3d& up, double viewSize, bool reversed, ViewportKind kind) {
    // Passes no target, so the viewport's target is the default point ahead of the camera.
    SetViewOfViewportKind(cplane, cameraPoint, direction, up, nullptr, viewSize, false, kind);
    if (reversed)
        ForEachPanel([&](ViewPanel* panel) { panel->SetViewLabelReversed(kind, true); });
}

} // namespace

void SetViewTop(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                const Point3d& up, double viewSize, bool reversed) {
    SetOrthoView(cplane, cameraPoint, direction, up, viewSize, reversed, ViewportKind_Top);
}

void SetViewFront(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                  const Point3d& up, double viewSize, bool reversed) {
    SetOrthoView(cplane, cameraPoint, direction, up, viewSize, reversed, ViewportKind_Front);
}

void SetViewRight(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                  const Point3d& up, double viewSize, bool reversed) {
    SetOrthoView(cplane, cameraPoint, direction, up, viewSize, reversed, ViewportKind_Right);
}

void SetViewportGridInvalidator(std::function<void()> invalidate) {
    g_gridInvalidator = std::move(invalidate);
}

void InvalidateViewportGrids() {
    g_gridInvalidations.fetch_add(1);
    // The cached lines are dropped before the viewports are invalidated, so the repaint that
    // follows does not draw the old grid.
    if (g_gridInvalidator)
        g_gridInvalidator();
    InvalidateViewports();
}

std::uint64_t GetViewportGridInvalidations() {
    return g_gridInvalidations.load();
}
