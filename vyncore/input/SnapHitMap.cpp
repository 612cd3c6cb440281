/*
 * Answers cursor queries for object snapping from a map of projected geometry kept per viewport.
 * Build walks the document once and files curve pieces, snap points and face boxes under 16-pixel
 * screen cells, so a query looks only at the cells its radius touches. QueryNear, QuerySnapPoints,
 * ConstructionLines and IsPointVisible go through Ensure, which rebuilds the map when one of the
 * stamps checked by Current differs. Visibility is settled in steps of rising cost: face cell,
 * screen box, depth, box in space, display mesh and at last the kernel.
 */
#include "input/SnapHitMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/DisplayMesh.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/SnapCandidates.h"
#include "input/StraightSnaps.h"

namespace {

// Build and the queries must divide by the same size, or a lookup lands in the wrong cell. Pixel
// 35 falls in cell 2, since 35 / 16 is about 2.19.
constexpr int kCell = 16; // pixels

// Counts the builds for all viewports together; nothing here resets it.
std::uint64_t g_builds = 0;

// Applied to document objects and also to the segments, edges and faces inside them, so a shown
// BRep can still have a single edge left out.
bool Skipped(const GeomObjectBase* object) {
    return object->IsHidden() || !object->IsHitTestOn();
}

// One straight piece of a display polyline, in pixels. It names its curve segment by index, so
// QueryNear can keep the best distance per object in a plain array.
struct ScreenSegment {
    std::uint32_t object; // index into the map's objects
    Point2d a, b;
};

// The screen rectangle and the depth only rule faces out cheaply. When a corner does not project,
// Build stores a rectangle of ±1e300 and a depth of -1e300, so neither test can reject the face.
struct ScreenBox {
    GeomObjectBase* object;
    double left, top, right, bottom;
    double nearestDepth; // of the face's box corners; 0 when not known
    BoundingBox3d box;
};

// The segment from a to b passes through the box widened by the margin (slab test).
bool SegmentMeetsBox(const Point3d& a, const Point3d& b, const BoundingBox3d& box, double margin) {
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        // Indexing from the address of x relies on x, y and z being three consecutive doubles in
        // Point3d.
        const double from = (&a.x)[k], d = (&b.x)[k] - from;
        const double lo = (&box.min.x)[k] - margin, hi = (&box.max.x)[k] + margin;
        // A segment parallel to this slab lies inside it for its whole length or not at all, and
        // the division below would have no usable divisor.
        if (std::fabs(d) < 1e-300) {
            if (from < lo || from > hi)
                return false;
            continue;
        }
        // With from = 0, d = 10 and a widened slab of 3 to 7, the segment is inside for t from 0.3
        // to 0.7. Each further axis can only shrink t0 to t1; once that range is empty the box is
        // missed, while a mere touch still counts.
        double u0 = (lo - from) / d, u1 = (hi - from) / d;
        if (u0 > u1)
            std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Joins the visited polylines into one point array, with breaks holding the index where each
// begins. Points and face meshes are ignored.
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

// The map of one viewport. An index in cells refers to segments, one in faceCells to faces, and
// one in snapCells to snapPoints, snapScreen and snapVisible alike, so these containers must be
// filled and cleared together.
class ScreenHitMap {
public:
    std::uint64_t camera = 0, revision = 0, invalidations = 0, clears = 0;
    // No client size of zero or more equals -1, so the first Ensure of a viewport builds its map.
    int width = -1, height = -1;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    std::vector<ScreenSegment> segments;
    std::vector<GeomObjectBase*> objects; // the curve segments the screen segments belong to
    std::unordered_map<GeomObjectBase*, std::uint32_t> objectIds;
    std::vector<ScreenBox> faces;
    std::vector<std::pair<GeomObjectBase*, Point2d>> points;
    std::vector<ConstructionLine*> lines;
    std::vector<CComClassPtr<GeomObjectBase>> held; // keeps what the map names alive
    ParamPlane cplane;
    std::vector<SnapPointEntry> snapPoints;
    std::vector<Point2d> snapScreen;
    // 1 is visible and 0 hidden. IsSnapPointVisible fills this on request, so points that are not
    // asked about cost no visibility test.
    std::vector<std::int8_t> snapVisible; // -1 not known yet
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> snapCells;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> faceCells;

    void AddSnapPoint(const ViewCamera& cam, std::int32_t kind, const Point3d& point, GeomObjectBase* object,
                      GeomObjectBase* top, double parameter) {
        Point2d s;
        if (!cam.ProjectPointInFront(point, &s))
            return;
        // Points outside the window are not kept, so a query near the edge cannot find them even
        // if its radius reaches that far.
        if (s.x < -1 || s.y < -1 || s.x > width || s.y > height)
            return;
        // The position in the three parallel vectors, and at the same time the order of insertion
        // by which QuerySnapPoints sorts.
        const std::uint32_t index = static_cast<std::uint32_t>(snapPoints.size());
        snapPoints.push_back({point, kind, object, top, parameter, index});
        snapScreen.push_back(s);
        snapVisible.push_back(-1);
        // Rounding down matters left of and above the window: -0.5 / 16 must give cell -1, where a
        // plain cast would give 0 and disagree with the queries.
        snapCells[CellKey(int(std::floor(s.x / kCell)), int(std::floor(s.y / kCell)))].push_back(index);
    }

    void AddCurveSnapPoints(const ViewCamera& cam, Curve* curve, GeomObjectBase* top) {
        auto add = [&](const std::vector<CurveSnapCandidate>& list, std::int32_t kind) {
            for (const CurveSnapCandidate& c : list)
                AddSnapPoint(cam, kind, c.point, GetGeomObjectBaseOf(c.object), top, c.parameter);
        };
        add(curve->GetEndSnaps(), ObjectSnap_End);
        add(curve->GetMidSnaps(), ObjectSnap_Mid);
        add(curve->GetCentreSnaps(), ObjectSnap_Cen);
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
            if (!segment->IsHitTestOn())
                continue;
            // Quadrants depend on the construction plane, which is why Current also compares the
            // plane. They carry DBL_MAX in place of a curve parameter.
            std::vector<Point3d> quads;
            CollectQuadrantPoints(segment.Get(), cplane, quads);
            for (const Point3d& q : quads)
                AddSnapPoint(cam, ObjectSnap_Quad, q, segment.Get(), top, DBL_MAX);
        }
    }

    // The column goes in the upper 32 bits and the row in the lower. Casting the row to unsigned
    // first keeps a negative one from spreading its sign into the column: (1, -1) gives
    // 0x1FFFFFFFF.
    static std::int64_t CellKey(int cx, int cy) { return (std::int64_t(cx) << 32) ^ std::uint32_t(cy); }

    void AddSegment(GeomObjectBase* object, const Point2d& a, const Point2d& b) {
        const std::uint32_t index = static_cast<std::uint32_t>(segments.size());
        // The offered id is used only when the object is new; otherwise emplace returns the
        // earlier one. Ids thus follow first appearance, which QueryNear uses to break ties.
        auto [id, added] = objectIds.emplace(object, static_cast<std::uint32_t>(objects.size()));
        if (added)
            objects.push_back(object);
        segments.push_back({id->second, a, b});
        // Limits the cells to two beyond the window on each side. Without it a zoomed-in piece
        // could fill a huge number of them: one from x = -5000 to 100 now takes columns -2 to 6
        // instead of -313 to 6.
        const double lo = -2.0 * kCell, hiX = width + 2.0 * kCell, hiY = height + 2.0 * kCell;
        const double x0 = std::clamp(std::min(a.x, b.x), lo, hiX),
                     x1 = std::clamp(std::max(a.x, b.x), lo, hiX);
        const double y0 = std::clamp(std::min(a.y, b.y), lo, hiY),
                     y1 = std::clamp(std::max(a.y, b.y), lo, hiY);
        // Fills the whole bounding rectangle, including cells a slanted piece never crosses.
        // QueryNear measures the true distance, so the extra entries cost time but give no false
        // hits.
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
            // Closes the last polyline, so that k and k + 1 bound each one. Polylines of 3 and 2
            // points give breaks 0, 3, 5 and the pairs 0-1, 1-2 and 3-4; the gap from 2 to 3 is
            // never joined.
            collector.breaks.push_back(collector.points.size());
            for (std::size_t k = 0; k + 1 < collector.breaks.size(); ++k) {
                for (std::size_t i = collector.breaks[k]; i + 1 < collector.breaks[k + 1]; ++i) {
                    Point2d a, b;
                    // A piece is not clipped: if either end fails to project, the whole piece is
                    // left out.
                    if (!cam.ProjectPointInFront(collector.points[i], &a) ||
                        !cam.ProjectPointInFront(collector.points[i + 1], &b))
                        continue;
                    AddSegment(segment.Get(), a, b);
                }
            }
        }
    }

