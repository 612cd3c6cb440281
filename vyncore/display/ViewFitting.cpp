/*
 * Fits the camera and its near and far distances to the geometry on view. Drawables, and where
 * asked the registered extra geometry, stream through a clipping sink that hands what survives the
 * planes to Consume, which either grows a box in a chosen frame or tests the window. Zooming first
 * collects such a box, then places the camera, and in perspective refines the distance with
 * repeated window tests. Near and far come from a cached scene box joined with boxes that depend
 * on the view. The registry, that cache and the outcode buffer are function statics shared by all
 * callers.
 */
#include "display/ViewFitting.h"

#include <algorithm>
#include <cmath>

#include "display/ObjectFrame.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"

namespace {

// Slightly below zero, so that a point lying on a plane is not lost to rounding.
constexpr double kOutside = -1e-12;
// An outcode is one byte with a bit per plane, so only the first eight planes of a list clip.
constexpr std::size_t kMaxOutcodePlanes = 8;

std::vector<ExtraViewGeometry*>& Registry() {
    static std::vector<ExtraViewGeometry*> registry;
    return registry;
}

// Revision 0 marks a cache that was never filled.
struct SceneBoxCache {
    BoundingBox3d box;
    std::uint64_t revision = 0;
};

SceneBoxCache& SceneCache() {
    static SceneBoxCache cache;
    return cache;
}

// Reused from mesh to mesh to save allocations; the codes in it hold only until the next mesh is
// visited.
std::vector<std::uint8_t>& OutcodeBuffer() {
    static std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> b;
        b.reserve(20000);
        return b;
    }();
    return buffer;
}

// Hands the document's drawables to a geometry sink: control points as single points, objects' geometry
// straight through.
class DrawableToSink : public DrawableVisitor {
public:
    explicit DrawableToSink(DisplayGeometryVisitor& sink) : m_sink(sink) {}
    bool VisitControlPoint(GeomObjectBase*, std::size_t, const Point3d& point) override {
        return m_sink.VisitPoints(&point, 1);
    }
    DisplayGeometryVisitor* BeginObject(GeomObjectBase*) override { return &m_sink; }

private:
    DisplayGeometryVisitor& m_sink;
};

void WalkDrawables(const ViewCamera& camera, bool selectedOnly, DisplayGeometryVisitor& sink) {
    DrawableToSink walker(sink);
    GetGeometryDatabase()->ForEachDrawable(&camera, selectedOnly, walker);
}

// Bit 4 of k picks the maximum x, bit 2 the maximum y and bit 1 the maximum z: k = 5 gives max x,
// min y, max z.
Point3d ChunkCorner(const DisplayMeshChunk& mesh, int k) {
    return {k & 4 ? mesh.bounds.max[0] : mesh.bounds.min[0], k & 2 ? mesh.bounds.max[1] : mesh.bounds.min[1],
            k & 1 ? mesh.bounds.max[2] : mesh.bounds.min[2]};
}

Point3d VertexAt(const DisplayMeshChunk& mesh, std::uint32_t i) {
    const DisplayVertex& v = mesh.vertices[i];
    return {v.x, v.y, v.z};
}

// Moves the eye along the unchanged view direction until the target lies the given distance in
// front of it.
void PlaceCamera(ViewCamera& camera, const Point3d& target, double distance) {
    camera.SetCameraLocation(target - camera.GetDirection() * distance);
}

} // namespace

std::size_t ClippingGeometrySink::PlaneCount() const {
    return m_planes ? std::min(m_planes->size(), kMaxOutcodePlanes) : 0;
}

// Bit j is set when p is outside plane j, so 0 means inside all of them and 5 means outside planes
// 0 and 2. ANDing the codes of several points shows whether one plane excludes them all; ORing
// them shows which planes matter.
std::uint8_t ClippingGeometrySink::Outcode(const Point3d& p) const {
    std::uint8_t code = 0;
    for (std::size_t j = 0; j < PlaneCount(); ++j)
        if ((*m_planes)[j].Evaluate(p) < kOutside)
            code |= std::uint8_t(1u << j);
    return code;
}

