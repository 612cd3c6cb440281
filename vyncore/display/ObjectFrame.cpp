/*
 * Keeps a frame around the selected geometry, with corner grips and a rotation grip, and answers
 * hit, highlight and box queries about it. Update gathers boxes and planarity when the selection
 * counter has changed; GetFrameRect turns them into a rectangle for one viewport, and
 * ComputeFrameGrips places grips of a fixed pixel size on that rectangle. The free functions share
 * the single frame of GetObjectFrame. For a drag, SaveObjectFrameForDrag has to run before
 * OffsetObjectFrame, which moves the saved state, and UpdateObjectFrameAfterDrag gathers the boxes
 * anew.
 */
#include "display/ObjectFrame.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/Singletons.h"
#include "display/HitTestMap.h"
#include "display/ViewCamera.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

namespace {

// Owned here: made by GetObjectFrame on demand and deleted by Destroy.
ObjectFrame* g_frame = nullptr;

// The comparison is exact and leaves out the origins, so planes that are merely shifted count as
// the same.
bool SameXY(const ParamPlane& a, const ParamPlane& b) {
    return a.xAxis == b.xAxis && a.yAxis == b.yAxis;
}

bool IsWorldXY(const ParamPlane& plane) {
    return plane.xAxis == Point3d(1, 0, 0) && plane.yAxis == Point3d(0, 1, 0);
}

// Grows three boxes from the framed geometry: in world coordinates, in the construction plane's and in the
// frame plane's. A plane that is the world frame exactly copies the world box.
class SelectionBoxCollector final : public DisplayGeometryVisitor {
public:
    SelectionBoxCollector(const ParamPlane& framePlane, const ParamPlane& cplane)
        : m_frame(framePlane), m_cplane(cplane), m_frameIsWorld(framePlane == ParamPlane()),
          m_cplaneIsWorld(cplane == ParamPlane()) {}

    bool VisitPoints(const Point3d* points, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i)
            Add(points[i]);
        return true;
    }
    // Curves hand their display polylines here.
    bool VisitPolyline(const Point3d* points, std::size_t count) override {
        return VisitPoints(points, count);
    }
    bool VisitFaceMesh(const DisplayMeshChunk& chunk) override {
        for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
            const auto& v = chunk.vertices[i];
            Add({double(v.x), double(v.y), double(v.z)});
        }
        return true;
    }

    void Add(const Point3d& p) {
        world.AddPoint(p);
        if (!m_cplaneIsWorld)
            cplane.AddPoint(m_cplane.ToLocal(p));
        if (!m_frameIsWorld)
            frame.AddPoint(m_frame.ToLocal(p));
    }
    // Must run after the last point: until then a box whose plane is the world frame is still
    // empty.
    void Finish() {
        if (m_cplaneIsWorld)
            cplane = world;
        if (m_frameIsWorld)
            frame = world;
    }

    BoundingBox3d world, cplane, frame;

private:
    ParamPlane m_frame, m_cplane;
    bool m_frameIsWorld, m_cplaneIsWorld;
};

// Hands the curve's display geometry on through the proxy's matrix.
class ProxyTransformVisitor final : public DisplayGeometryVisitor {
public:
    // Both arguments are kept by reference and have to outlive the visitor.
    ProxyTransformVisitor(DisplayGeometryVisitor& next, const Matrix4d& matrix)
        : m_next(next), m_matrix(matrix) {}
    bool VisitPoints(const Point3d* points, std::size_t count) override {
        // The points handed in are const and belong to the object, so the matrix is applied to a
        // copy.
        std::vector<Point3d> moved(count);
        TransformPointsProjective(m_matrix, points, count, moved.data());
        return m_next.VisitPoints(moved.data(), count);
    }
    bool VisitPolyline(const Point3d* points, std::size_t count) override {
        return VisitPoints(points, count);
    }
    // Mesh chunks are passed over, so only points and polylines reach the next visitor.
    bool VisitFaceMesh(const DisplayMeshChunk&) override { return true; }

private:
    DisplayGeometryVisitor& m_next;
    const Matrix4d& m_matrix;
};

