/*
 * Selects or deselects objects with a rectangle dragged in a viewport. ForWindow turns the drag
 * into a rectangle and decides between a window, which needs objects wholly inside, and a
 * crossing, which also takes those it touches. CollectWindowHits walks the database and gathers
 * hits through a WindowJudge, which combines cached screen rectangles, the hit-test map and
 * projected curves. The preview highlights those hits, while WindowSelect marks them and sends the
 * selection notice. Both use the same collection step and pass it the caller's cache, so preview
 * and result follow the same rules.
 */
#include "input/WindowSelection.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "display/HitTestMap.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/BulkSelection.h"

namespace {

// The projected polylines of a curve (for the crossing test) and the rectangle of everything drawn.
class ScreenGeometry final : public DisplayGeometryVisitor {
public:
    explicit ScreenGeometry(const ViewCamera& camera) : m_camera(camera) {}
    bool VisitPoints(const Point3d* points, std::size_t count) override {
        rect.AddPoints(m_camera, points, count);
        return true;
    }
    bool VisitPolyline(const Point3d* points, std::size_t count) override {
        rect.AddPoints(m_camera, points, count);
        // Polylines are projected and stored on request only, because the rectangle alone is
        // enough for the containment test.
        if (collectPolylines) {
            std::vector<Point2d>& line = polylines.emplace_back(count);
            m_camera.ProjectPoints(count, points, line.data());
        }
        return true;
    }
    bool VisitFaceMesh(const DisplayMeshChunk& chunk) override {
        rect.AddFloatVertices(m_camera, chunk);
        return true;
    }
    ScreenRect rect;
    bool collectPolylines = false;
    std::vector<std::vector<Point2d>> polylines;

private:
    const ViewCamera& m_camera;
};

bool SegmentCrossesRect(Point2d a, Point2d b, const Point2d& min, const Point2d& max) {
    // Liang-Barsky clipping of the segment against the rectangle.
    double t0 = 0, t1 = 1;
    // Each p and q pair describes one side of the rectangle. The segment from (0, 5) to (20, 5)
    // against the rectangle (5, 0) to (15, 10) enters at t = 0.25 and leaves at t = 0.75, so it
    // crosses.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - min.x, max.x - a.x, a.y - min.y, max.y - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to a side never meets it, so it is rejected when it lies on the outer
        // side and otherwise left to the other sides.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // Equal values pass, so touching a corner counts as crossing. A segment wholly inside
        // keeps the range 0 to 1 and passes too.
        if (t0 > t1)
            return false;
    }
    return true;
}

struct WindowJudge {
    Viewport* viewport;
    const ViewCamera& camera;
    Point2d min, max;
    bool crossing;
    WindowSelectionCache& cache;
    std::set<GeomObjectBase*> inMap; // objects with pixels of the hit-test map inside the window

