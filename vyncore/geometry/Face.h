// A face of a B-rep object: one kernel face, its display meshes and the edge curves around it.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "core/DisplayMesh.h"
#include "geometry/FrameBoxCache.h"
#include "geometry/GeomObjectImpl.h"
#include "objectmodel/BRepInterfaces.h"

#include "geometry/BaseLine3D.h"
#include "kernel/geom/IwVector.h"

class BRep;
class Curve;
class IwBSplineSurface;
class IwBrep;
class IwFace;
class IwTopology;
struct ViewCamera;

// The boxes GetBoundingBoxInFrame keeps: the one in the world frame and the last one in another frame.
// A centre snap of a polygonal loop of a face.
struct LoopCentreSnap {
    Point3d point;
    double distance = std::numeric_limits<double>::max();
    IVynGeomObject* object = nullptr;
};

class Face final : public GeomObjectImpl<IVynFace> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_Face;

    Face(BRep* owner, std::shared_ptr<void> holder, IwFace* face, int faceIndex);
    ~Face() override;

    IwFace* GetIwFace() const { return m_face; }
    BRep* GetOwner() const { return m_ownerBRep; }
    // Called by the owner's destructor.
    void ClearOwner();
    int GetFaceIndex() const { return m_faceIndex; }
    const GUID& GetSourceId() const { return m_sourceId; }
    void SetSourceId(const GUID& id) override { m_sourceId = id; }

    // Null until meshes were built; shared between a face and its copies.
    const std::shared_ptr<DisplayMeshList>& GetDisplayMeshes() const { return m_meshes; }
    bool HasDisplayMeshes() const { return m_meshes && !m_meshes->empty(); }
    // Takes the chunks of the given list (which is emptied); a non-empty list sets the box from its vertices.
    void SetDisplayMeshes(DisplayMeshList& list);
    // Shares another face's list and box.
    void ShareDisplayMeshes(const Face& other);

    // True when the surface normal points into the material (the face then shows its other side).
    bool IsReversed() const;
    // The surface normal at the UV point, turned outward; (0, 0, 1) without a kernel face.
    Point3d GetNormalAt(double u, double v) const;
    // For a planar surface, the point and outward unit normal at the centre of its natural domain.
    bool GetPlaneNormal(Point3d* point, Point3d* normal) const;
    bool IsPlanar() const { return GetPlaneNormal(nullptr, nullptr); }
    // The frame of a plane (also a NURBS plane), flipped when the face is reversed, turned about its z axis
    // to align with the world.
    bool GetPlane(ParamPlane* frame) const;
    // The face's hit along its own click ray, or along the owner's when the owner is this one face and was
    // selected by a click.
    bool GetPickPoint(Point3d* point) const;
    // Side 0 u-minimum, 1 u-maximum, 2 v-minimum, 3 v-maximum: 1 degenerate, 3 periodic, 2 closed net,
    // 4 open; 0 for a face without a B-spline surface or a bad side.
    int GetSideKind(int side) const;

    // Closest points of the trimmed face.
    bool ClosestPoint(const Point3d& point, Point3d* closest, IwPoint2d* uv, IwTopology** topology) const;
    bool IsPointOnFace(const Point3d& point, double tolerance, IwPoint2d* uv) const;
    bool GetCylinder(ParamPlane* frame, double* radius, double* height) const;
    bool GetSphere(ParamPlane* frame, double* radius) const;
    // A copy of the B-spline surface cut to the uv box of a face bounded by iso-parametric trims; the
    // caller owns it. Null otherwise.
    IwBSplineSurface* GetRectangularSurfaceCopy() const;
    bool GetCylinderOfTrimmedSurface(ParamPlane* frame, double* radius, double* height) const;
    bool GetConeOfTrimmedSurface(ParamPlane* frame, double* radius, double* height) const;
    // Sets or clears the edge flag of the face's edge curves.
    void FlagEdges(bool on);
    // The face's hit nearest to the origin along the ray (with retry, when nothing is hit, the point of the
    // face nearest to the ray within reach); uv on the face's surface.
    bool IntersectRay(const Point3d& origin, const Point3d& direction, bool retry, Point3d* point,
                      IwPoint2d* uv) const;
    // IntersectRay from the first point towards the second, without retry.
    bool IntersectLine(const Point3d& from, const Point3d& to, Point3d* point, IwPoint2d* uv) const;
    // The hit along a screen pick line (from the near to the far side); in a parallel view the line's start
    // is first moved back so that the whole face lies in front of it.
    bool PickAlongScreenLine(const BaseLine3D<double>& line, bool parallelView, Point3d* point,
                             IwPoint2d* uv) const;
    // The hit under a window point of a viewport camera: PickAlongScreenLine along the camera's pick line.
    bool PickAtScreenPoint(const ViewCamera& camera, double x, double y, Point3d* point, IwPoint2d* uv) const;
    // Empties the display mesh list.
    void ClearDisplayMeshes();

    // The face's share of the owner's control points: the list position of each control point of its
    // surface, u index fastest.
    const std::vector<std::int32_t>& GetControlPointIndices() const { return m_controlPointIndices; }
    void SetControlPointIndices(std::vector<std::int32_t> indices) {
        m_controlPointIndices = std::move(indices);
    }

    // One snap at the centroid of each planar loop made only of line edges.
    void BuildLoopCentreSnaps();
    const std::vector<LoopCentreSnap>& GetLoopCentreSnaps() const { return m_loopCentreSnaps; }

    const std::vector<Curve*>& GetEdgeCurves() const { return m_edgeCurves; }
    void AddEdgeCurve(Curve* curve);
    void ReserveEdgeCurves(size_t count) { m_edgeCurves.reserve(count); }
    // For each loop of the kernel face, in the kernel's order, the edge curves of its edges (edges without
    // an object are left out).
    std::vector<std::vector<Curve*>> GetLoopEdgeCurves() const;

    // GeomObjectBase.
    bool GetBoundingBox(BoundingBox3d* box) const override;
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const override;

    // IVynFace.
    HRESULT getEdges(IVynObjectList** list) override;
    HRESULT getJoinedEdges(IVynObjectList** list) override;
    HRESULT getNakedEdges(IVynObjectList** list) override;
    HRESULT getSeamEdges(IVynObjectList** list) override;
    HRESULT getLoops(IVynList** list) override;