// Selected control points stand in for their object: with two of them selected, the boxes grow by
// those two points and not by the whole curve, even if the object is selected as well. Objects
// under a transform proxy are added without looking at their selection or visibility.
void CollectSelectionGeometry(SelectionBoxCollector& collector) {
    GeometryDatabase& document = *GetGeometryDatabase();
    for (const auto& held : document.GetObjectList()) {
        const GeomObjectBase* object = held.Get();
        if (!object || object->IsHidden())
            continue;
        bool pointsAdded = false;
        if (object->GetShowPoints())
            for (const ControlPointEntry& entry : object->GetControlPoints())
                if (entry.flags & kControlPointSelected) {
                    collector.VisitPoints(&entry.point, 1);
                    pointsAdded = true;
                }
        if (!pointsAdded && object->IsSelected())
            object->VisitDisplayGeometry(collector);
    }
    for (const TransformProxy& proxy : document.GetBRepTransformProxies()) {
        const BRep* brep = AsBRep(proxy.object.Get());
        if (!brep)
            continue;
        for (const Face* face : brep->GetFaces()) {
            if (!face || !face->GetDisplayMeshes())
                continue;
            for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes())
                for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
                    const auto& v = chunk.vertices[i];
                    Point3d p{double(v.x), double(v.y), double(v.z)}, q;
                    // The mesh holds the untransformed positions, so each vertex goes through the
                    // proxy's matrix before it counts.
                    TransformPointsProjective(proxy.pointMatrix, &p, 1, &q);
                    collector.Add(q);
                }
        }
    }
    for (const TransformProxy& proxy : document.GetCurveTransformProxies())
        if (const Curve* curve = AsCurve(proxy.object.Get())) {
            ProxyTransformVisitor visitor(collector, proxy.pointMatrix);
            curve->VisitDisplayGeometry(visitor);
        }
    collector.Finish();
}

// n0 has to be of unit length, as the dot product is compared with a distance. Parallel normals
// alone are not enough: planes z = 0 and z = 1 pass the first test and fail the second.
bool PlanesCoincide(const Point3d& p0, const Point3d& n0, const Point3d& p1, const Point3d& n1) {
    if (!VectorsParallel(n0, n1))
        return false;
    const double tolerance = 0.5 * GetGeometryTolerance();
    return std::fabs((p1 - p0).Dot(n0)) <= tolerance;
}

// Tells whether the considered objects lie in one plane.
class PlanarityTracker {
public:
    // Stays false while a lone line is all that has been seen, since a line lies in many planes;
    // point and normal describe a plane only once this is true.
    bool planar = false;
    Point3d point{0, 0, 0};
    Point3d normal{0, 0, 1};

    // False means the object rules out a common plane. Any call, accepted or not, ends the
    // first-object state, so after a refused first object later ones are refused too.
    bool AddObject(GeomObjectBase* object) {
        bool accepted = false;
        if (const Curve* curve = AsCurve(object)) {
            Point3d origin, n;
            // Lines are handled apart from other curves because they fix no plane by themselves.
            if (curve->IsLine())
                accepted = AddLine(curve);
            else if (curve->GetControlPolygonPlane(origin, n) && curve->IsPlanar())
                accepted = AddPlane(origin, Unit(n));
        } else if (const BRep* brep = AsBRep(object);
                   brep && brep->GetFaces().size() == 1 && brep->GetFaces()[0]) {
            // A BRep takes part with exactly one face, and only if that face yields a plane.
            Point3d origin, n;
            if (brep->GetFaces()[0]->GetPlaneNormal(&origin, &n))
                accepted = AddPlane(origin, Unit(n));
        }
        m_first = false;
        if (!accepted)
            planar = false;
        return accepted;
    }

private:
    // A zero vector has no direction to normalise and is returned as it is.
    static Point3d Unit(Point3d v) {
        if (!IsZeroVector(v))
            v.Normalize();
        return v;
    }
    // Tests against the current point and normal, so a candidate plane must be stored there first.
    bool LineInPlane(const Curve* line) const { return line->IsInPlane(PlaneEquation(point, normal)); }