    const ScreenRect& DrawnRect(const GeomObjectBase* object) {
        // The rectangle is computed once per object and then reused from the caller's cache. The
        // key is the object alone, so a cache is valid for one camera setting and unchanged
        // geometry.
        auto found = cache.rects.find(object);
        if (found != cache.rects.end())
            return found->second;
        ScreenGeometry geometry(camera);
        object->VisitDisplayGeometry(geometry);
        return cache.rects.emplace(object, geometry.rect).first->second;
    }
    // A cheap rejection by the projected bounding box, made before the object's display geometry
    // is visited. An object without a valid box counts as outside.
    bool BoxOutside(const GeomObjectBase* object) {
        BoundingBox3d box;
        if (!object->GetBoundingBox(&box) || !box.valid)
            return true;
        ScreenRect rect;
        rect.AddBox(camera, box);
        return rect.state == ScreenRectState_None || rect.IsOutside(min, max);
    }
    // An object that drew nothing has no started rectangle and is not inside, nor is one whose
    // rectangle is not finite.
    bool Inside(const GeomObjectBase* object) {
        const ScreenRect& rect = DrawnRect(object);
        return rect.started && rect.state == ScreenRectState_Finite && rect.ContainedIn(min, max);
    }
    // Finds curves that pass through the window without being contained in it or having a cell in
    // the map. The map holds one id per cell, so a curve can lose its cells to something else
    // drawn there.
    bool CurveCrosses(const GeomObjectBase* curve) {
        ScreenGeometry geometry(camera);
        geometry.collectPolylines = true;
        curve->VisitDisplayGeometry(geometry);
        for (const std::vector<Point2d>& line : geometry.polylines)
            for (std::size_t i = 0; i + 1 < line.size(); ++i)
                if (SegmentCrossesRect(line[i], line[i + 1], min, max))
                    return true;
        return false;
    }
    bool InMap(GeomObjectBase* object) {
        if (inMap.count(object))
            return true;
        // The map may record a curve's segments rather than the curve, so a segment found in the
        // window counts for the whole curve.
        if (const Curve* curve = AsCurve(object))
            for (const auto& segment : curve->GetSegments())
                if (inMap.count(segment.Get()))
                    return true;
        return false;
    }
    // The rule for one curve or face judged alone.
    bool Hits(GeomObjectBase* object) {
        // The tests run from containment, through the set of map objects, to projecting the curve
        // again, which is the most work. Faces have no such last test: a crossing takes them when
        // they are inside or have cells in the window.
        if (Inside(object))
            return true;
        if (!crossing)
            return false;
        if (InMap(object))
            return true;
        return IsCurveObject(object) && CurveCrosses(object);
    }
    bool FaceShown(const Face* face) { return !face->IsHidden() && HasDisplayMesh(face); }
};

// Mode 1 takes what is selected, for deselecting; other modes take what is not. Objects that
// already have the wanted state therefore do not become hits.
bool PassesMode(bool selected, int mode) {
    return mode == 1 ? selected : !selected;
}

// Judges a B-rep either by its parts or as a whole. Once some of its faces or edges are selected,
// the window works on parts of those kinds and the B-rep itself is not offered.
void CollectBRepHits(WindowJudge& judge, BRep* brep, int mode, std::vector<PickHit>& hits) {
    const bool faces = brep->HasSelectedFaces(), edges = brep->HasSelectedEdges();
    if (faces || edges) {
        if (faces)
            for (Face* face : brep->GetFaces())
                if (judge.FaceShown(face) && PassesMode(face->IsSelected(), mode) &&
                    (judge.Inside(face) || (judge.crossing && judge.InMap(face))))
                    hits.push_back(PickHit{face});
        if (edges)
            for (Curve* edge : brep->GetEdgeCurves())
                if (edge && !edge->IsHidden() && PassesMode(edge->IsSelected(), mode) && judge.Hits(edge))
                    hits.push_back(PickHit{edge});
        return;
    }
    if (!PassesMode(brep->IsSelected(), mode))
        return;
    // Tracks both results in one pass. A window needs all the shown parts inside, a crossing needs
    // one. Requiring any as well keeps a B-rep with nothing to show from being selected because
    // all was never cleared.
    bool any = false, all = true;
    for (Face* face : brep->GetFaces()) {
        if (!judge.FaceShown(face))
            continue;
        const bool inside = judge.Inside(face);
        all &= inside;
        any |= inside || (judge.crossing && judge.InMap(face));
    }
    for (Curve* edge : brep->GetEdgeCurves()) {
        // Edges that still have active faces are left out here, as the faces stand for them.
        if (!edge || !IsEdgeWithoutActiveFaces(edge))
            continue;
        const bool hit = judge.Hits(edge);
        all &= hit;
        any |= hit;
    }
    if (judge.crossing ? any : (all && any))
        hits.push_back(PickHit{brep});
}

