/*
 * Wraps one kernel face as a scriptable object and answers questions about its shape, edges,
 * meshes and hits under a ray. Geometry comes from the kernel face, while orientation comes from
 * the owning B-rep: normals and planes are turned by a reversed flag that is worked out once for
 * the owner's faces together. Boxes, side kinds and that flag are computed on first use and kept
 * in mutable members, so const calls may write to the object. Edge curves have to be added before
 * loops, edge lists or centre snaps are asked for. Picking narrows from a screen point to a line
 * and then to a ray, where the best hit is chosen.
 */
#include "geometry/Face.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "com/Variant.h"
#include "core/KernelContext.h"
#include "display/ViewCamera.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/KernelQueries.h"
#include "geometry/List.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwLoopuse.h"

// The owner is stored as a plain pointer, so ClearOwner has to run before the B-rep goes away. The
// holder is kept for as long as the face lives.
Face::Face(BRep* owner, std::shared_ptr<void> holder, IwFace* face, int faceIndex)
    : GeomObjectImpl(GeomObject_Face), m_face(face), m_ownerBRep(owner), m_holder(std::move(holder)),
      m_faceIndex(faceIndex) {
    SetOwnerObject(owner);
    if (m_face)
        AttachKernelObject(m_face);
}

// Gives back the references taken in AddEdgeCurve. The kernel face is detached in the body because
// m_holder is released only after the body ends.
Face::~Face() {
    for (Curve* curve : m_edgeCurves)
        curve->Release();
    if (m_face)
        DetachKernelObject(m_face);
}

// From here on IsReversed answers false, whatever was cached, and GetPickPoint can no longer fall
// back on the owner's click.
void Face::ClearOwner() {
    m_ownerBRep = nullptr;
    SetOwnerObject(nullptr);
}

// Builds a new list instead of refilling the old one, so faces that share the old list through
// ShareDisplayMeshes keep their meshes. Splicing moves the chunks without copying them.
void Face::SetDisplayMeshes(DisplayMeshList& list) {
    auto meshes = std::make_shared<DisplayMeshList>();
    meshes->splice(meshes->end(), list);
    BoundingBox3d box;
    for (const DisplayMeshChunk& chunk : *meshes)
        box.AddFloatVertices(chunk);
    m_box = box;
    m_meshes = std::move(meshes);
}

// Copies the pointer, not the chunks: both faces then refer to one list until either gets a new
// one.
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
        // The entry is added before the loopuse is checked, so a loop without one still leaves an
        // empty entry and the positions keep matching the kernel's loop order.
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
                    // One curve is added per edge use, so an edge that a loop uses twice is listed
                    // twice.
                    loop.push_back(curve);
                    break;
                }
        }
    }
    return loops;
}

// Rebuilds the snaps from the edge curves present at the time of the call. One edge without a
// curve object, or with a first segment that is not a line, rules out its whole loop; the other
// loops are still tried.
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
            // Taking the start in the loop's own direction gives each corner once and in order: a
            // square yields its four corners. Using the curve's start for a reversed use would
            // repeat one corner and miss another.
            points.push_back(edgeUses[j]->IsReversed() ? curve->GetEndPoint() : curve->GetStartPoint());
        }
        Point3d centroid;
        if (complete && !points.empty() && PlanarPointsCentroid(points, centroid))
            m_loopCentreSnaps.push_back({centroid, std::numeric_limits<double>::max(), GetScriptInterface()});
    }
}

// The cached flag is -1 until computed, then 0 or 1. The first call on one face fills it for the
// owner's whole face list, which avoids repeating the B-rep-wide analysis for each face.
bool Face::IsReversed() const {
    if (!m_face || !m_ownerBRep)
        return false;
    if (m_reversed < 0) {
        // One computation for every face of the owner.
        const auto reversed = CollectTwoSidedFaces(m_ownerBRep->GetIwBrep());
        for (Face* face : m_ownerBRep->GetFaces()) {
            // A kernel face that is absent from the result counts as not reversed.
            auto found = reversed.find(face->m_face);
            face->m_reversed = found != reversed.end() && found->second ? 1 : 0;
        }
        // Reached with -1 only if this face is not in its owner's list; storing 0 keeps the
        // analysis from running again on the next call.
        if (m_reversed < 0)
            m_reversed = 0;
    }
    return m_reversed == 1;
}

