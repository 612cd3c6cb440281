#include "input/SnapHitMap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/StraightSnaps.h"

namespace {

constexpr int kCell = 16; // pixels

std::uint64_t g_builds = 0;

bool Skipped(const GeomObjectBase* object) {
    return object->IsHidden() || !object->IsHitTestOn();
}

struct ScreenSegment {
    GeomObjectBase* object;
    Point2d a, b;
};

struct ScreenBox {
    GeomObjectBase* object;
    double left, top, right, bottom;
};

class PolylineCollector final : public DisplayGeometryVisitor {
public:
    std::vector<Point3d> points;
    std::vector<std::size_t> breaks;
    bool VisitPoints(const Point3d*, std::size_t) override { return true; }
    bool VisitPolyline(const Point3d* p, std::size_t count) override {
        breaks.push_back(points.size());
        points.insert(points.end(), p, p + count);
        return true;
    }
    bool VisitFaceMesh(const DisplayMeshChunk&) override { return true; }
};

class ScreenHitMap {
public:
    std::uint64_t camera = 0, revision = 0;
    int width = -1, height = -1;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    std::vector<ScreenSegment> segments;
    std::vector<ScreenBox> faces;
    std::vector<std::pair<GeomObjectBase*, Point2d>> points;
    std::vector<ConstructionLine*> lines;
    std::vector<CComClassPtr<GeomObjectBase>> held; // keeps what the map names alive

    static std::int64_t CellKey(int cx, int cy) { return (std::int64_t(cx) << 32) ^ std::uint32_t(cy); }

    void AddSegment(GeomObjectBase* object, const Point2d& a, const Point2d& b) {
        const std::uint32_t index = static_cast<std::uint32_t>(segments.size());
        segments.push_back({object, a, b});
        const double lo = -2.0 * kCell, hiX = width + 2.0 * kCell, hiY = height + 2.0 * kCell;
        const double x0 = std::clamp(std::min(a.x, b.x), lo, hiX),
                     x1 = std::clamp(std::max(a.x, b.x), lo, hiX);
        const double y0 = std::clamp(std::min(a.y, b.y), lo, hiY),
                     y1 = std::clamp(std::max(a.y, b.y), lo, hiY);
        for (int cx = int(std::floor(x0 / kCell)); cx <= int(std::floor(x1 / kCell)); ++cx)
            for (int cy = int(std::floor(y0 / kCell)); cy <= int(std::floor(y1 / kCell)); ++cy)
                cells[CellKey(cx, cy)].push_back(index);
    }

    void AddCurveSegments(const ViewCamera& cam, Curve* curve) {
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
            if (Skipped(segment.Get()))
                continue;
            PolylineCollector collector;
            segment->VisitDisplayGeometry(collector);
            collector.breaks.push_back(collector.points.size());
            for (std::size_t k = 0; k + 1 < collector.breaks.size(); ++k) {
                for (std::size_t i = collector.breaks[k]; i + 1 < collector.breaks[k + 1]; ++i) {
                    Point2d a, b;
                    if (!cam.ProjectPointInFront(collector.points[i], &a) ||
                        !cam.ProjectPointInFront(collector.points[i + 1], &b))
                        continue;
                    AddSegment(segment.Get(), a, b);
                }
            }
        }
    }

    void Build(Viewport* viewport) {
        ++g_builds;
        const ViewCamera& cam = viewport->GetCamera();
        cells.clear();
        segments.clear();
        faces.clear();
        points.clear();
        lines.clear();
        held.clear();
        width = viewport->GetClientWidth();
        height = viewport->GetClientHeight();
        for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
            GeomObjectBase* o = object.Get();
            if (Skipped(o) || (o->GetFlags() & 0x10))
                continue;
            held.push_back(object);
            if (Curve* curve = AsKind<Curve>(o)) {
                AddCurveSegments(cam, curve);
            } else if (BRep* brep = AsKind<BRep>(o)) {
                for (Curve* edge : brep->GetEdgeCurves())
                    if (!Skipped(edge))
                        AddCurveSegments(cam, edge);
                for (Face* face : brep->GetFaces()) {
                    BoundingBox3d box;
                    if (Skipped(face) || !face->GetBoundingBox(&box) || !box.valid)
                        continue;
                    ScreenBox s{face, 1e300, 1e300, -1e300, -1e300};
                    bool ok = true;
                    box.UpdateCorners();
                    for (const Point3d& corner : box.corners) {
                        Point2d p;
                        if (!cam.ProjectPointInFront(corner, &p)) {
                            ok = false;
                            break;
                        }
                        s.left = std::min(s.left, p.x);
                        s.right = std::max(s.right, p.x);
                        s.top = std::min(s.top, p.y);
                        s.bottom = std::max(s.bottom, p.y);
                    }
                    if (!ok)
                        s = {face, -1e300, -1e300, 1e300, 1e300};
                    faces.push_back(s);
                }
            } else if (ConstructionLine* line = AsConstructionLine(o)) {
                lines.push_back(line);
            } else if (PointObject* point = AsPointObject(o)) {
                Point2d p;
                if (cam.ProjectPointInFront(point->GetPoint(), &p))
                    points.emplace_back(o, p);
            }
        }
        camera = cam.GetChangeCounter();
        revision = GetDatabaseRevision();
    }

    bool Current(Viewport* viewport) const {
        return camera == viewport->GetCamera().GetChangeCounter() && revision == GetDatabaseRevision() &&
               width == viewport->GetClientWidth() && height == viewport->GetClientHeight();
    }
};

