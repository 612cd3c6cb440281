// A B-rep object: one kernel B-rep (a surface, a polysurface or a solid) with an edge curve object for each
// kernel edge and a face object for each kernel face.
//
// The kernel B-rep is held through a shared holder that the B-rep, its faces and its edge curves all keep,
// so that sub-objects a script still holds stay valid after their owner is gone.
#pragma once

#include <memory>
#include <vector>

#include "geometry/Face.h"
#include "geometry/GeomObjectImpl.h"
#include "objectmodel/BRepInterfaces.h"

class Curve;
class Face;
class IwBrep;
class IwBSplineSurface;

class BRep final : public GeomObjectImpl<IVynBRep> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_BRep;

    BRep();
    ~BRep() override;

    IwBrep* GetIwBrep() const { return m_brep; }
    const std::shared_ptr<void>& GetBrepHolder() const { return m_holder; }
    // In the kernel's edge order; edges whose curve is not a B-spline have no object and are left out.
    const std::vector<Curve*>& GetEdgeCurves() const { return m_edgeCurves; }
    // In the kernel's face order; the position of a face is its face index.
    const std::vector<Face*>& GetFaces() const { return m_faces; }

    // Takes the kernel B-rep (called once, by CreateBRepObject).
    void AttachBrep(IwBrep* brep);
    void CreateEdgeObjects();
    void CreateFaceObjects();
    // Gives faces and edge curves without a style (-1) one from their neighbours or from the B-rep.
    void InheritSubObjectStyles();
    // Face i takes list i when the counts agree; else every face is tessellated afresh.
    // Otherwise a face whose source id names a face with display meshes and identical kernel data shares
    // them, and a face that is a moved copy of one meshed here (FaceIsMovedCopy) takes its mesh moved.
    // Throws std::bad_alloc when memory runs out.
    void BuildDisplayMeshes(std::vector<DisplayMeshList>* lists);
    // Builds the display meshes when some face has none. False when memory ran out: every face is then
    // left without a mesh (drawn without shading).
    bool EnsureDisplayMeshes();
    // One copy of each face's list, in face order; throws std::bad_alloc when memory runs out.
    std::vector<DisplayMeshList> CollectFaceMeshLists();
    void UpdateBoundingBox();
    bool HasSelectedSubObjects() const;
    // True when anything was selected.
    bool DeselectSubObjects();

    // Cached on first use; false without a kernel B-rep.
    bool IsManifoldSolid() const;
    // The size tolerance of the cached box (0 while it is empty).
    double GetSizeTolerance() const;
    void ClearFaceDisplayMeshes();
    bool HasSelectedEdges() const;
    bool HasSelectedFaces() const;
    // True when any was selected.
    bool DeselectEdges();
    bool DeselectFaces();
    // Sets or clears the edge flag of every edge curve.
    void FlagEdges(bool on);
    // 0: there are faces and none is hidden; 1: some faces are hidden and some not, or every face and
    // every edge curve is hidden; 2: every face is hidden but some edge curve is not. The value 1 does not
    // tell partly from wholly hidden: whollyHidden (when given) is set when every face and edge curve is.
    int GetHiddenState(bool* whollyHidden = nullptr) const;
    // The face under the closest point of the B-rep: that of a face hit, or the first face of the edge or
    // vertex hit, with the face's closest point and uv.
    bool PickSubObject(const Point3d& point, Point3d* closest, IwPoint2d* uv, Face** face) const;

    // Writes the edge curves', faces' and the B-rep's property records and the faces' reversed flags onto
    // the kernel geometry, to come back in CreateBRepObject.
    void StoreHistoryAttributes() override;

    // GeomObjectBase.
    GeomObjectBase* GetFirstSubObject() const override;
    GeomObjectBase* GetNextSubObject(const GeomObjectBase* previous) const override;
    void SetDatabaseState(ObjectDatabaseState_Type state) override;
    bool GetBoundingBox(BoundingBox3d* box) const override;
    bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const override;
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    // Mirrors (the base's CreateMirroredCopy comes here) keep every face's outward side: the transform
    // carries the orientation of open faces along, so their shells need no rebuilding.
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                               CComClassPtr<GeomObjectBase>* out) override;
    void OnBecameVisible() override { EnsureDisplayMeshes(); }

    // Control points: one list of the unique control points of the faces' B-spline surfaces, points along
    // shared edges counted once; each face maps its net into it. Built once, on first demand.
    void BuildControlPoints() const;
    bool CanShowPoints() const override;
    const std::vector<ControlPointEntry>& GetControlPoints() const override;
    bool SetControlPointSelected(std::size_t index, bool selected) override;
    void CreateWithControlPoints(const std::vector<Point3d>& points,
                                 CComClassPtr<GeomObjectBase>* out) override;
    // A new B-rep whose faces take their control points from the list (same length and order as
    // GetControlPoints); null when the list does not fit or the kernel fails.
    BRep* CreateWithNewControlPoints(const std::vector<Point3d>& points) const;
    // The selected control points moved by the matrix (its affine part), the others kept.
    BRep* MoveSelectedControlPoints(const Matrix4d& matrix) const;
    // When some faces are full surfaces of revolution over their whole domain (the surface's kind, or a
    // NURBS surface recognised as one) and the B-rep shares no geometry: a second object (no meshes) of the
    // same shape with those faces on periodic NURBS surfaces, whose control points stand for this object's.
    // Null otherwise.
    BRep* BuildRevolutionProxy() const;
    // The object whose control points this one shows and edits, or null.
    BRep* GetControlPointProxy() const {
        BuildControlPoints();
        return m_controlPointProxy;
    }

    // IVynBRep.
    HRESULT getEdges(IVynObjectList** list) override;
    HRESULT getFaces(IVynObjectList** list) override;
    HRESULT getJoinedEdges(IVynObjectList** list) override;
    HRESULT getNakedEdges(IVynObjectList** list) override;
    HRESULT getSeamEdges(IVynObjectList** list) override;
    HRESULT clone(IVynGeomObject** copy) override;