// A failed evaluation returns the same (0, 0, 1) as a missing surface, and that fallback is not
// turned by the reversed flag. Callers cannot tell it from a real normal.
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
    if (!box)
        return false;
    // Display meshes set the box beforehand if they exist; otherwise the kernel measures the face
    // once and the result is kept for later calls.
    if (!m_box.valid) {
        BoundingBox3d measured;
        if (!(m_face && GetFaceBoundingBox(m_face, measured)))
            return false;
        m_box = measured;
    }
    *box = m_box.Expand();
    return true;
}

// A face without meshes counts as fully visited. False means that the visitor stopped, and passes
// that on to the caller.
bool Face::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    if (!m_meshes)
        return true;
    for (const DisplayMeshChunk& chunk : *m_meshes)
        if (!visitor.VisitFaceMesh(chunk))
            return false;
    return true;
}

// A lamina edge borders a single face, which makes it naked. A curve without a kernel edge passes
// only the All filter, and a joined edge must also have an owning B-rep.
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

// The output is set to null before any work, so a failure leaves no stale pointer with the caller.
// On success Detach hands the caller the list's reference; a filter that matches nothing still
// gives an empty list.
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

// Returns a list of object lists, one for each kernel loop. If a step fails midway, the partly
// filled result is released and the caller's pointer stays null.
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

// A frame equal to a default-constructed ParamPlane is passed on as the world case. The box
// calculation goes along as a callable, so the cache decides whether it has to run.
bool FrameBoxCache::Get(IwBrep* brep, IwFace* face, BoundingBox3d* box, const ParamPlane& frame) {
    return Get(box, frame, frame == ParamPlane(),
               [&](BoundingBox3d& computed) { return GetBoxInFrame(brep, face, computed, frame); });
}

bool Face::GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
    return m_face && m_frameBoxes.Get(nullptr, m_face, box, frame);
}

// Empties the list in place, so faces that share it lose their meshes as well. The stored box is
// left as it was.
void Face::ClearDisplayMeshes() {
    if (m_meshes)
        m_meshes->clear();
}

bool Face::GetPlane(ParamPlane* frame) const {
    const IwSurface* surface = m_face ? m_face->GetSurface() : nullptr;
    if (!surface)
        return false;
    IwAxis2Placement placement;
    if (surface->IsKindOf(IW_PLANE))
        placement = static_cast<const IwPlane*>(surface)->GetPlacement();
    else if (!surface->IsKindOf(IW_BSPLINE_SURFACE) ||
             !IwPlane::IsNurbSurfacePlane(*static_cast<const IwBSplineSurface*>(surface), 1.0, &placement))
        return false;
    ParamPlane plane = AxisPlacementToPlane(placement);
    // Flipping comes before the alignment because the alignment turns the frame about its z axis,
    // which has to point its final way by then.
    if (IsReversed())
        plane.Flip();
    if (frame)
        *frame = plane.AlignRotationToWorld();
    return true;
}

// A face picked as part of its B-rep has no click of its own. The owner's click is used only if
// the B-rep has exactly one face, since otherwise it would not say which face was meant.
bool Face::GetPickPoint(Point3d* point) const {
    SelectionBlock block = GetSelectionBlock();
    if (block.method != SelectionMethod_Click) {
        if (!m_ownerBRep || m_ownerBRep->GetFaces().size() != 1)
            return false;
        block = m_ownerBRep->GetSelectionBlock();
        if (block.method != SelectionMethod_Click)
            return false;
    }
    return IntersectRay(block.pickPoint, block.pickDirection, false, point, nullptr);
}

int Face::GetSideKind(int side) const {
    if (side < 0 || side > 3)
        return 0;
    const IwSurface* surface = m_face ? m_face->GetSurface() : nullptr;
    if (!surface || !surface->IsKindOf(IW_BSPLINE_SURFACE))
        return 0;
    // Zero marks a side not yet classified; the results run from 1 to 4, so each side is tested
    // once. The order of the tests decides when several hold: a collapsed side is reported as 1
    // even on a periodic surface, and a periodic one as 3 before its net is checked for closure.
    if (m_sideKinds[side] == 0) {
        const bool v = side >= 2;
        if (IsSurfaceSideDegenerate(surface, side, 0.01 * m_face->GetTolerance()))
            m_sideKinds[side] = 1;
        else if (IsSurfacePeriodic(surface, v))
            m_sideKinds[side] = 3;
        else if (IsControlNetClosed(surface, v))
            m_sideKinds[side] = 2;
        else
            m_sideKinds[side] = 4;
    }
    return m_sideKinds[side];
}

bool Face::ClosestPoint(const Point3d& point, Point3d* closest, IwPoint2d* uv, IwTopology** topology) const {
    return m_face && ClosestPointOnIwFace(m_face, point, closest, uv, topology);
}