    bool AddPlane(const Point3d& p, const Point3d& n) {
        if (m_first) {
            point = p, normal = n, planar = true;
            return true;
        }
        if (planar) {
            // A known plane is kept as it was first found; later planes are compared with it and
            // do not shift it.
            if (PlanesCoincide(point, normal, p, n))
                return true;
            planar = false;
            return false;
        }
        if (m_pending) {
            // The new plane is put in place to test the waiting line against it, and the former
            // values come back if the line lies outside.
            const Point3d keepPoint = point, keepNormal = normal;
            point = p, normal = n;
            if (LineInPlane(m_pending)) {
                m_pending = nullptr;
                planar = true;
                return true;
            }
            point = keepPoint, normal = keepNormal;
        }
        return false;
    }
    bool AddLine(const Curve* line) {
        if (m_first) {
            // The line waits for a second object to settle the plane, and is accepted meanwhile.
            m_pending = line;
            return true;
        }
        if (planar) {
            if (LineInPlane(line))
                return true;
            planar = false;
            return false;
        }
        if (m_pending) {
            Point3d origin, n;
            // Two lines that share a plane fix it, after which the waiting line is no longer
            // needed. A zero normal is refused because it would describe no plane.
            if (GetCommonPlaneOfTwoObjects(m_pending, line, origin, n) && !IsZeroVector(n)) {
                point = origin;
                normal = Unit(n);
                planar = true;
                m_pending = nullptr;
            }
            return true;
        }
        return false;
    }

    bool m_first = true;
    // Borrowed from the document's object; the tracker lives no longer than one Update.
    const Curve* m_pending = nullptr;
};

bool IsCommandRunningNow() {
    // The callback may be unset, in which case no command counts as running.
    const auto& running = GetViewportServices().isCommandRunning;
    return running && running();
}

void Destroy() {
    delete g_frame;
    g_frame = nullptr;
}

} // namespace

// The plane's origin is the corner at (0, 0), so kinds 0 to 3 are the corners with the x side
// changing fastest, and 4 is the middle of the side at full height. Other kinds give the world
// origin.
Point3d FrameRect::PointAt(int kind) const {
    switch (kind) {
    case 0:
        return plane.PointAtUV(0, 0);
    case 1:
        return plane.PointAtUV(width, 0);
    case 2:
        return plane.PointAtUV(0, height);
    case 3:
        return plane.PointAtUV(width, height);
    case 4:
        return plane.PointAtUV(width / 2, height);
    default:
        return {0, 0, 0};
    }
}

Point3d FrameRect::Center() const {
    return plane.PointAtUV(width / 2, height / 2);
}

ObjectFrame::ObjectFrame() = default;

ObjectFrame& GetObjectFrame() {
    if (!g_frame) {
        g_frame = new ObjectFrame;
        // Registered each time a frame is made, so that the new one is destroyed with the other
        // singletons.
        core::SingletonObjectRegistry::RegisterObject(Destroy);
    }
    return *g_frame;
}

bool IsEditFrameShown() {
    return GetViewDisplaySettings().showEditFrame;
}