bool ClippingGeometrySink::VisitPoints(const Point3d* points, std::size_t count) {
    if (!HasPlanes())
        return Consume(points, count);
    for (std::size_t i = 0; i < count; ++i)
        if (Outcode(points[i]) == 0 && !Consume(&points[i], 1))
            return false;
    return true;
}

// Passes on inside points singly and each cut segment as the pair of its clipped ends. The
// connection between points is not kept, which suffices for sinks that only look at positions. A
// false from Consume ends the visit at once.
bool ClippingGeometrySink::VisitPolyline(const Point3d* points, std::size_t count) {
    if (!HasPlanes())
        return Consume(points, count);
    if (count == 0)
        return true;
    std::uint8_t previous = Outcode(points[0]);
    if (previous == 0 && !Consume(&points[0], 1))
        return false;
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint8_t code = Outcode(points[i]);
        const std::uint8_t a = previous, b = code;
        previous = code;
        if ((a | b) == 0) {
            if (!Consume(&points[i], 1))
                return false;
            continue;
        }
        // Both ends are outside the same plane, so no part of the segment can be inside.
        if ((a & b) != 0)
            continue;
        const Line3d segment(points[i - 1], points[i]);
        const Point3d direction = segment.Direction();
        double tmin = 0, tmax = 1;
        for (std::size_t j = 0; j < PlaneCount(); ++j) {
            const std::uint8_t bit = std::uint8_t(1u << j);
            // With both ends inside this plane it cannot cut the segment.
            if (((a | b) & bit) == 0)
                continue;
            const PlaneEquation& plane = (*m_planes)[j];
            const double nd = plane.Normal().Dot(direction);
            // Nearly parallel to the plane: dividing by nd would give a meaningless parameter.
            if (std::fabs(nd) < 1e-6)
                continue;
            // If the plane's value runs from 2 at the start to -6 at the end, nd is -8 and t is
            // 0.25; the end is outside, so tmax drops to 0.25.
            const double t = -(plane.Normal().Dot(segment.start) + plane.d) / nd;
            if (a & bit)
                tmin = std::max(tmin, t);
            if (b & bit)
                tmax = std::min(tmax, t);
        }
        // The range is empty when the segment passes the clip region by, for example leaving one
        // plane at 0.3 and entering another only at 0.7.
        if (tmin < tmax) {
            const Point3d pair[2] = {segment.PointAt(tmin), segment.PointAt(tmax)};
            if (!Consume(pair, 2))
                return false;
        }
    }
    return true;
}

// Cuts the triangle by one plane after another, each pass taking the previous result. An edge
// contributes its start if that is inside, plus the crossing if its ends differ, so a triangle
// with one corner outside a plane becomes a quadrilateral.
bool ClippingGeometrySink::ConsumeClippedTriangle(const Point3d* triangle) {
    std::vector<Point3d> polygon(triangle, triangle + 3), next;
    for (std::size_t j = 0; j < PlaneCount() && polygon.size() >= 3; ++j) {
        const PlaneEquation& plane = (*m_planes)[j];
        next.clear();
        bool failed = false;
        for (std::size_t i = 0; i < polygon.size() && !failed; ++i) {
            const Point3d& p = polygon[i];
            const Point3d& q = polygon[(i + 1) % polygon.size()];
            const bool pIn = plane.Evaluate(p) >= kOutside, qIn = plane.Evaluate(q) >= kOutside;
            if (pIn)
                next.push_back(p);
            if (pIn != qIn) {
                Point3d crossing;
                if (!plane.IntersectLinePoint({p, q}, &crossing))
                    failed = true;
                else
                    next.push_back(crossing);
            }
        }
        if (failed)
            break; // keep the polygon as the earlier planes clipped it
        polygon.swap(next);
    }
    // A polygon clipped away entirely returns true, since having nothing to consume must not stop
    // the walk.
    return polygon.size() < 3 || Consume(polygon.data(), polygon.size());
}