private:
    void ReleaseEdgeCurves();
    void ReleaseFaces();

    IwBrep* m_brep = nullptr;
    std::shared_ptr<void> m_holder;
    std::vector<Curve*> m_edgeCurves;
    std::vector<Face*> m_faces;
    mutable BoundingBox3d m_box;
    mutable FrameBoxCache m_frameBoxes;
    mutable std::int32_t m_manifoldSolid = -1;
    mutable std::vector<ControlPointEntry> m_controlPoints;
    mutable bool m_controlPointsBuilt = false;
    mutable BRep* m_controlPointProxy = nullptr;
    bool m_isProxy = false;
};

// Appends the face objects of the kernel faces of an edge curve's edge, in the kernel's order; only for an
// edge curve with an owner B-rep and one segment.
void CollectFacesOfEdgeCurve(const Curve* curve, std::vector<Face*>& faces);

// The face object with the id: by default looked up in the document; a factory process installs a
// lookup of the objects received with its job (null restores the default).
using FaceObjectLookup = Face* (*)(const GUID& id);
void SetFaceObjectLookup(FaceObjectLookup lookup);
Face* FindFaceObjectById(const GUID& id);

// Creators: the new object with no reference taken, or null.
// Takes ownership of the kernel B-rep (deleted with the object). A property source gives name, style and
// the other copied properties; lists, when their number matches the faces, are the faces' display meshes.
// Running out of memory while meshing throws std::bad_alloc (the object and the kernel B-rep are freed).
BRep* CreateBRepObject(IwBrep* brep, GeomObjectBase* propertySource, std::vector<DisplayMeshList>* meshLists,
                       bool skipMeshing);
// The solid factories' capping of planar holes: a new object with the holes closed, or null.
using PlanarHoleCapper = BRep* (*)(BRep* brep);
void SetPlanarHoleCapper(PlanarHoleCapper capper);
// CreateBRepObject into out. With cap the new object is first offered to the hole capper (unless it is a
// single planar face), whose result takes its place; meshes are built for whatever is kept.
void CreateBRepObjectRef(CComClassPtr<GeomObjectBase>* out, IwBrep* brep, bool cap);
// A single-face B-rep over the surface (which it takes).
BRep* CreateBRepObjectFromSurface(IwBSplineSurface* surface);
// A rectangle in the frame's x-y plane from its origin; a negative size runs back along the axis.
BRep* CreatePlaneObject(const BaseParamPlane<double>& frame, double width, double height);
// A box from the frame's origin with the same treatment of negative sizes.
BRep* CreateBoxObject(const BaseParamPlane<double>& frame, double sizeX, double sizeY, double sizeZ);
BRep* CreateSphereObject(const BaseParamPlane<double>& frame, double radius);
BRep* CreateCylinderObject(const BaseParamPlane<double>& frame, double radius, double height);
BRep* CreateConeObject(const BaseParamPlane<double>& frame, double radius, double height);