// Cheap to call before every use: with an unchanged counter nothing is touched. While the
// selection is being dragged the frame is left alone unless one of the force flags is set.
void ObjectFrame::Update() {
    if (m_selectionDragging && !forceUpdateAtDragStart && !forceUpdateAfterDrag)
        return;
    const std::uint64_t counter = GetSelectionCounter();
    if (counter == lastSelectionCounter)
        return;
    valid = false;
    // Leaves without recording the counter, so the frame stays invalid during the command and the
    // next call after it tries again.
    if (IsCommandRunningNow())
        return;
    // A turned plane survives only during a drag or the update right after it. Otherwise the frame
    // goes back to the world plane, which also drops the origin set by the last update.
    if ((!dragging && !forceUpdateAfterDrag) || IsWorldXY(framePlane)) {
        framePlane = ParamPlane();
        framePlaneRotated = false;
    }
    // Planarity of the framed objects.
    GeometryDatabase& document = *GetGeometryDatabase();
    PlanarityTracker tracker;
    bool hasPoints = false;
    std::vector<const PointObject*> points;
    for (const auto& held : document.GetObjectList()) {
        GeomObjectBase* object = held.Get();
        if (!object || object->IsHidden() || !(object->IsSelected() || object->IsAnyControlPointSelected()))
            continue;
        if (const PointObject* point = AsPointObject(object)) {
            hasPoints = true;
            // Points are set aside because the plane is not known until the other objects have
            // been seen; points alone do not make a planar frame.
            points.push_back(point);
            continue;
        }
        // One misfit settles the answer, and `planar` is already false by then, so the remaining
        // objects need no look.
        if (!tracker.AddObject(object))
            break;
    }
    if (hasPoints && tracker.planar) {
        const PlaneEquation plane(tracker.point, tracker.normal);
        const double tolerance = 0.5 * GetGeometryTolerance();
        for (const PointObject* point : points)
            if (std::fabs(plane.Evaluate(point->GetPoint())) > tolerance)
                tracker.planar = false;
    }
    if (tracker.planar) {
        // A turned frame still parallel to the objects' plane keeps its own axes, so the planar
        // rectangle stays turned with it.
        if (framePlaneRotated && VectorsParallel(framePlane.zAxis, tracker.normal))
            planarPlane = framePlane;
        else
            planarPlane = BestPlaneForDirection(GetActiveConstructionPlane(), tracker.normal, true);
        hasPlanarFrame = true;
    } else {
        hasPlanarFrame = false;
    }

    // The frame box is measured from framePlane as it stands here; the plane must not move until
    // the box has been read.
    SelectionBoxCollector collector(framePlane, GetActiveConstructionPlane());
    CollectSelectionGeometry(collector);
    worldBox = collector.world;
    cplaneBox = collector.cplane;
    // The box is in this plane's coordinates, so the plane is kept with it in case the active one
    // changes later.
    cplaneAtUpdate = GetActiveConstructionPlane();
    // A box shrunk to a single point, such as one selected point, gives no frame.
    if (worldBox.valid && !(worldBox.min == worldBox.max)) {
        valid = true;
        const BoundingBox3d& box = collector.frame;
        // The origin moves to the box's centre, and the size is stored apart. In the world plane,
        // a box from (2, 0, 0) to (6, 4, 0) gives origin (4, 2, 0) and size (4, 4, 0).
        framePlane.origin = framePlane.PointAtVector((box.min + box.max) * 0.5);
        frameSize = box.max - box.min;
        // The grips are about to move, so an old highlight no longer fits.
        for (bool& flag : gripHighlight)
            flag = false;
        highlightViewport = nullptr;
        if (hasPlanarFrame) {
            // A second pass over the geometry is made only when the planar axes match neither the
            // world's nor the frame plane's; otherwise a box already gathered serves.
            if (IsWorldXY(planarPlane)) {
                planarPlane.origin = (worldBox.min + worldBox.max) * 0.5;
                planarSize = worldBox.max - worldBox.min;
            } else if (!SameXY(planarPlane, framePlane)) {
                SelectionBoxCollector planar(planarPlane, GetActiveConstructionPlane());
                CollectSelectionGeometry(planar);
                planarPlane.origin = planarPlane.PointAtVector((planar.frame.min + planar.frame.max) * 0.5);
                planarSize = planar.frame.max - planar.frame.min;
            } else {
                planarPlane.origin = framePlane.origin;
                planarSize = frameSize;
            }
        }
    }
    // Recorded for an empty selection too, so that it is not gathered again on each call.
    lastSelectionCounter = counter;
}