// Goes from cheap tests to costly ones: the chunk's box, then the vertices, then only those
// triangles that straddle a plane. The box shortcuts hold only while mesh.bounds encloses every
// vertex.
bool ClippingGeometrySink::VisitFaceMesh(const DisplayMeshChunk& mesh) {
    if (!mesh.vertices)
        return true;
    auto consumeAll = [&] {
        for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
            const Point3d p = VertexAt(mesh, i);
            if (!Consume(&p, 1))
                return false;
        }
        return true;
    };
    if (!HasPlanes())
        return consumeAll();
    // A bit stays in all only if the eight corners are outside that same plane; a bit in any means
    // that at least one corner is.
    std::uint8_t all = 0xff, any = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t code = Outcode(ChunkCorner(mesh, k));
        all &= code;
        any |= code;
    }
    if (all != 0)
        return true; // wholly outside one plane
    if (any == 0)
        return consumeAll();
    std::vector<std::uint8_t>& codes = OutcodeBuffer();
    codes.resize(mesh.vertexCount);
    bool anyOutside = false;
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        codes[i] = Outcode(VertexAt(mesh, i));
        anyOutside = anyOutside || codes[i] != 0;
    }
    if (!anyOutside)
        return consumeAll();
    // Inside vertices are handed over here once, so the triangle loop has only the cut pieces left
    // to add.
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        if (codes[i] != 0)
            continue;
        const Point3d p = VertexAt(mesh, i);
        if (!Consume(&p, 1))
            return false;
    }
    if (!mesh.indices)
        return true;
    for (std::uint32_t i = 0; i + 2 < mesh.indexCount; i += 3) {
        const std::uint16_t* t = mesh.indices + i;
        // The indices address both codes and vertices, so a triangle pointing past the vertex
        // count is skipped before either is read.
        if (t[0] >= mesh.vertexCount || t[1] >= mesh.vertexCount || t[2] >= mesh.vertexCount)
            continue;
        const std::uint8_t c0 = codes[t[0]], c1 = codes[t[1]], c2 = codes[t[2]];
        // A triangle wholly inside is already represented by its vertices, and one wholly outside
        // a single plane adds nothing.
        if ((c0 | c1 | c2) == 0 || (c0 & c1 & c2) != 0)
            continue;
        const Point3d triangle[3] = {VertexAt(mesh, t[0]), VertexAt(mesh, t[1]), VertexAt(mesh, t[2])};
        if (!ConsumeClippedTriangle(triangle))
            return false;
    }
    return true;
}

// Shrinks the window about its centre by the factor: a width of 1150 with factor 1.15 leaves 1000
// pixels, from 75 to 1075.
WindowContainmentSink::WindowContainmentSink(const ViewCamera& camera, double factor,
                                             const ClipPlaneList* planes)
    : ClippingGeometrySink(planes), m_camera(camera) {
    const double w = camera.GetWidth(), h = camera.GetHeight();
    m_left = (w - w / factor) / 2;
    m_right = w - m_left;
    m_top = (h - h / factor) / 2;
    m_bottom = h - m_top;
}

bool WindowContainmentSink::Consume(const Point3d* points, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Point2d s;
        // ProjectPoints does not test for points behind the eye, which could land inside the
        // window in perspective, so the camera plane is checked first.
        bool inside = m_camera.GetCameraPlane().Evaluate(points[i]) > 0;
        if (inside) {
            m_camera.ProjectPoints(1, &points[i], &s);
            inside = s.x >= m_left && s.x <= m_right && s.y >= m_top && s.y <= m_bottom;
        }
        if (!inside) {
            // One point outside settles the answer; returning false lets the walk stop early.
            m_inside = false;
            return false;
        }
    }
    return true;
}