// Measures to the trimmed face, unlike IsPointOnFaceSurface. The comparison is strict, so a point
// exactly at the tolerance is off the face and a tolerance of 0 accepts nothing.
bool Face::IsPointOnFace(const Point3d& point, double tolerance, IwPoint2d* uv) const {
    Point3d closest;
    return ClosestPoint(point, &closest, uv, nullptr) && PointDistance(point, closest) < tolerance;
}

namespace {
using SurfaceShape = bool (*)(const IwSurface*, ParamPlane&, double&, double&);

// The shape's frame, radius and height into the outputs that were asked for.
bool ShapeOf(const IwSurface* surface, SurfaceShape shape, ParamPlane* frame, double* radius,
             double* height) {
    ParamPlane f;
    double r = 0, h = 0;
    // The shape function writes to locals, so the caller's outputs stay untouched on failure and
    // any of them may be null.
    if (!surface || !shape(surface, f, r, h))
        return false;
    if (frame)
        *frame = f;
    if (radius)
        *radius = r;
    if (height)
        *height = h;
    return true;
}

// Adapts the sphere test to the SurfaceShape signature; the unnamed height is left alone.
bool SphereShape(const IwSurface* surface, ParamPlane& frame, double& radius, double&) {
    return GetSphereOfSurface(surface, frame, radius);
}
} // namespace

bool Face::GetCylinder(ParamPlane* frame, double* radius, double* height) const {
    return m_face && ShapeOf(m_face->GetSurface(), GetCylinderOfSurface, frame, radius, height);
}

bool Face::GetSphere(ParamPlane* frame, double* radius) const {
    return m_face && ShapeOf(m_face->GetSurface(), SphereShape, frame, radius, nullptr);
}

// Needs a B-spline surface and a face whose trims form a uv rectangle. The unique_ptr frees the
// copy if setting the domain fails, and release passes ownership to the caller on success.
IwBSplineSurface* Face::GetRectangularSurfaceCopy() const {
    const IwSurface* surface = m_face ? m_face->GetSurface() : nullptr;
    IwExtent2d box;
    if (!surface || !surface->IsKindOf(IW_BSPLINE_SURFACE) || !GetRectangularFaceUVBox(m_face, box))
        return nullptr;
    std::unique_ptr<IwBSplineSurface> copy(CopyBSplineSurface(static_cast<const IwBSplineSurface*>(surface)));
    if (!copy || copy->SetNaturalUVDomain(box) != IW_SUCCESS)
        return nullptr;
    return copy.release();
}

// Measures the surface cut to the face's uv box, whereas GetCylinder measures the surface as it
// stands, which may reach beyond the trims. A null copy makes ShapeOf return false.
bool Face::GetCylinderOfTrimmedSurface(ParamPlane* frame, double* radius, double* height) const {
    std::unique_ptr<IwBSplineSurface> copy(GetRectangularSurfaceCopy());
    return ShapeOf(copy.get(), GetCylinderOfSurface, frame, radius, height);
}

bool Face::GetConeOfTrimmedSurface(ParamPlane* frame, double* radius, double* height) const {
    std::unique_ptr<IwBSplineSurface> copy(GetRectangularSurfaceCopy());
    return ShapeOf(copy.get(), GetConeOfSurface, frame, radius, height);
}

// A curve can border two faces, so clearing the flag here also clears it for the neighbour's
// shared edges.
void Face::FlagEdges(bool on) {
    for (Curve* curve : m_edgeCurves)
        curve->SetFlag(GeomObjectFlag_Edge, on);
}