// Gives no rectangle for an invalid frame, a null viewport, or a 3D viewport when the objects
// share no plane. The highlight flags may already be filled when it returns false.
bool ObjectFrame::GetFrameRect(const Viewport* viewport, FrameRect& rect) const {
    if (!valid || !viewport)
        return false;
    const bool highlighted = viewport == highlightViewport;
    for (int i = 0; i < kFrameGripCount; ++i)
        rect.highlight[i] = highlighted && gripHighlight[i];
    rect.fromCorner = fromCorner;
    const ViewCamera& camera = viewport->GetCamera();
    if (viewport->GetKind() == ViewportKind_3D) {
        if (!hasPlanarFrame)
            return false;
        rect.plane = planarPlane;
        rect.width = planarSize.x;
        rect.height = planarSize.y;
    } else if (framePlaneRotated && std::fabs(framePlane.zAxis.Dot(camera.GetDirection())) > 0.999847) {
        rect.plane = framePlane;
        rect.width = frameSize.x;
        rect.height = frameSize.y;
    } else {
        ParamPlane cameraPlane(camera.GetCameraPoint(), camera.GetRight(), camera.GetUp());
        cameraPlane.zAxis = -camera.GetDirection();
        // When the view's axes run along the construction plane's, that plane's box fits closer. A
        // 10 by 10 square lying along a plane turned by 45 degrees is 10 wide there, but about
        // 14.14 wide in the world box.
        const bool alongCPlane = [&] {
            const ParamPlane& c = cplaneAtUpdate;
            auto parallelToAxis = [&](const Point3d& v) {
                return VectorsParallel(v, c.xAxis) || VectorsParallel(v, c.yAxis) ||
                       VectorsParallel(v, c.zAxis);
            };
            return parallelToAxis(camera.GetRight()) && parallelToAxis(camera.GetUp());
        }();
        BoundingBox3d source = alongCPlane ? cplaneBox : worldBox;
        // The loop reads the corners, which have to be brought in line with min and max first.
        source.UpdateCorners();
        BoundingBox3d local;
        // Corners of the construction plane's box are in its own coordinates and go back to world
        // space before the camera plane measures them.
        for (const Point3d& corner : source.corners)
            local.AddPoint(cameraPlane.ToLocal(alongCPlane ? cplaneAtUpdate.PointAtVector(corner) : corner));
        rect.width = local.max.x - local.min.x;
        rect.height = local.max.y - local.min.y;
        rect.plane = cameraPlane;
        rect.plane.origin = cameraPlane.PointAtVector((local.min + local.max) * 0.5);
    }
    // Each branch leaves the origin at the centre, while PointAt counts from a corner: a 10 by 4
    // rectangle is shifted by (-5, -2).
    rect.plane.origin = rect.plane.PointAtUV(-rect.width / 2, -rect.height / 2);
    return true;
}

// Covers the wheel's circles alone. The box is emptied first, and circles without a valid box are
// skipped, so it may come back empty with a false result.
bool ObjectFrame::GetBoundingBox(BoundingBox3d* box) {
    if (!wheelShown || !box)
        return false;
    *box = BoundingBox3d();
    for (const auto& circle : wheelCircles) {
        BoundingBox3d one;
        if (circle && circle->GetBoundingBox(&one) && one.valid) {
            if (box->valid)
                box->AddBox(one);
            else
                *box = one;
        }
    }
    return box->valid;
}

bool ObjectFrame::GetViewBoundingBox(const ViewCamera&, BoundingBox3d*) {
    return false;
}

// Ends at the first circle whose visit returns false and passes that on.
bool ObjectFrame::VisitViewGeometry(ClippingGeometrySink& sink, std::vector<Point3d>&) {
    if (!wheelShown)
        return true;
    for (const auto& circle : wheelCircles)
        if (circle && !circle->VisitDisplayGeometry(sink))
            return false;
    return true;
}

// The world length that covers the given pixels at the plane's origin. In perspective this depends
// on depth and tilt, so a step of that many pixels is taken on screen along each axis and
// projected back onto the plane. The smaller length wins: 3.0 and 2.4 give 2.4.
bool PixelsToWorldAtFrame(double pixels, double& size, const ParamPlane& plane, const ViewCamera& camera) {
    size = 0;
    if (!camera.IsPerspective()) {
        size = pixels * camera.GetPixelSize();
        return size > 0;
    }
    // An origin on or behind the eye's plane has no usable projection.
    if (camera.GetCameraPlane().Evaluate(plane.origin) <= 0)
        return false;
    const PlaneEquation rectangle(plane.origin, plane.zAxis);
    // An axis that cannot be measured leaves its length at zero, which makes the minimum zero and
    // the result false.
    double lengths[2] = {0, 0};
    const Point3d directions[2] = {-plane.xAxis, -plane.yAxis};
    for (int k = 0; k < 2; ++k) {
        Point2d screen, screenDirection;
        if (!camera.ProjectDirection(plane.origin, directions[k], &screen, &screenDirection))
            break;
        const Line3d line = camera.ScreenToWorldLine(screen.x + screenDirection.x * pixels,
                                                     screen.y + screenDirection.y * pixels);
        Point3d meet;
        if (!rectangle.IntersectLinePoint(line, &meet))
            break;
        lengths[k] = std::fabs((meet - plane.origin).Dot(directions[k]));
    }
    size = std::min(lengths[0], lengths[1]);
    return size > 0;
}