bool FrameBoundsSink::Consume(const Point3d* points, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        m_box.AddPoint(m_frame.ToLocal(points[i]));
    return true;
}

// The registry stores the bare pointer and calls through it in later bounds and zoom work, so the
// object must be unregistered before it is destroyed. Raising the revision makes the cached scene
// box include it.
void RegisterExtraViewGeometry(ExtraViewGeometry* object) {
    Registry().push_back(object);
    IncrementDatabaseRevision();
}

void UnregisterExtraViewGeometry(ExtraViewGeometry* object) {
    std::vector<ExtraViewGeometry*>& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), object), registry.end());
}

const std::vector<ExtraViewGeometry*>& GetExtraViewGeometry() {
    return Registry();
}

bool GetSceneBoundingBox(BoundingBox3d* box) {
    SceneBoxCache& cache = SceneCache();
    const std::uint64_t revision = GetDatabaseRevision();
    // An invalid box is never reused, so an empty scene is computed again on each call.
    if (cache.revision == 0 || cache.revision != revision || !cache.box.valid) {
        BoundingBox3d scene;
        // Point objects count: a scene of points alone must not fall back to the fixed near and far.
        GetGeometryDatabase()->ComputeBoundingBox(&scene, true, false);
        for (ExtraViewGeometry* extra : Registry()) {
            BoundingBox3d extraBox;
            if (extra->GetBoundingBox(&extraBox) && extraBox.valid)
                scene.AddBox(extraBox);
        }
        if (scene.valid)
            scene.UpdateCorners();
        cache.box = scene;
        cache.revision = revision;
    }
    if (box)
        *box = cache.box;
    return cache.box.valid;
}

namespace {

// The viewport that owns the camera; null for a camera of no viewport.
const Viewport* ViewportOfCamera(const ViewCamera& camera) {
    // Matched by address: a copy of a viewport's camera belongs to no viewport and gets no grips.
    for (const ViewPanel* panel : GetViewportManager().GetPanels())
        for (const Viewport* viewport : panel->GetViewports())
            if (viewport && &viewport->GetCamera() == &camera)
                return viewport;
    return nullptr;
}

} // namespace

// Not cached, because these boxes change with the camera as well as with the document.
bool GetViewDependentBounds(const ViewCamera& camera, BoundingBox3d* box) {
    BoundingBox3d result;
    // The object frame's grips keep their size in pixels: they are not to be clipped.
    if (const Viewport* viewport = ViewportOfCamera(camera)) {
        BoundingBox3d grips;
        if (GetObjectFrameGripsBox(viewport, grips) && grips.valid)
            result.AddBox(grips);
    }
    for (ExtraViewGeometry* extra : Registry()) {
        BoundingBox3d extraBox;
        if (extra->GetViewBoundingBox(camera, &extraBox) && extraBox.valid)
            result.AddBox(extraBox);
    }
    if (result.valid)
        result.UpdateCorners();
    if (box)
        *box = result;
    return result.valid;
}

