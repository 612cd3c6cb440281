/*
 * Wraps the snap tester in use so that faces near the cursor are checked against the viewport's
 * hit-test map. Only QueryNear does work of its own: it takes the base tester's list and removes
 * faces the map does not show there. The other calls go straight to the base. Install and
 * uninstall put the wrapper in and out of the global tester slot.
 */
#include "input/SnapHitTestMap.h"

#include <algorithm>

#include "display/HitTestMap.h"
#include "display/Viewport.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/SnapHitMap.h"

namespace {

class MapFilteredSnapTester final : public SnapHitTester {
public:
    explicit MapFilteredSnapTester(SnapHitTester& base) : m_base(base) {}
    SnapHitTester& Base() { return m_base; }

    void Ensure(Viewport* viewport) override { m_base.Ensure(viewport); }
    void QueryNear(Viewport* viewport, double x, double y, double radius,
                   std::vector<SnapHit>& out) override {
        m_base.QueryNear(viewport, x, y, radius, out);
        // Without a face in the list there is nothing to filter, and the hit-test map need not be
        // built.
        if (!viewport || std::none_of(out.begin(), out.end(), [](const SnapHit& hit) { return IsFace(hit); }))
            return;
        HitTestMap& map = viewport->GetHitTestMap();
        if (FAILED(map.Build(*viewport, HitTestMode_Snapping)) ||
            !map.IsValidFor(*viewport, HitTestMode_Snapping))
            return; // no device: the cell map's answer stands
        // A face counts when the map shows it at the cursor or a pixel next to it.
        std::vector<HitTestHit> seen;
        map.Query(int(std::lround(x)), int(std::lround(y)), 1, seen);
        // Only faces can be removed; curves, lines and points stay, and the remaining hits keep
        // their order.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const SnapHit& hit) {
                                     return IsFace(hit) &&
                                            std::none_of(seen.begin(), seen.end(), [&](const HitTestHit& s) {
                                                return s.object == hit.object && !s.hidden;
                                            });
                                 }),
                  out.end());
    }
    bool IsPointVisible(Viewport* viewport, const Point3d& point) override {
        return m_base.IsPointVisible(viewport, point);
    }
    void QuerySnapPoints(Viewport* viewport, double x, double y, double radius,
                         std::vector<const SnapPointEntry*>& out) override {
        m_base.QuerySnapPoints(viewport, x, y, radius, out);
    }
    void ConstructionLines(Viewport* viewport, std::vector<GeomObjectBase*>& out) override {
        m_base.ConstructionLines(viewport, out);
    }
    bool IsSnapPointVisible(Viewport* viewport, const SnapPointEntry& entry) override {
        return m_base.IsSnapPointVisible(viewport, entry);
    }

private:
    // The null test comes first, so AsKind is never given a null object.
    static bool IsFace(const SnapHit& hit) { return hit.object && AsKind<Face>(hit.object) != nullptr; }

    // Not owned; it must outlive the wrapper.
    SnapHitTester& m_base;
};

MapFilteredSnapTester* g_installed = nullptr;

} // namespace

void InstallHitTestMapSnapping() {
    // A second call must not wrap the wrapper in another one.
    if (g_installed)
        return;
    // The base is fetched before the wrapper is installed; the other way round it would forward to
    // itself.
    g_installed = new MapFilteredSnapTester(GetSnapHitTester());
    SetSnapHitTester(g_installed);
}

void UninstallHitTestMapSnapping() {
    if (!g_installed)
        return;
    // Read before the delete, because the wrapper holds the reference.
    SnapHitTester* base = &g_installed->Base();
    delete g_installed;
    g_installed = nullptr;
    SetSnapHitTester(base == &GetSnapHitTester() ? nullptr : base);
}