double SegmentDistanceSquared(const Point2d& a, const Point2d& b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = a.x + t * dx - x, py = a.y + t * dy - y;
    return px * px + py * py;
}

class DefaultHitTester final : public SnapHitTester {
public:
    void Ensure(Viewport* viewport) override {
        ScreenHitMap& map = m_maps[viewport];
        if (!map.Current(viewport))
            map.Build(viewport);
    }

    void QueryNear(Viewport* viewport, double x, double y, double radius,
                   std::vector<SnapHit>& out) override {
        out.clear();
        Ensure(viewport);
        const ScreenHitMap& map = m_maps[viewport];
        const double r2 = radius * radius;
        std::map<GeomObjectBase*, double> best;
        auto offer = [&](GeomObjectBase* object, double d2) {
            if (d2 > r2)
                return;
            auto [it, added] = best.emplace(object, d2);
            if (!added)
                it->second = std::min(it->second, d2);
        };
        const int c0x = int(std::floor((x - radius) / kCell)), c1x = int(std::floor((x + radius) / kCell));
        const int c0y = int(std::floor((y - radius) / kCell)), c1y = int(std::floor((y + radius) / kCell));
        for (int cx = c0x; cx <= c1x; ++cx)
            for (int cy = c0y; cy <= c1y; ++cy) {
                auto it = map.cells.find(ScreenHitMap::CellKey(cx, cy));
                if (it == map.cells.end())
                    continue;
                for (std::uint32_t index : it->second) {
                    const ScreenSegment& s = map.segments[index];
                    offer(s.object, SegmentDistanceSquared(s.a, s.b, x, y));
                }
            }
        for (const auto& [object, p] : map.points)
            offer(object, (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
        const ViewCamera& cam = viewport->GetCamera();
        for (ConstructionLine* line : map.lines) {
            if (line->GetFlags() & 0x10 || (line->GetDatabaseState() != ObjectDatabaseState_InDatabase))
                continue;
            Point2d a, b;
            if (!cam.ProjectSegmentEnd(line->GetLine(), &a, &b))
                continue;
            const double d = ScreenLineDistance(x, y, a.x, a.y, b.x, b.y);
            offer(line, d * d);
        }
        for (const auto& [object, d2] : best)
            out.push_back({object, d2});
        std::stable_sort(out.begin(), out.end(), [](const SnapHit& a, const SnapHit& b) {
            return a.squaredDistance < b.squaredDistance;
        });
        for (const ScreenBox& box : map.faces)
            if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom)
                out.push_back({box.object, 0});
    }

    bool IsPointVisible(Viewport* viewport, const Point3d& point) override {
        Ensure(viewport);
        const ScreenHitMap& map = m_maps[viewport];
        const ViewCamera& cam = viewport->GetCamera();
        Point2d s;
        if (!cam.ProjectPointInFront(point, &s))
            return false;
        Point3d direction = cam.GetDirection();
        direction.Normalize();
        for (const ScreenBox& box : map.faces) {
            if (s.x < box.left - 1 || s.x > box.right + 1 || s.y < box.top - 1 || s.y > box.bottom + 1)
                continue;
            const Face* face = static_cast<const Face*>(box.object);
            Point3d from;
            if (cam.IsPerspective()) {
                from = cam.GetCameraPoint();
            } else {
                BoundingBox3d faceBox;
                face->GetBoundingBox(&faceBox);
                const double reach =
                    PointDistance(faceBox.min, faceBox.max) + PointDistance(point, faceBox.min) + 1;
                from = point - direction * reach;
            }
            Point3d hit;
            IwPoint2d uv;
            if (!face->IntersectLine(from, point, &hit, &uv))
                continue;
            const double toPoint = PointDistance(from, point), toHit = PointDistance(from, hit);
            if (toHit < toPoint - 1e-6 * (1 + toPoint) - 10 * GetGeometryTolerance())
                return false;
        }
        return true;
    }

private:
    std::map<Viewport*, ScreenHitMap> m_maps;
};

DefaultHitTester& DefaultTester() {
    static DefaultHitTester tester;
    return tester;
}

SnapHitTester* g_tester = nullptr;

} // namespace

SnapHitTester& GetSnapHitTester() {
    return g_tester ? *g_tester : DefaultTester();
}

void SetSnapHitTester(SnapHitTester* tester) {
    g_tester = tester;
}

std::uint64_t GetSnapHitMapBuilds() {
    return g_builds;
}
