// The viewport manager: the list of view panels, the last active viewport and the deferred-invalidate flag,
// and the exported requests through which the rest of the program asks the viewports to repaint, drop
// cached hit-test data, forget their tags, take views read from a file, or reset and fit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/ViewCamera.h"
#include "platform/Message.h"

class Viewport;
class ViewPanel;

class ViewportManager {
public:
    void Add(ViewPanel* panel);
    void Remove(ViewPanel* panel);
    void Clear();
    const std::vector<ViewPanel*>& GetPanels() const { return m_panels; }

    Viewport* GetLastActiveViewport() const { return m_lastActive; }
    void SetLastActiveViewport(Viewport* viewport) { m_lastActive = viewport; }
    bool IsInvalidateDeferred() const { return m_deferred; }
    void SetInvalidateDeferred(bool deferred) { m_deferred = deferred; }
    std::uint64_t GetLastSeenRevision() const { return m_lastSeenRevision; }
    void SetLastSeenRevision(std::uint64_t revision) { m_lastSeenRevision = revision; }

private:
    std::vector<ViewPanel*> m_panels;
    Viewport* m_lastActive = nullptr;
    bool m_deferred = false;
    std::uint64_t m_lastSeenRevision = 0;
};

ViewportManager& GetViewportManager();

// The document's 64-bit revision, installed by the document (none: nothing moves). Revision 1, a fresh
// document, never counts as a change.
void SetGeometryRevisionSource(std::function<std::uint64_t()> source);
// An observer called with every invalidation of all viewports (beside the viewports themselves).
void SetViewportInvalidator(std::function<void()> invalidate);

// The exported requests.
void InvalidateViewports();
void UpdateViewports();
// Paints the given viewport first, then every other one.
void RedrawViewports(Viewport* viewport);
// The viewports are invalidated once at the next InvalidateViewportsIfGeometryChanged.
void DeferInvalidateViewports();
// After every message: honours a deferred request, then invalidates the viewports that drew an older
// revision when the document's revision moved.
void InvalidateViewportsIfGeometryChanged();
// What drops the cached grid lines of the viewports, installed by the paint that keeps them; every
// grid change also invalidates the viewports.
void SetViewportGridInvalidator(std::function<void()> invalidate);
// After a change of the grid settings: the grids are rebuilt at the next paint.
void InvalidateViewportGrids();
// How many times the grids were invalidated (for code that watches it).
std::uint64_t GetViewportGridInvalidations();
void PreserveHitTestMap(std::uint64_t key);
void InvalidateHitTestMap();
void RemoveAllTags();
// Resets or fits every viewport of every panel (ResetMode_Type); mode 4 also puts the construction plane
// back to the world plane.
void ResetViewports(int mode);
void ResetViewportOfKind(int kind);
void ResetViewportsExcept(bool keepTop, bool keepFront, bool keepRight, bool keep3D);

// How many deferred-invalidate and hit-test requests were made (for code that watches them).
std::uint64_t GetDeferredInvalidateCount();
std::uint64_t GetHitTestMapInvalidations();

// Lookups over all panels.
Viewport* GetLastActiveViewport();
// The viewport under the cursor, else the last active one when shown, else the main panel's shown (or 3D)
// viewport.
Viewport* GetActiveViewport();
void CollectVisibleViewports(std::vector<Viewport*>& list);
// Hands the windows the panels show to the device layer (installed by it), which drops idle adapters.
void ReleaseIdleAdapterDevices();
void SetReleaseIdleAdapterDevicesHook(std::function<void(const std::vector<platform::HWND>&)> hook);

ViewPanel* GetMainViewPanel();
void SetMainViewPanelMode(int mode);

// Views read from a file, applied to the viewport of one kind in every panel. Nothing happens unless the
// camera point, direction and up are finite; the view size goes through SetViewSize (which refuses sizes
// that are not above 0).
void SetViewOfViewportKind(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                           const Point3d& up, const Point3d* target, double viewSize, bool perspective,
                           int kind);
void SetView3D(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
               const Point3d& up, const Point3d* target, double viewSize, bool perspective);
void SetViewTop(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                const Point3d& up, double viewSize, bool reversed);
void SetViewFront(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                  const Point3d& up, double viewSize, bool reversed);
void SetViewRight(const ParamPlane& cplane, const Point3d& cameraPoint, const Point3d& direction,
                  const Point3d& up, double viewSize, bool reversed);