bool Face::IntersectRay(const Point3d& origin, const Point3d& direction, bool retry, Point3d* point,
                        IwPoint2d* uv) const {
    if (!m_face)
        return false;
    IwSolutionArray solutions;
    // The second solve, with its flag set to true, runs only if the first one fails and the caller
    // asked for a retry.
    if (!SolveFaceRay(m_face, origin, direction, false, solutions) &&
        (!retry || !SolveFaceRay(m_face, origin, direction, true, solutions)))
        return false;
    // Among the points nearest to the line, the first along the ray.
    const BaseLine3D<double> line(origin, origin + direction);
    const double unit = std::sqrt(direction.Dot(direction));
    struct Candidate {
        size_t index;
        Point3d point;
        double lineDistance, along;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < solutions.GetSize(); ++i) {
        Point3d p;
        if (!SolutionToPoint(nullptr, solutions[i], &p, nullptr, nullptr))
            continue;
        // Dividing by the direction's length makes along a true distance from the origin, whatever
        // the length of the direction passed in.
        candidates.push_back(
            {i, p, std::sqrt(line.DistanceSquaredTo(p)), (p - origin).Dot(direction) / unit});
    }
    if (candidates.empty())
        return false;
    double nearest = candidates.front().lineDistance;
    for (const Candidate& c : candidates)
        nearest = std::min(nearest, c.lineDistance);
    // Equally near hits differ by rounding, so a small slack that grows with the distances treats
    // them as ties. Two hits on the line at 5 and 2 along the ray, the one at 5 listed first, give
    // a slack of 6e-9; both pass and the one at 2 wins.
    const double slack = 1e-9 * (1 + std::abs(candidates.front().along)) + 1e-9 * nearest;
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates)
        if (c.lineDistance <= nearest + slack && (!best || c.along < best->along))
            best = &c;
    if (point)
        *point = best->point;
    if (!uv)
        return true;
    // A solution found on the face itself already carries its uv. For a hit on another kernel
    // object, such as an edge, the uv comes from the surface point nearest to the hit.
    const IwSolution& solution = solutions[best->index];
    if (solution.m_pObject && solution.m_pObject->IsKindOf(IW_FACE) && solution.m_vEnd.size() >= 2) {
        *uv = IwPoint2d(solution.m_vEnd[0], solution.m_vEnd[1]);
        return true;
    }
    return m_face->GetSurface() && ClosestPointOnSurface(m_face->GetSurface(), best->point, *uv);
}

bool Face::IntersectLine(const Point3d& from, const Point3d& to, Point3d* point, IwPoint2d* uv) const {
    Point3d direction = to - from;
    const double length = std::sqrt(direction.Dot(direction));
    if (length > 0)
        direction = direction * (1 / length);
    return IntersectRay(from, direction, false, point, uv);
}

bool Face::PickAlongScreenLine(const BaseLine3D<double>& pickLine, bool parallelView, Point3d* point,
                               IwPoint2d* uv) const {
    BaseLine3D<double> line = pickLine;
    if (parallelView) {
        BoundingBox3d box;
        if (!m_face || !GetFaceBoundingBox(m_face, box))
            return false;
        box.UpdateCorners();
        const Point3d n = line.end - line.start;
        double m = std::numeric_limits<double>::max();
        for (int k = 0; k < 8; ++k)
            m = std::min(m, n.Dot(box.corners[k]) - n.Dot(line.start));
        // One extra unit keeps the start clear of the box. With n of length 1 and the rearmost
        // corner at -4, m becomes -5 and the start moves back by 5, leaving that corner 1 ahead.
        // If m is still 0 or more, the box already lies in front and the line is kept.
        m -= 1;
        if (m < 0) {
            line.start = line.start + n * m;
            // Uses the start just moved, so the direction of the line stays the same.
            line.end = line.start + n;
        }
    }
    return IntersectLine(line.start, line.end, point, uv);
}

bool Face::PickAtScreenPoint(const ViewCamera& camera, double x, double y, Point3d* point,
                             IwPoint2d* uv) const {
    return PickAlongScreenLine(camera.ScreenToWorldLine(x, y), !camera.IsPerspective(), point, uv);
}

// A missing, hidden or unmeshed face does not count as active. Curves that belong to no B-rep give
// false, since they have no faces to depend on.
bool IsEdgeWithoutActiveFaces(const GeomObjectBase* object) {
    const Curve* curve =
        object && object->GetKind() == GeomObject_Curve ? static_cast<const Curve*>(object) : nullptr;
    if (!curve || !curve->GetOwnerBRep())
        return false;
    for (const GeomObjectBase* face : {curve->GetFace1(), curve->GetFace2()})
        if (face && !face->IsHidden() && HasDisplayMesh(face))
            return false;
    return true;
}

bool HasDisplayMesh(const GeomObjectBase* object) {
    return object && object->GetKind() == GeomObject_Face &&
           static_cast<const Face*>(object)->HasDisplayMeshes();
}

// With four control points, one to three selected give true, while none or all four give false. An
// object without control points gives false as well.
bool HasPartialControlPointSelection(const GeomObjectBase* object) {
    if (!object || !object->GetShowPoints())
        return false;
    size_t selected = 0;
    const std::vector<ControlPointEntry>& points = object->GetControlPoints();
    for (const ControlPointEntry& entry : points)
        selected += (entry.flags & kControlPointSelected) ? 1 : 0;
    return selected > 0 && selected < points.size();
}