// Reads box.corners, so the caller must have run UpdateCorners after the last change to the box.
// Corner depths are measured from the camera plane along the view direction.
void FitNearFar(ViewCamera& camera, const BoundingBox3d& box, bool* moved) {
    const PlaneEquation& cameraPlane = camera.GetCameraPlane();
    double zmin = cameraPlane.Evaluate(box.corners[0]), zmax = zmin;
    for (const Point3d& corner : box.corners) {
        zmin = std::min(zmin, cameraPlane.Evaluate(corner));
        zmax = std::max(zmax, cameraPlane.Evaluate(corner));
    }
    const double tol = GetGeometryDatabase()->GetMaxObjectTolerance();
    double nearDistance = zmin - (camera.IsPerspective() ? 5 : 20) * tol;
    double farDistance = zmax + 5 * tol;
    // The lower bound keeps some depth between near and far even for a flat scene seen face on.
    const double margin = std::max(0.001 * (farDistance - nearDistance), 0.00001);
    nearDistance -= margin;
    farDistance += margin;
    if (!camera.IsPerspective()) {
        // In a parallel view, sliding the eye along the view direction leaves the picture
        // unchanged, so it is moved until near is a fifth of the depth. With near -10 and far 90,
        // L is 20 and s is 30: the eye backs off by 30, giving near 20 and far 120.
        const double L = 0.2 * (farDistance - nearDistance);
        const double s = L - nearDistance;
        if (nearDistance != L) {
            camera.SetCameraLocation(camera.GetCameraPoint() - camera.GetDirection() * s, true);
            nearDistance += s;
            farDistance += s;
            if (moved)
                *moved = true;
        }
    } else if (farDistance < 1e-7) {
        return; // everything lies behind the eye
    }
    // The perspective eye stays put, so near may be negative when the eye is inside the scene. It
    // is raised to a ten-thousandth of the depth: near -50 and far 100 give 0.015.
    const double m = 0.0001 * (farDistance - nearDistance);
    if (nearDistance < m)
        nearDistance = m;
    if (farDistance - 0.00001 < m)
        farDistance = m + 0.00001;
    if (nearDistance != camera.GetNear() || farDistance != camera.GetFar())
        camera.SetNearFar(nearDistance, farDistance);
}

NearFarScope::NearFarScope(ViewCamera& camera, BoundingBox3d* box)
    : m_camera(camera), m_savedCameraPoint(camera.GetCameraPoint()) {
    BoundingBox3d scene;
    // View-dependent boxes only extend a valid scene box; without one the fixed distances below
    // apply.
    if (GetSceneBoundingBox(&scene)) {
        BoundingBox3d view;
        if (GetViewDependentBounds(camera, &view))
            scene.AddBox(view);
        scene.UpdateCorners();
        FitNearFar(camera, scene, &m_moved);
    } else if (camera.GetNear() != 0.1 || camera.GetFar() != 1000) {
        camera.SetNearFar(0.1, 1000);
    }
    if (box)
        *box = scene;
}

NearFarScope::~NearFarScope() {
    // Puts back only the eye; near and far are not reset here, so drawing that relies on the fit
    // belongs within the scope's lifetime.
    if (m_moved) {
        m_camera.SetCameraLocation(m_savedCameraPoint, true);
        m_moved = false;
    }
}

void CollectBoundsInFrame(const ParamPlane& frame, BoundingBox3d* box, bool selectedOnly,
                          const ViewCamera& camera, const ClipPlaneList* planes,
                          const std::vector<Point3d>* extraPoints) {
    FrameBoundsSink sink(frame, planes);
    WalkDrawables(camera, selectedOnly, sink);
    // Given straight to Consume, so the extra points count even where the planes would clip them.
    if (extraPoints && !extraPoints->empty())
        sink.Consume(extraPoints->data(), extraPoints->size());
    if (!selectedOnly) {
        std::vector<Point3d> scratch;
        scratch.reserve(128);
        for (ExtraViewGeometry* extra : Registry())
            if (!extra->VisitViewGeometry(sink, scratch))
                break;
    }
    *box = sink.GetBox();
}

bool AreAllInsideWindow(double factor, bool selectedOnly, const ClipPlaneList* planes,
                        const ViewCamera& camera, const std::vector<Point3d>* extraPoints) {
    WindowContainmentSink sink(camera, factor, planes);
    WalkDrawables(camera, selectedOnly, sink);
    if (sink.IsInside() && extraPoints && !extraPoints->empty())
        sink.Consume(extraPoints->data(), extraPoints->size());
    return sink.IsInside();
}