void ForWindow(int startX, int startY, int x, int y, Point2d& min, Point2d& max, bool& crossing) {
    // The drag may run in either direction, so the corners are sorted. Dragging from (200, 50) to
    // (120, 90) gives (120, 50) to (200, 90), and moving left makes it a crossing. A drag straight
    // up or down is a window.
    min = Point2d{double(std::min(startX, x)), double(std::min(startY, y))};
    max = Point2d{double(std::max(startX, x)), double(std::max(startY, y))};
    crossing = x < startX;
}

// Applies the new state to the collected hits. Newly selected items take successive stamps in list
// order, so the order of the hits becomes the order of selection.
void MarkWindowHits(const std::vector<PickHit>& hits, bool deselect) {
    bool brepAmongThem = false;
    for (const PickHit& hit : hits) {
        GeomObjectBase* object = hit.object;
        if (hit.IsControlPoint()) {
            object->SetControlPointSelected(std::size_t(hit.controlPoint), !deselect);
            if (!deselect) {
                // The block is read, changed and written back whole, which preserves its other
                // fields.
                SelectionBlock block = object->GetSelectionBlock();
                block.stamp = NextSelectionStamp();
                object->SetSelectionBlock(block);
            }
            continue;
        }
        SelectionBlock block = object->GetSelectionBlock();
        block.selected = !deselect;
        block.method = deselect ? SelectionMethod_Code : SelectionMethod_Window;
        if (!deselect)
            block.stamp = NextSelectionStamp();
        object->SetSelectionBlock(block);
        // The map is invalidated once after the loop if a B-rep changed state or a part of one was
        // deselected. Selecting faces or edges alone does not require it.
        if (IsBRepObject(object) || (deselect && IsBRepSubObject(object)))
            brepAmongThem = true;
        if (!deselect) {
            if (BRep* brep = AsBRep(object))
                brep->FlagEdges(true);
            else if (Face* face = AsFace(object))
                face->FlagEdges(true);
        }
    }
    if (brepAmongThem)
        InvalidateHitTestMap();
}

} // namespace