private:
    IwFace* m_face;
    BRep* m_ownerBRep;
    std::shared_ptr<void> m_holder;
    int m_faceIndex;
    GUID m_sourceId = GUID_NULL;
    std::shared_ptr<DisplayMeshList> m_meshes;
    mutable CompactBox3d m_box;
    mutable FrameBoxCache m_frameBoxes;
    std::vector<Curve*> m_edgeCurves;
    mutable std::int32_t m_sideKinds[4] = {0, 0, 0, 0};
    std::vector<std::int32_t> m_controlPointIndices;
    std::vector<LoopCentreSnap> m_loopCentreSnaps;
    mutable std::int32_t m_reversed = -1;
};

// Edge-curve lists shared by B-reps and faces.
enum EdgeFilter_Type : int { EdgeFilter_All, EdgeFilter_Joined, EdgeFilter_Naked, EdgeFilter_Seam };
bool EdgeCurvePasses(const Curve* curve, EdgeFilter_Type filter);
HRESULT EdgeCurveList(const std::vector<Curve*>& curves, EdgeFilter_Type filter, IVynObjectList** list);

// An edge curve of a B-rep neither of whose faces is there, visible and meshed.
bool IsEdgeWithoutActiveFaces(const GeomObjectBase* object);
// A face whose display mesh list is not empty.
bool HasDisplayMesh(const GeomObjectBase* object);
// Show points on and some, but not all, control points selected.
bool HasPartialControlPointSelection(const GeomObjectBase* object);
