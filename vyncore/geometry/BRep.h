// A B-rep object: one kernel B-rep (a surface, a polysurface or a solid) with an edge curve object for each
// kernel edge and a face object for each kernel face.
//
// The kernel B-rep is held through a shared holder that the B-rep, its faces and its edge curves all keep,
// so that sub-objects a script still holds stay valid after their owner is gone.
#pragma once

#include <memory>
#include <vector>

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
    void BuildDisplayMeshes(std::vector<DisplayMeshList>* lists);
    void EnsureDisplayMeshes();
    // One copy of each face's list, in face order.
    std::vector<DisplayMeshList> CollectFaceMeshLists();
    void UpdateBoundingBox();
    bool HasSelectedSubObjects() const;
    // True when anything was selected.
    bool DeselectSubObjects();

    // GeomObjectBase.
    GeomObjectBase* GetFirstSubObject() const override;
    GeomObjectBase* GetNextSubObject(const GeomObjectBase* previous) const override;
    bool GetBoundingBox(BoundingBox3d* box) const override;
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                               CComClassPtr<GeomObjectBase>* out) override;
    // A copy of a B-rep that is not a manifold solid gets its shells rebuilt after the mirror.
    void CreateMirroredCopy(const Point3d& pointOnPlane, const Point3d& normal,
                            CComClassPtr<GeomObjectBase>* out) override;
    void OnBecameVisible() override { EnsureDisplayMeshes(); }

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
    BoundingBox3d m_box;
    bool m_mirroring = false;
};

// Appends the face objects of the kernel faces of an edge curve's edge, in the kernel's order; only for an
// edge curve with an owner B-rep and one segment.
void CollectFacesOfEdgeCurve(const Curve* curve, std::vector<Face*>& faces);

// Creators: the new object with no reference taken, or null.
// Takes ownership of the kernel B-rep. A property source gives name, style and the other copied
// properties; lists, when their number matches the faces, are the faces' display meshes.
BRep* CreateBRepObject(IwBrep* brep, GeomObjectBase* propertySource, std::vector<DisplayMeshList>* meshLists,
                       bool skipMeshing);
// A single-face B-rep over the surface (which it takes).
BRep* CreateBRepObjectFromSurface(IwBSplineSurface* surface);
// A rectangle in the frame's x-y plane from its origin; a negative size runs back along the axis.
BRep* CreatePlaneObject(const BaseParamPlane<double>& frame, double width, double height);
// A box from the frame's origin with the same treatment of negative sizes.
BRep* CreateBoxObject(const BaseParamPlane<double>& frame, double sizeX, double sizeY, double sizeZ);
BRep* CreateSphereObject(const BaseParamPlane<double>& frame, double radius);
BRep* CreateCylinderObject(const BaseParamPlane<double>& frame, double radius, double height);
BRep* CreateConeObject(const BaseParamPlane<double>& frame, double radius, double height);