void CollectWindowHits(Viewport* viewport, const Point2d& min, const Point2d& max, bool crossing, int mode,
                       WindowSelectionCache& cache, std::vector<PickHit>& hits) {
    hits.clear();
    if (!viewport)
        return;
    WindowJudge judge{viewport, viewport->GetCamera(), min, max, crossing, cache, {}};
    if (crossing) {
        HitTestMap& map = viewport->GetHitTestMap();
        // If the map cannot be built, its set stays empty and a crossing falls back on containment
        // and projected curves.
        if (SUCCEEDED(map.Build(*viewport, HitTestMode_Selection))) {
            const std::vector<std::uint32_t>& image = map.GetVisibleImage();
            const int w = map.GetWidth(), h = map.GetHeight();
            // The window can reach beyond the viewport, so its bounds are clipped to the image. A
            // window wholly outside leaves an empty range and the loops do not run.
            const int x0 = std::max(0, int(min.x)), x1 = std::min(w - 1, int(max.x));
            const int y0 = std::max(0, int(min.y)), y1 = std::min(h - 1, int(max.y));
            std::uint32_t last = kNoHitTestId;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const std::uint32_t id = image[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                    // Neighbouring cells often carry the same id, so skipping a repeated one saves
                    // a lookup and an insertion. The set removes the remaining duplicates.
                    if (id == kNoHitTestId || id == last)
                        continue;
                    last = id;
                    if (GeomObjectBase* object = map.GetObjectForId(id))
                        judge.inMap.insert(object);
                }
        }
    }
    const ViewCamera& camera = viewport->GetCamera();
    for (const CComClassPtr<GeomObjectBase>& held : GetGeometryDatabase()->GetObjects()) {
        GeomObjectBase* object = held.Get();
        // Ghosted objects (a transform's originals while it previews) are passed by, as clicks pass them.
        if (!object || object->IsHidden() || object->IsLocked() ||
            object->TestFlag(GeomObjectFlag_SelectionLock) || !object->IsHitTestOn())
            continue;
        // Control points are tested before the bounding box check, which would otherwise skip
        // those in the window when the object's box is not. The object is still judged afterwards,
        // so it can give hits for its points and for itself.
        if (object->GetShowPoints()) {
            const std::vector<ControlPointEntry>& points = object->GetControlPoints();
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Point3d& p = points[i].point;
                // In perspective, a point on or behind the camera plane has no meaningful
                // projection and could seem to fall inside the window.
                if (camera.IsPerspective() && camera.GetCameraPlane().Evaluate(p) <= 0)
                    continue;
                Point2d s;
                camera.ProjectPoints(1, &p, &s);
                if (s.x >= min.x && s.x <= max.x && s.y >= min.y && s.y <= max.y &&
                    PassesMode((points[i].flags & kControlPointSelected) != 0, mode))
                    hits.push_back(PickHit{object, std::int32_t(i)});
            }
        }
        if (judge.BoxOutside(object))
            continue;
        // A point object is judged by its projected position with the borders included, so window
        // and crossing treat it alike.
        if (const PointObject* point = AsPointObject(object)) {
            const Point3d& p = point->GetPoint();
            if (camera.IsPerspective() && camera.GetCameraPlane().Evaluate(p) <= 0)
                continue;
            Point2d s;
            camera.ProjectPoints(1, &p, &s);
            if (s.x >= min.x && s.x <= max.x && s.y >= min.y && s.y <= max.y &&
                PassesMode(object->IsSelected(), mode))
                hits.push_back(PickHit{object});
            continue;
        }
        if (BRep* brep = AsBRep(object)) {
            CollectBRepHits(judge, brep, mode, hits);
            continue;
        }
        if (PassesMode(object->IsSelected(), mode) && judge.Hits(object))
            hits.push_back(PickHit{object});
    }
}

void WindowSelectionPreview(Viewport* viewport, int startX, int startY, int x, int y,
                            WindowSelectionCache& cache) {
    Point2d min, max;
    bool crossing = false;
    ForWindow(startX, startY, x, y, min, max, crossing);
    viewport->SetRubberBandStyle(crossing ? 2 : 0);
    // Highlights from the previous rectangle are removed first, or objects that the window has
    // since left would stay lit.
    ClearAllHighlights();
    std::vector<PickHit> hits;
    CollectWindowHits(viewport, min, max, crossing, IsCtrlOnlyDown() ? 1 : 0, cache, hits);
    for (const PickHit& hit : hits)
        SetPickHighlight(true, hit);
    viewport->Invalidate();
    viewport->Update();
}

// Finishes the drag and returns true when it produced at least one hit, whether selected or
// deselected.
bool WindowSelect(Viewport* viewport, int startX, int startY, int endX, int endY,
                  WindowSelectionCache& cache) {
    Point2d min, max;
    bool crossing = false;
    ForWindow(startX, startY, endX, endY, min, max, crossing);
    // The key state is read once, so the collection and the marking agree even if Ctrl is released
    // in between.
    const bool deselect = IsCtrlOnlyDown();
    std::vector<PickHit> hits;
    CollectWindowHits(viewport, min, max, crossing, deselect ? 1 : 0, cache, hits);
    if (!hits.empty()) {
        MarkWindowHits(hits, deselect);
        NotifySelectionChanged();
        if (!deselect) {
            // Selected B-reps and faces flash their edges once.
            viewport->Invalidate();
            viewport->Update();
            // The pause keeps the flashed edges visible, so it has to come after the repaint and
            // before the flash is cleared. It blocks the calling thread for at least 50
            // milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ClearSubObjectFlash();
        }
    }
    // This runs without hits too, because the preview may have left highlights behind.
    ClearAllHighlights();
    InvalidateViewports();
    return !hits.empty();
}