    // Replaces the whole content of the map. Pointers handed out by QuerySnapPoints point into
    // snapPoints and are invalid afterwards.
    void Build(Viewport* viewport) {
        ++g_builds;
        const ViewCamera& cam = viewport->GetCamera();
        cells.clear();
        segments.clear();
        objects.clear();
        objectIds.clear();
        faces.clear();
        points.clear();
        lines.clear();
        held.clear();
        snapPoints.clear();
        snapScreen.clear();
        snapVisible.clear();
        snapCells.clear();
        faceCells.clear();
        // The plane and the size must be set before the walk, because the Add methods read them
        // for quadrants, window limits and clamping.
        cplane = viewport->GetConstructionPlane();
        width = viewport->GetClientWidth();
        height = viewport->GetClientHeight();
        for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
            GeomObjectBase* o = object.Get();
            if (Skipped(o) || (o->GetFlags() & 0x10))
                continue;
            held.push_back(object);
            // Control points go in before the object's own snap points and so come out ahead of
            // them in QuerySnapPoints.
            if (o->GetShowPoints() && o->CanShowPoints())
                for (const ControlPointEntry& cp : o->GetControlPoints())
                    AddSnapPoint(cam, ObjectSnap_Pt, cp.point, nullptr, o, DBL_MAX);
            if (Curve* curve = AsKind<Curve>(o)) {
                AddCurveSegments(cam, curve);
                AddCurveSnapPoints(cam, curve, o);
            } else if (BRep* brep = AsKind<BRep>(o)) {
                for (Curve* edge : brep->GetEdgeCurves())
                    if (!Skipped(edge)) {
                        AddCurveSegments(cam, edge);
                        AddCurveSnapPoints(cam, edge, o);
                    }
                // The centres of polygonal faces' loops, after the edges as the snap markers walk them.
                for (Face* face : brep->GetFaces())
                    if (!Skipped(face))
                        for (const LoopCentreSnap& centre : face->GetLoopCentreSnaps())
                            AddSnapPoint(cam, ObjectSnap_Cen, centre.point, face, o, DBL_MAX);
                for (Face* face : brep->GetFaces()) {
                    BoundingBox3d box;
                    if (Skipped(face) || !face->GetBoundingBox(&box) || !box.valid)
                        continue;
                    // The rectangle starts inside out and the depth at its maximum, so the first
                    // projected corner sets them all.
                    ScreenBox s{face, 1e300, 1e300, -1e300, -1e300, 1e300, box};
                    bool ok = true;
                    box.UpdateCorners();
                    for (const Point3d& corner : box.corners) {
                        s.nearestDepth = std::min(s.nearestDepth, cam.GetCameraPlane().Evaluate(corner));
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
                    // The remaining corners would give a rectangle that is too small. The face is
                    // taken to cover the whole screen instead and, after the clamping below, is
                    // listed in every face cell.
                    if (!ok)
                        s = {face, -1e300, -1e300, 1e300, 1e300, -1e300, box};
                    const std::uint32_t index = static_cast<std::uint32_t>(faces.size());
                    faces.push_back(s);
                    // One cell of border around the window: at a width of 800 the columns run from
                    // -1 to 51.
                    const double lo = -kCell, hiX = width + double(kCell), hiY = height + double(kCell);
                    const int c0x = int(std::floor(std::clamp(s.left, lo, hiX) / kCell));
                    const int c1x = int(std::floor(std::clamp(s.right, lo, hiX) / kCell));
                    const int c0y = int(std::floor(std::clamp(s.top, lo, hiY) / kCell));
                    const int c1y = int(std::floor(std::clamp(s.bottom, lo, hiY) / kCell));
                    for (int cx = c0x; cx <= c1x; ++cx)
                        for (int cy = c0y; cy <= c1y; ++cy)
                            faceCells[CellKey(cx, cy)].push_back(index);
                }
            } else if (ConstructionLine* line = AsConstructionLine(o)) {
                lines.push_back(line);
            } else if (PointObject* point = AsPointObject(o)) {
                Point2d p;
                if (cam.ProjectPointInFront(point->GetPoint(), &p))
                    points.emplace_back(o, p);
                AddSnapPoint(cam, ObjectSnap_Pt, point->GetPoint(), o, o, DBL_MAX);
            }
        }
        // The stamps are taken after the walk, so a counter that the walk itself moves does not
        // make the fresh map stale at once.
        camera = cam.GetChangeCounter();
        revision = GetDatabaseRevision();
        invalidations = GetHitTestMapInvalidations();
        clears = GetPointPickerSnapCacheClears();
    }