void ComputeFrameGrips(const FrameRect& rect, const ViewCamera& camera, FrameGrip grips[kFrameGripCount],
                       bool present[kFrameGripCount]) {
    for (int i = 0; i < kFrameGripCount; ++i)
        present[i] = false;
    // Seen edge-on in a parallel view the rectangle is a line, and no grip is present.
    if (!camera.IsPerspective() && std::fabs(rect.plane.zAxis.Dot(camera.GetDirection())) < 1e-12)
        return;
    const ParamPlane& p = rect.plane;
    // Each corner's axes point into the rectangle, so the same negative offsets move every corner
    // grip outward.
    const Point3d axes[4][2] = {
        {p.xAxis, p.yAxis}, {-p.xAxis, p.yAxis}, {p.xAxis, -p.yAxis}, {-p.xAxis, -p.yAxis}};
    // A normal grip spans -0.75 to 0.25 of its size about the corner. On a rectangle without width
    // the left and right grips would overlap, so they move out to -1.2 to -0.2.
    const double a = std::fabs(rect.width) < 1e-12 ? -1.2000000000000002 : -0.75;
    for (int k = 0; k < 4; ++k) {
        ParamPlane plane(rect.PointAt(k), axes[k][0], axes[k][1]);
        double s = 0;
        if (PixelsToWorldAtFrame(24, s, plane, camera) && s > 0) {
            plane.origin = plane.PointAtUV(a * s, -0.75 * s);
            grips[k] = {plane, s};
            present[k] = true;
        }
    }
    // Centred on the middle of the side at full height by moving back half its size, and lifted by
    // 0.2 of the size, or 0.3 when the rectangle has no height.
    ParamPlane plane(rect.PointAt(kRotationGrip), p.xAxis, p.yAxis);
    double s = 0;
    if (PixelsToWorldAtFrame(24, s, plane, camera) && s > 0) {
        const double b = std::fabs(rect.height) < 1e-12 ? 1.5 : 1.0;
        plane.origin = plane.PointAtUV(-0.5 * s, 0.2 * b * s);
        grips[kRotationGrip] = {plane, s};
        present[kRotationGrip] = true;
    }
}

// The spot that hit tests aim at, in the grip's own axes. For a corner grip of size 10 it is (3.6,
// 3.6) from the grip's origin.
Point3d FrameGripHotPoint(const FrameGrip& grip, int index) {
    const double s = grip.size;
    return index == kRotationGrip ? grip.plane.PointAtUV(0.5 * s, 0.4 * s)
                                  : grip.plane.PointAtUV(0.36 * s, 0.36 * s);
}

// `best` is a squared distance in pixels. With no grip to test it stays at the largest double and
// `grip` at -1; on a tie the lower index wins.
void HitTestFrameGrips(const ViewCamera& camera, double x, double y, const FrameRect& rect, double& best,
                       std::uint32_t& grip) {
    grip = std::uint32_t(-1);
    best = std::numeric_limits<double>::max();
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, camera, grips, present);
    for (int i = 0; i < kFrameGripCount; ++i) {
        if (!present[i])
            continue;
        const Point3d hot = FrameGripHotPoint(grips[i], i);
        if (camera.IsPerspective() && camera.GetCameraPlane().Evaluate(hot) <= 0)
            continue;
        Point2d screen;
        camera.ProjectPoints(1, &hot, &screen);
        const double d = (screen.x - x) * (screen.x - x) + (screen.y - y) * (screen.y - y);
        if (d < best) {
            best = d;
            grip = std::uint32_t(i);
        }
    }
}