// Centres the geometry, or keeps the given target, and sets the camera back along its present
// direction until all fits with a 15 percent allowance. When nothing is found it returns false
// with camera and target untouched.
bool ZoomToObjects(ViewCamera& camera, bool selectedOnly, bool keepTarget, bool limitDepth, Point3d* target,
                   double distance, const ClipPlaneList* planes, const std::vector<Point3d>* extraPoints) {
    // Local x across the screen, y into it, z up.
    Point3d origin = camera.GetCameraPoint();
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        origin = {0, 0, 0};
    ParamPlane frame;
    frame.Set(origin, camera.GetRight(), camera.GetDirection(), camera.GetUp());

    BoundingBox3d box;
    if (camera.IsPerspective() && limitDepth) {
        ClipPlaneList limited = planes ? *planes : ClipPlaneList();
        // Faces back towards the eye, so geometry deeper than four times the distance is outside
        // and cannot inflate the box.
        limited.push_back(PlaneEquation(camera.GetCameraPoint() + camera.GetDirection() * (4 * distance),
                                        -camera.GetDirection()));
        CollectBoundsInFrame(frame, &box, selectedOnly, camera, &limited, extraPoints);
        // Everything found lay beyond the depth limit, so collect again without it.
        if (!box.valid)
            CollectBoundsInFrame(frame, &box, selectedOnly, camera, planes, extraPoints);
    } else {
        CollectBoundsInFrame(frame, &box, selectedOnly, camera, planes, extraPoints);
    }
    if (!box.valid)
        return false;

    if (!keepTarget)
        *target = frame.PointAt((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2,
                                (box.min.z + box.max.z) / 2);
    const Point3d t = frame.ToLocal(*target);
    // The target sits at the window's centre, so the wider side counts twice: a box from -2 to 6
    // about a target at 0 needs 12, not 8.
    const double W = 2 * std::max(box.max.x - t.x, t.x - box.min.x);
    const double H = 2 * std::max(box.max.z - t.z, t.z - box.min.z);
    const double width = camera.GetWidth(), height = camera.GetHeight();
    // M is the extent across the smaller window dimension, as the view size is defined. In a 200
    // by 100 window, W 30 and H 10 give 15.
    double M = width > height ? std::max(H, W * height / width) : std::max(H * width / height, W);
    M *= 1.15;

    // A single point has no extent to fit, so the view size is kept and only the eye moves.
    if (M < 1e-10) {
        PlaceCamera(camera, *target, camera.IsPerspective() ? distance : 10);
        return true;
    }
    if (camera.IsPerspective()) {
        // At distance d the smaller dimension spans d times the view size. M 4.8 with view size
        // 0.48 needs 10 in front of the box, plus the depth from its front to the target.
        const double d0 = std::fabs(box.min.y - t.y) + M / camera.GetViewSize();
        PlaceCamera(camera, *target, d0);
        double hi = 1;
        // The box estimate is often too far away, so the eye moves in by steps of a fifth while
        // the geometry still fits. After the first failure, five halvings narrow the gap: if 0.8
        // fits and 0.64 does not, 0.72 is tried next. hi is the nearest factor accepted so far,
        // starting from the estimate itself.
        for (int i = 0; i < 5; ++i) {
            double lo = 0.8 * hi;
            PlaceCamera(camera, *target, lo * d0);
            if (!AreAllInsideWindow(1.15, selectedOnly, planes, camera, extraPoints)) {
                for (int k = 0; k < 5; ++k) {
                    const double mid = (lo + hi) / 2;
                    PlaceCamera(camera, *target, mid * d0);
                    if (AreAllInsideWindow(1.15, selectedOnly, planes, camera, extraPoints))
                        hi = mid;
                    else
                        lo = mid;
                }
                break;
            }
            hi = lo;
        }
        // The last trial may have been one that failed, so the eye is set again from hi.
        PlaceCamera(camera, *target, hi * d0);
    } else {
        // In a parallel view the scale comes from the view size alone; the distance of 10 does not
        // affect it.
        camera.SetViewSize(M);
        PlaceCamera(camera, *target, 10);
    }
    return true;
}
