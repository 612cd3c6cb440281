#include "geometry/Face.h"

#include "com/Variant.h"
#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/List.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwLoopuse.h"
#include "mesher/FaceTessellator.h"

Face::Face(BRep* owner, std::shared_ptr<void> holder, IwFace* face, int faceIndex)
    : GeomObjectImpl(GeomObject_Face), m_face(face), m_ownerBRep(owner), m_holder(std::move(holder)),
      m_faceIndex(faceIndex) {
    SetOwnerObject(owner);
    if (m_face)
        AttachKernelObject(m_face);
}

Face::~Face() {
    for (Curve* curve : m_edgeCurves)
        curve->Release();
    if (m_face)
        DetachKernelObject(m_face);
}

void Face::ClearOwner() {
    m_ownerBRep = nullptr;
    SetOwnerObject(nullptr);
}

void Face::SetDisplayMeshes(DisplayMeshList& list) {
    auto meshes = std::make_shared<DisplayMeshList>();
    meshes->splice(meshes->end(), list);
    m_box = BoundingBox3d();
    for (const DisplayMeshChunk& chunk : *meshes)
        m_box.AddFloatVertices(chunk);
    m_meshes = std::move(meshes);
}

void Face::ShareDisplayMeshes(const Face& other) {
    m_meshes = other.m_meshes;
    m_box = other.m_box;
}

void Face::AddEdgeCurve(Curve* curve) {
    if (!curve)
        return;
    curve->AddRef();
    m_edgeCurves.push_back(curve);
}

std::vector<std::vector<Curve*>> Face::GetLoopEdgeCurves() const {
    std::vector<std::vector<Curve*>> loops;
    if (!m_face)
        return loops;
    IwTArray<IwLoop*> kernelLoops;
    m_face->GetLoops(kernelLoops);
    for (size_t i = 0; i < kernelLoops.GetSize(); ++i) {
        std::vector<Curve*>& loop = loops.emplace_back();
        IwLoopuse* use = kernelLoops[i]->GetUpwardLoopuse();
        if (!use)
            continue;
        IwTArray<IwEdgeuse*> edgeUses;
        use->GetEdgeuses(edgeUses);
        for (size_t j = 0; j < edgeUses.GetSize(); ++j) {
            IwEdge* edge = edgeUses[j]->GetEdge();
            for (Curve* curve : m_edgeCurves)
                if (curve->GetEdge() == edge) {
                    loop.push_back(curve);
                    break;
                }
        }
    }
    return loops;
}

void Face::BuildLoopCentreSnaps() {
    m_loopCentreSnaps.clear();
    if (!m_face)
        return;
    IwTArray<IwLoop*> loops;
    m_face->GetLoops(loops);
    for (size_t i = 0; i < loops.GetSize(); ++i) {
        IwLoopuse* use = loops[i]->GetUpwardLoopuse();
        if (!use)
            continue;
        IwTArray<IwEdgeuse*> edgeUses;
        use->GetEdgeuses(edgeUses);
        std::vector<Point3d> points;
        bool complete = true;
        for (size_t j = 0; j < edgeUses.GetSize() && complete; ++j) {
            const Curve* curve = nullptr;
            for (const Curve* c : m_edgeCurves)
                if (c->GetEdge() == edgeUses[j]->GetEdge())
                    curve = c;
            const CurveSegment* segment = curve ? curve->GetSegment(0) : nullptr;
            if (!segment || segment->GetShape() != CurveShape_Line) {
                complete = false;
                break;
            }
            points.push_back(edgeUses[j]->IsReversed() ? curve->GetEndPoint() : curve->GetStartPoint());
        }
        Point3d centroid;
        if (complete && !points.empty() && PlanarPointsCentroid(points, centroid))
            m_loopCentreSnaps.push_back({centroid, std::numeric_limits<double>::max(), GetScriptInterface()});
    }
}

bool Face::IsReversed() const {
    if (!m_face || !m_ownerBRep)
        return false;
    if (m_reversed < 0)
        m_reversed = IsFaceReversedInBrep(m_face) ? 1 : 0;
    return m_reversed == 1;
}

Point3d Face::GetNormalAt(double u, double v) const {
    IwVector3d n;
    if (!m_face || !m_face->GetSurface() ||
        m_face->GetSurface()->EvaluateNormal(IwPoint2d(u, v), n) != IW_SUCCESS)
        return Point3d(0, 0, 1);
    Point3d normal(n.x, n.y, n.z);
    return IsReversed() ? normal * -1.0 : normal;
}

bool Face::GetPlaneNormal(Point3d* point, Point3d* normal) const {
    IwVector3d p, n;
    if (!m_face || !IsPlanarFace(m_face, &p, &n))
        return false;
    if (IsReversed())
        n = -n;
    if (point)
        *point = Point3d(p.x, p.y, p.z);
    if (normal)
        *normal = Point3d(n.x, n.y, n.z);
    return true;
}

bool Face::GetBoundingBox(BoundingBox3d* box) const {
    if (!box || !m_box.valid)
        return false;
    *box = m_box;
    return true;
}

bool Face::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    if (!m_meshes)
        return true;
    for (const DisplayMeshChunk& chunk : *m_meshes)
        if (!visitor.VisitFaceMesh(chunk))
            return false;
    return true;
}

bool EdgeCurvePasses(const Curve* curve, EdgeFilter_Type filter) {
    const IwEdge* edge = curve->GetEdge();
    switch (filter) {
    case EdgeFilter_All:
        return true;
    case EdgeFilter_Joined:
        return curve->GetOwnerBRep() && edge && !edge->IsLamina();
    case EdgeFilter_Naked:
        return edge && edge->IsLamina();
    case EdgeFilter_Seam:
        return edge && edge->IsSeam();
    }
    return false;
}

HRESULT EdgeCurveList(const std::vector<Curve*>& curves, EdgeFilter_Type filter, IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    std::vector<GeomObjectBase*> objects;
    for (Curve* curve : curves)
        if (EdgeCurvePasses(curve, filter))
            objects.push_back(curve);
    ComPtr<ObjectList> result = CreateObjectListFromVector(objects);
    if (!result)
        return E_OUTOFMEMORY;
    *list = result.Detach();
    return S_OK;
}

HRESULT Face::getEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_All, list);
}
HRESULT Face::getJoinedEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Joined, list);
}
HRESULT Face::getNakedEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Naked, list);
}
HRESULT Face::getSeamEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Seam, list);
}

HRESULT Face::getLoops(IVynList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    if (!m_face)
        return E_FAIL;
    ComPtr<List> result = CreateScriptList();
    if (!result)
        return E_OUTOFMEMORY;
    for (const std::vector<Curve*>& loop : GetLoopEdgeCurves()) {
        ComPtr<ObjectList> objects =
            CreateObjectListFromVector(std::vector<GeomObjectBase*>(loop.begin(), loop.end()));
        if (!objects)
            return E_OUTOFMEMORY;
        HRESULT hr = result->add(Variant::Dispatch(objects.Get()));
        if (FAILED(hr))
            return hr;
    }
    *list = result.Detach();
    return S_OK;
}