// Uses the frame as last updated and does not update it. The rectangle may be filled on a miss,
// whereas the distance is written only on a hit.
bool HitTestObjectFrame(const Viewport* viewport, int x, int y, FrameRect& rect, int& grip,
                        double& distance) {
    grip = -1;
    ObjectFrame& frame = GetObjectFrame();
    if (!frame.valid || !frame.GetFrameRect(viewport, rect))
        return false;
    // A pick size of 5 gives 7.5, rounded to 8, so squared distances below 64 are hits.
    const double r = std::lround(GetSelectionPickSize() * 1.5);
    double best = 0;
    std::uint32_t found = 0;
    HitTestFrameGrips(viewport->GetCamera(), double(x), double(y), rect, best, found);
    if (found == std::uint32_t(-1) || !(best < r * r))
        return false;
    grip = int(found);
    distance = std::sqrt(best);
    return true;
}

// True reports that the highlight changed, and one grip at a time is lit.
bool SetObjectFrameHighlight(const Viewport* viewport, int grip) {
    ObjectFrame& frame = GetObjectFrame();
    if (!frame.valid || grip < 0 || grip >= kFrameGripCount || frame.gripHighlight[grip])
        return false;
    for (bool& flag : frame.gripHighlight)
        flag = false;
    frame.gripHighlight[grip] = true;
    frame.highlightViewport = viewport;
    return true;
}

// False when there was nothing to clear, so a caller can tell whether anything changed.
bool ClearObjectFrameHighlight() {
    ObjectFrame& frame = GetObjectFrame();
    bool any = false;
    for (bool flag : frame.gripHighlight)
        any |= flag;
    if (!frame.valid || !any)
        return false;
    for (bool& flag : frame.gripHighlight)
        flag = false;
    frame.highlightViewport = nullptr;
    return true;
}

// Encloses the squares of the present grips, not the rectangle itself. With no grip present the
// box stays empty and the result is false.
bool GetFrameGripsBox(const ViewCamera& camera, const FrameRect& rect, BoundingBox3d& box) {
    box = BoundingBox3d();
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, camera, grips, present);
    for (int i = 0; i < kFrameGripCount; ++i) {
        if (!present[i])
            continue;
        const double s = grips[i].size;
        const Point3d corners[4] = {grips[i].plane.PointAtUV(0, 0), grips[i].plane.PointAtUV(s, 0),
                                    grips[i].plane.PointAtUV(0, s), grips[i].plane.PointAtUV(s, s)};
        box.AddPoints(corners, 4);
    }
    if (box.valid)
        box.UpdateCorners();
    return box.valid;
}

bool GetObjectFrameGripsBox(const Viewport* viewport, BoundingBox3d& box) {
    if (!IsEditFrameShown() || !viewport)
        return false;
    ObjectFrame& frame = GetObjectFrame();
    frame.Update();
    FrameRect rect;
    if (!frame.valid || !frame.GetFrameRect(viewport, rect))
        return false;
    return GetFrameGripsBox(viewport->GetCamera(), rect, box);
}

// The box is in the coordinates of cplaneAtUpdate, not in world coordinates.
bool GetObjectFrameCPlaneBox(BoundingBox3d& box) {
    if (!IsEditFrameShown())
        return false;
    ObjectFrame& frame = GetObjectFrame();
    frame.Update();
    if (!frame.valid)
        return false;
    box = frame.cplaneBox;
    return box.valid;
}

// The next Update gathers again, provided the selection counter is not itself 0. Until then the
// old boxes and `valid` stay in place.
ObjectFrame& InvalidateObjectFrame() {
    ObjectFrame& frame = GetObjectFrame();
    frame.lastSelectionCounter = 0;
    return frame;
}

namespace {

// The state at the start of a drag, from which each offset is counted.
struct SavedFrame {
    BoundingBox3d worldBox, cplaneBox;
    Point3d frameOrigin, planarOrigin;
};
SavedFrame g_saved;

} // namespace

void SaveObjectFrameForDrag() {
    if (!IsEditFrameShown())
        return;
    ObjectFrame& frame = GetObjectFrame();
    // Lets Update pass its drag check; an unchanged counter still makes it return early with the
    // current frame.
    frame.forceUpdateAtDragStart = true;
    frame.Update();
    frame.forceUpdateAtDragStart = false;
    if (frame.valid)
        g_saved = {frame.worldBox, frame.cplaneBox, frame.framePlane.origin, frame.planarPlane.origin};
}

