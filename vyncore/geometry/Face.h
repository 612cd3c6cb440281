// A face of a B-rep object: one kernel face, its display meshes and the edge curves around it.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "core/DisplayMesh.h"
#include "geometry/GeomObjectImpl.h"
#include "objectmodel/BRepInterfaces.h"

class BRep;
class Curve;
class IwFace;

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

    // One snap at the centroid of each planar loop made only of line edges.
    void BuildLoopCentreSnaps();
    const std::vector<LoopCentreSnap>& GetLoopCentreSnaps() const { return m_loopCentreSnaps; }

    const std::vector<Curve*>& GetEdgeCurves() const { return m_edgeCurves; }
    void AddEdgeCurve(Curve* curve);
    // For each loop of the kernel face, in the kernel's order, the edge curves of its edges (edges without
    // an object are left out).
    std::vector<std::vector<Curve*>> GetLoopEdgeCurves() const;

    // GeomObjectBase.
    bool GetBoundingBox(BoundingBox3d* box) const override;
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;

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
    BoundingBox3d m_box;
    std::vector<Curve*> m_edgeCurves;
    std::vector<LoopCentreSnap> m_loopCentreSnaps;
    mutable std::int32_t m_reversed = -1;
};

// Edge-curve lists shared by B-reps and faces.
enum EdgeFilter_Type : int { EdgeFilter_All, EdgeFilter_Joined, EdgeFilter_Naked, EdgeFilter_Seam };
bool EdgeCurvePasses(const Curve* curve, EdgeFilter_Type filter);
HRESULT EdgeCurveList(const std::vector<Curve*>& curves, EdgeFilter_Type filter, IVynObjectList** list);