    // Any single difference makes the whole map stale; there is no partial update.
    bool Current(Viewport* viewport) const {
        return camera == viewport->GetCamera().GetChangeCounter() && revision == GetDatabaseRevision() &&
               width == viewport->GetClientWidth() && height == viewport->GetClientHeight() &&
               cplane == viewport->GetConstructionPlane() && invalidations == GetHitTestMapInvalidations() &&
               clears == GetPointPickerSnapCacheClears();
    }
};

// The first parameter in (0, limit) at which the segment from a to b (b = a + d) crosses a triangle of
// the face's display mesh; false without meshes or without a crossing.
bool MeshHidesPoint(const Face* face, const Point3d& a, const Point3d& d, double limit, bool* hasMesh) {
    // Returns at the first blocking triangle found, which need not be the nearest. Through hasMesh
    // the caller can tell a face that does not block from one that has no mesh to ask.
    const std::shared_ptr<DisplayMeshList>& meshes = face->GetDisplayMeshes();
    *hasMesh = meshes && !meshes->empty();
    if (!*hasMesh)
        return false;
    for (const DisplayMeshChunk& chunk : *meshes) {
        BoundingBox3d box;
        box.min = {chunk.bounds.min[0], chunk.bounds.min[1], chunk.bounds.min[2]};
        box.max = {chunk.bounds.max[0], chunk.bounds.max[1], chunk.bounds.max[2]};
        box.valid = true;
        // The margin keeps rounding from dropping a flat chunk whose bounds have no thickness.
        if (!SegmentMeetsBox(a, a + d, box, 1e-3))
            continue;
        for (std::uint32_t i = 0; i + 2 < chunk.indexCount; i += 3) {
            const DisplayVertex& v0 = chunk.vertices[chunk.indices[i]];
            const DisplayVertex& v1 = chunk.vertices[chunk.indices[i + 1]];
            const DisplayVertex& v2 = chunk.vertices[chunk.indices[i + 2]];
            const Point3d p0(v0.x, v0.y, v0.z), e1 = Point3d(v1.x, v1.y, v1.z) - p0,
                                                e2 = Point3d(v2.x, v2.y, v2.z) - p0;
            const Point3d h = CrossProduct(d, e2);
            const double det = e1.Dot(h);
            // The segment runs parallel to the triangle, or the triangle has no area. The sign of
            // det is not tested, so triangles block from either side.
            if (std::fabs(det) < 1e-300)
                continue;
            const double f = 1 / det;
            const Point3d s = a - p0;
            // u and w are the weights of v1 and v2 at the crossing with the triangle's plane. The
            // crossing is inside when neither is negative and their sum is at most 1.
            const double u = f * s.Dot(h);
            if (u < 0 || u > 1)
                continue;
            const Point3d q = CrossProduct(s, e1);
            const double w = f * d.Dot(q);
            if (w < 0 || u + w > 1)
                continue;
            const double t = f * e2.Dot(q);
            // t is measured in lengths of d, so 0 is the start and 1 the point under test.
            if (t > 0 && t < limit)
                return true;
        }
    }
    return false;
}