// The translation is the whole way from the start of the drag, not the last step: calls with 3 and
// then 5 leave the frame moved by 5.
void OffsetObjectFrame(const Point3d& translation) {
    ObjectFrame& frame = GetObjectFrame();
    if (!frame.valid)
        return;
    frame.worldBox = g_saved.worldBox;
    frame.cplaneBox = g_saved.cplaneBox;
    frame.worldBox.min = frame.worldBox.min + translation;
    frame.worldBox.max = frame.worldBox.max + translation;
    // The construction plane's box needs the move in its own axes. With the plane turned a quarter
    // turn about z, a world move of (1, 0, 0) becomes (0, -1, 0).
    const Point3d local = frame.cplaneAtUpdate.ToLocalDirection(translation);
    frame.cplaneBox.min = frame.cplaneBox.min + local;
    frame.cplaneBox.max = frame.cplaneBox.max + local;
    frame.framePlane.origin = g_saved.frameOrigin + translation;
    frame.planarPlane.origin = g_saved.planarOrigin + translation;
    // Corners are stored apart from min and max and would otherwise keep the saved position.
    frame.worldBox.UpdateCorners();
    frame.cplaneBox.UpdateCorners();
}

void UpdateObjectFrameAfterDrag() {
    ObjectFrame& frame = GetObjectFrame();
    // Besides passing the drag check, the flag makes Update keep a plane that the drag has turned.
    frame.forceUpdateAfterDrag = true;
    frame.Update();
    frame.forceUpdateAfterDrag = false;
}

ParamPlane TransformParamPlane(const ParamPlane& plane, const Matrix4d& matrix) {
    auto direction = [&](const Point3d& v) {
        // Subtracting the image of the origin takes the translation out. For a move by (5, 0, 0)
        // the x axis gives (6, 0, 0) - (5, 0, 0) = (1, 0, 0).
        return matrix.TransformPoint(v) - matrix.TransformPoint(Point3d(0, 0, 0));
    };
    ParamPlane out(matrix.TransformPoint(plane.origin), direction(plane.xAxis), direction(plane.yAxis));
    // A scaling matrix changes the axes' lengths, so they are made unit length before z is worked
    // out from them.
    out.xAxis.Normalize();
    out.yAxis.Normalize();
    out.UpdateZAxis();
    return out;
}

void RotateObjectFramePlane(const Matrix4d& matrix) {
    ObjectFrame& frame = GetObjectFrame();
    if (!frame.dragging)
        return;
    // Starts from the drag's own rectangle on each call, so the matrix has to hold the whole turn
    // and not a step.
    frame.framePlane = TransformParamPlane(frame.dragRect.plane, matrix);
    frame.framePlaneRotated = true;
}

// Where corner k lands when mirrored across the side opposite it. With w = 10, a left corner at 0
// goes to 20 and a right corner at 10 goes to -10.
void GetMirrorSnapPoints(const ParamPlane& plane, double w, double h, int k, Point3d& acrossX,
                         Point3d& acrossY, bool& xUsable, bool& yUsable) {
    const bool left = k == 0 || k == 2, bottom = k == 0 || k == 1;
    acrossX = plane.PointAtUV(left ? 2 * w : -w, bottom ? 0 : h);
    acrossY = plane.PointAtUV(left ? 0 : w, bottom ? 2 * h : -h);
    const double largest = std::max(std::fabs(w), std::fabs(h));
    // A side no longer than a hundredth of the larger one is unusable: with w = 100 and h = 0.5,
    // only the x mirror remains. When both are zero, neither is usable.
    xUsable = std::fabs(w) > 0.01 * largest;
    yUsable = std::fabs(h) > 0.01 * largest;
}

// The plane passes through the side opposite corner k, matching GetMirrorSnapPoints: for corner 0
// it stands at u = w, which carries 0 to 2w.
void GetMirrorPlane(const ParamPlane& plane, double w, double h, int k, bool acrossY, Point3d& point,
                    Point3d& normal) {
    if (!acrossY) {
        point = k == 0 || k == 2 ? plane.PointAtUV(w, 0) : plane.origin;
        normal = plane.xAxis;
    } else {
        point = k == 0 || k == 1 ? plane.PointAtUV(0, h) : plane.origin;
        normal = plane.yAxis;
    }
}
