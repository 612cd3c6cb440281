// Fitting cameras to the model: the box of everything that can be seen (cached against the document's
// revision), near and far distances per redraw, zooming a view to all or the selected objects, and the
// geometry sinks that clip display geometry against planes and either collect its bounds in a frame or test
// that it lies inside the window. Transient displays register extra view geometry to take part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DisplayMesh.h"
#include "display/ViewCamera.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/GeomObjectBase.h"

using ClipPlaneList = std::vector<PlaneEquation>;

// A display-geometry consumer that clips what it is handed against up to eight planes (inside positive)
// before passing the inside part to Consume.
class ClippingGeometrySink : public DisplayGeometryVisitor {
public:
    explicit ClippingGeometrySink(const ClipPlaneList* planes) : m_planes(planes) {}

    bool VisitPoints(const Point3d* points, std::size_t count) override;
    bool VisitPolyline(const Point3d* points, std::size_t count) override;
    bool VisitFaceMesh(const DisplayMeshChunk& mesh) override;
    virtual bool Consume(const Point3d* points, std::size_t count) = 0;

    // One bit per plane (the first eight) that the point lies outside of by more than 1e-12.
    std::uint8_t Outcode(const Point3d& p) const;

protected:
    bool HasPlanes() const { return m_planes && !m_planes->empty(); }
    std::size_t PlaneCount() const;

private:
    bool ConsumeClippedTriangle(const Point3d* triangle);
    const ClipPlaneList* m_planes;
};

// Tests that every point lies in front of the camera and inside the window shrunk about its centre to
// 1/factor of its size.
class WindowContainmentSink : public ClippingGeometrySink {
public:
    WindowContainmentSink(const ViewCamera& camera, double factor, const ClipPlaneList* planes);
    bool Consume(const Point3d* points, std::size_t count) override;
    bool IsInside() const { return m_inside; }

private:
    const ViewCamera& m_camera;
    double m_left, m_right, m_top, m_bottom;
    bool m_inside = true;
};

// Collects the points, in the frame's local coordinates, into a box.
class FrameBoundsSink : public ClippingGeometrySink {
public:
    FrameBoundsSink(const ParamPlane& frame, const ClipPlaneList* planes)
        : ClippingGeometrySink(planes), m_frame(frame) {}
    bool Consume(const Point3d* points, std::size_t count) override;
    const BoundingBox3d& GetBox() const { return m_box; }

private:
    ParamPlane m_frame;
    BoundingBox3d m_box;
};

// Geometry outside the document that view fitting takes into account (the object frame).
class ExtraViewGeometry {
public:
    virtual bool GetBoundingBox(BoundingBox3d* box) = 0;
    virtual bool GetViewBoundingBox(const ViewCamera& camera, BoundingBox3d* box) = 0;
    // False stops the visit.
    virtual bool VisitViewGeometry(ClippingGeometrySink& sink, std::vector<Point3d>& scratch) = 0;

protected:
    virtual ~ExtraViewGeometry() = default;
};

// Appends the object (not owned) and moves the document revision on, so that the scene box is remade.
void RegisterExtraViewGeometry(ExtraViewGeometry* object);
// Removes every entry equal to the object.
void UnregisterExtraViewGeometry(ExtraViewGeometry* object);
const std::vector<ExtraViewGeometry*>& GetExtraViewGeometry();

// The box of the shown objects and the registered extra geometry, cached against the document revision.
bool GetSceneBoundingBox(BoundingBox3d* box);
// What depends on the view: the boxes the registered geometry gives for this camera.
bool GetViewDependentBounds(const ViewCamera& camera, BoundingBox3d* box);
// Chooses near and far so that the box lies between them. A parallel camera whose near distance would not
// be a fifth of the depth range is moved along its direction quietly; moved then tells the caller.
void FitNearFar(ViewCamera& camera, const BoundingBox3d& box, bool* moved);

// Near and far fitted to the scene for one redraw or pick pass; a camera moved by the fit is put back when
// the scope ends, so neither the change counter nor the user sees the move.
class NearFarScope {
public:
    NearFarScope(ViewCamera& camera, BoundingBox3d* box = nullptr);
    ~NearFarScope();
    NearFarScope(const NearFarScope&) = delete;
    NearFarScope& operator=(const NearFarScope&) = delete;
    bool Moved() const { return m_moved; }

private:
    ViewCamera& m_camera;
    Point3d m_savedCameraPoint;
    bool m_moved = false;
};

// The bounds of the drawable geometry (all, or the selected) in the frame's coordinates, clipped by the
// planes, with the extra points added unclipped; the registered geometry joins unless selected-only.
void CollectBoundsInFrame(const ParamPlane& frame, BoundingBox3d* box, bool selectedOnly,
                          const ViewCamera& camera, const ClipPlaneList* planes,
                          const std::vector<Point3d>* extraPoints);
bool AreAllInsideWindow(double factor, bool selectedOnly, const ClipPlaneList* planes,
                        const ViewCamera& camera, const std::vector<Point3d>* extraPoints);
// Moves the camera (and the view size of a parallel one) so that the objects fill the window; the target is
// kept or becomes the middle of their bounds. False when nothing was found.
bool ZoomToObjects(ViewCamera& camera, bool selectedOnly, bool keepTarget, bool limitDepth, Point3d* target,
                   double distance, const ClipPlaneList* planes, const std::vector<Point3d>* extraPoints);