// Clamping t makes the nearer end count beyond the segment: for (0,0) to (10,0) and the cursor at
// (13,4), t goes from 1.3 to 1 and the result is 9 + 16 = 25. A segment without length is measured
// from a.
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
        // A new number outdates all earlier stamps at once, so the arrays need no clearing, even
        // when the previous query used another viewport's map.
        ++m_query;
        m_bestDistance.resize(map.objects.size());
        m_stamp.resize(map.objects.size(), 0);
        m_touched.clear();
        const int c0x = int(std::floor((x - radius) / kCell)), c1x = int(std::floor((x + radius) / kCell));
        const int c0y = int(std::floor((y - radius) / kCell)), c1y = int(std::floor((y + radius) / kCell));
        for (int cx = c0x; cx <= c1x; ++cx)
            for (int cy = c0y; cy <= c1y; ++cy) {
                auto it = map.cells.find(ScreenHitMap::CellKey(cx, cy));
                if (it == map.cells.end())
                    continue;
                for (std::uint32_t index : it->second) {
                    const ScreenSegment& s = map.segments[index];
                    const double d2 = SegmentDistanceSquared(s.a, s.b, x, y);
                    if (d2 > r2)
                        continue;
                    // The same curve segment turns up through many pieces and cells. The first hit
                    // of this query overwrites the old distance, and later ones can only lower it.
                    if (m_stamp[s.object] != m_query) {
                        m_stamp[s.object] = m_query;
                        m_bestDistance[s.object] = d2;
                        m_touched.push_back(s.object);
                    } else if (d2 < m_bestDistance[s.object]) {
                        m_bestDistance[s.object] = d2;
                    }
                }
            }
        // Ordered by distance, ties in the order of the objects in the map.
        std::sort(m_touched.begin(), m_touched.end(), [&](std::uint32_t a, std::uint32_t b) {
            return m_bestDistance[a] != m_bestDistance[b] ? m_bestDistance[a] < m_bestDistance[b] : a < b;
        });
        std::map<GeomObjectBase*, double> best;
        auto offer = [&](GeomObjectBase* object, double d2) {
            if (d2 > r2)
                return;
            auto [it, added] = best.emplace(object, d2);
            if (!added)
                it->second = std::min(it->second, d2);
        };
        for (const auto& [object, p] : map.points)
            offer(object, (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
        const ViewCamera& cam = viewport->GetCamera();
        // Construction lines are not filed in cells; every query projects each of them afresh and
        // measures to the line on screen.
        for (ConstructionLine* line : map.lines) {
            if (line->GetFlags() & 0x10 || (line->GetDatabaseState() != ObjectDatabaseState_InDatabase))
                continue;
            Point2d a, b;
            if (!cam.ProjectSegmentEnd(line->GetLine(), &a, &b))
                continue;
            const double d = ScreenLineDistance(x, y, a.x, a.y, b.x, b.y);
            offer(line, d * d);
        }
        for (std::uint32_t id : m_touched)
            out.push_back({map.objects[id], m_bestDistance[id]});
        for (const auto& [object, d2] : best)
            out.push_back({object, d2});
        // The sort is stable, so at equal distance curve segments stay ahead of point objects and
        // construction lines.
        std::stable_sort(out.begin(), out.end(), [](const SnapHit& a, const SnapHit& b) {
            return a.squaredDistance < b.squaredDistance;
        });
        // Faces are added after the sort because their distance of 0 would otherwise put them
        // before every curve.
        auto cell =
            map.faceCells.find(ScreenHitMap::CellKey(int(std::floor(x / kCell)), int(std::floor(y / kCell))));
        if (cell != map.faceCells.end())
            for (std::uint32_t index : cell->second) {
                const ScreenBox& box = map.faces[index];
                if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom)
                    out.push_back({box.object, 0});
            }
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
        auto cell = map.faceCells.find(
            ScreenHitMap::CellKey(int(std::floor(s.x / kCell)), int(std::floor(s.y / kCell))));
        // No face's screen rectangle reaches this cell, so nothing can hide the point.
        if (cell == map.faceCells.end())
            return true;
        for (std::uint32_t index : cell->second) {
            const ScreenBox& box = map.faces[index];
            if (s.x < box.left - 1 || s.x > box.right + 1 || s.y < box.top - 1 || s.y > box.bottom + 1)
                continue;
            // A face whose box lies wholly behind the point cannot hide it.
            if (box.nearestDepth >= cam.GetCameraPlane().Evaluate(point))
                continue;
            const Face* face = static_cast<const Face*>(box.object);
            Point3d from;
            if (cam.IsPerspective()) {
                from = cam.GetCameraPoint();
            } else {
                BoundingBox3d faceBox;
                face->GetBoundingBox(&faceBox);
                // No part of the box is farther from the point than its diagonal plus the distance
                // to its min corner, so the line starts in front of the whole face. A diagonal of
                // 5 and a distance of 12 give 18.
                const double reach =
                    PointDistance(faceBox.min, faceBox.max) + PointDistance(point, faceBox.min) + 1;
                from = point - direction * reach;
            }
            if (!SegmentMeetsBox(from, point, box.box, 10 * GetGeometryTolerance()))
                continue;
            // The drawn mesh decides what is hidden, as the drawing shows it; a face without one asks the
            // kernel.
            const double length = PointDistance(from, point);
            if (length <= 0)
                continue;
            bool hasMesh = false;
            // Stops short of the point so that the face it lies on does not hide it. With a length
            // of 100 and a tolerance of 0.001 the limit is 1 - 0.0101 / 100 = 0.999899.
            const double limit = 1 - (10 * GetGeometryTolerance() + 1e-6 * length) / length;
            if (MeshHidesPoint(face, from, point - from, limit, &hasMesh))
                return false;
            // The mesh has already answered for this face, so the kernel is not asked as well.
            if (hasMesh)
                continue;
            Point3d hit;
            IwPoint2d uv;
            if (!face->IntersectLine(from, point, &hit, &uv))
                continue;
            const double toPoint = PointDistance(from, point), toHit = PointDistance(from, hit);
            // The same allowance as for the mesh, here as a distance: a hit at or just before the
            // point does not hide it.
            if (toHit < toPoint - 1e-6 * (1 + toPoint) - 10 * GetGeometryTolerance())
                return false;
        }
        return true;
    }

    void QuerySnapPoints(Viewport* viewport, double x, double y, double radius,
                         std::vector<const SnapPointEntry*>& out) override {
        out.clear();
        Ensure(viewport);
        const ScreenHitMap& map = m_maps[viewport];
        const double r2 = radius * radius;
        const int c0x = int(std::floor((x - radius) / kCell)), c1x = int(std::floor((x + radius) / kCell));
        const int c0y = int(std::floor((y - radius) / kCell)), c1y = int(std::floor((y + radius) / kCell));
        for (int cx = c0x; cx <= c1x; ++cx)
            for (int cy = c0y; cy <= c1y; ++cy) {
                auto it = map.snapCells.find(ScreenHitMap::CellKey(cx, cy));
                if (it == map.snapCells.end())
                    continue;
                for (std::uint32_t index : it->second) {
                    const Point2d& s = map.snapScreen[index];
                    // Each point is filed in exactly one cell, so unlike curve pieces it cannot be
                    // found twice.
                    if ((s.x - x) * (s.x - x) + (s.y - y) * (s.y - y) <= r2)
                        out.push_back(&map.snapPoints[index]);
                }
            }
        // Cells are visited column by column; sorting by index restores the document order.
        std::sort(out.begin(), out.end(),
                  [](const SnapPointEntry* a, const SnapPointEntry* b) { return a->index < b->index; });
    }

    void ConstructionLines(Viewport* viewport, std::vector<GeomObjectBase*>& out) override {
        Ensure(viewport);
        const ScreenHitMap& map = m_maps[viewport];
        out.assign(map.lines.begin(), map.lines.end());
    }

    bool IsSnapPointVisible(Viewport* viewport, const SnapPointEntry& entry) override {
        ScreenHitMap& map = m_maps[viewport];
        // The index alone is not enough, since another viewport's map can hold an entry with the
        // same one. An entry that is not this map's own is tested without being remembered.
        if (entry.index >= map.snapVisible.size() || &map.snapPoints[entry.index] != &entry)
            return IsPointVisible(viewport, entry.point);
        std::int8_t& known = map.snapVisible[entry.index];
        if (known < 0)
            known = IsPointVisible(viewport, entry.point) ? 1 : 0;
        return known != 0;
    }

private:
    std::map<Viewport*, ScreenHitMap> m_maps;
    std::uint32_t m_query = 0;
    // Working storage of QueryNear, shared by all viewports, so two queries must not run at the
    // same time.
    std::vector<double> m_bestDistance;
    std::vector<std::uint32_t> m_stamp;
    std::vector<std::uint32_t> m_touched;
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

// Ownership stays with the caller, who must keep the tester alive while it is installed.
void SetSnapHitTester(SnapHitTester* tester) {
    g_tester = tester;
}

std::uint64_t GetSnapHitMapBuilds() {
    return g_builds;
}
