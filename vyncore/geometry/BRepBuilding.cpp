/*
 * Turns surfaces into B-reps, takes B-reps apart into solids and sheets, and tests, converts and
 * repairs the surfaces and trims beneath them. The makers consume the surfaces they are given, and
 * SeparateBRep consumes its B-rep, so a caller must drop its pointer whatever comes back.
 * Extraction works by copying a whole B-rep and deleting what is unwanted, which relies on a copy
 * keeping the order of faces, edges and regions. The control net helpers share one layout,
 * homogeneous quadruples with u running fastest, and the periodic conversions depend on unclamping
 * before wrapping.
 */
#include "geometry/BRepBuilding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/Face.h"
#include "geometry/KernelQueries.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurfOfRevolution.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"

#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>

namespace {

// Gives null when the use or its shell is missing, so callers can test the region alone.
IwRegion* RegionOf(const IwFaceuse* use) {
    return use && use->GetShell() ? use->GetShell()->GetRegion() : nullptr;
}

// The face's two sides lie in different regions and not both void.
bool BoundsSolidRegion(const IwFace* face) {
    IwRegion* a = RegionOf(face->GetFaceuse(0));
    IwRegion* b = RegionOf(face->GetFaceuse(1));
    // One region on both sides means the face is a sheet lying inside that region, even when the
    // region is solid, so it bounds nothing.
    if (!a || !b || a == b)
        return false;
    return !(a->IsVoid() && b->IsVoid());
}

// Union-find lookup that shortens the path as it climbs by hanging each visited entry on its
// grandparent, which is why parent is taken by reference. With parents {1, 2, 2}, a lookup of 0
// sets parent[0] to 2 and returns 2.
size_t FindRoot(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

size_t CountNonVoidRegions(const IwBrep* brep) {
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    size_t count = 0;
    for (size_t i = 0; i < regions.GetSize(); ++i)
        count += regions[i]->IsVoid() ? 0 : 1;
    return count;
}

// Lamina edges, the open borders of a sheet, are allowed, so an open sheet passes; what counts is
// an edge where neither test holds, such as one shared by three faces.
bool HasNonManifoldEdge(const IwBrep* brep) {
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold() && !edge->IsLamina())
            return true;
    }
    return false;
}

} // namespace

// Takes ownership of the surface on each path: a null result for a non-null surface also means
// that the surface is gone.
IwBrep* MakeBRepFromSurface(IwSurface* surface) {
    if (!surface)
        return nullptr;
    if (surface->IsKindOf(IW_BSPLINE_SURFACE) &&
        !static_cast<IwBSplineSurface*>(surface)->PassesValidityCheck()) {
        // The surface has not reached a B-rep yet, so it has to be freed by hand here, unlike in
        // the failure branch below.
        delete surface;
        return nullptr;
    }
    // Snapping edits the control points, so it comes before the face is built on the surface and
    // takes it over.
    SnapDegenerateSurfaceSides(surface);
    IwBrep* brep = new IwBrep(surface->GetContext());
    IwFace* face = nullptr;
    if (brep->CreateFaceFromSurface(surface, face) != IW_SUCCESS) {
        // Only the B-rep is deleted: it took the surface even though the face could not be made,
        // and a second delete would free it twice.
        delete brep;
        return nullptr;
    }
    return brep;
}

// All or nothing: a null entry or one surface that gives no face discards the whole result, and
// the surfaces are consumed all the same.
IwBrep* MakeBRepFromSurfaces(const std::vector<IwSurface*>& surfaces) {
    if (surfaces.empty())
        return nullptr;
    std::unique_ptr<IwBrep> working(new IwBrep(surfaces.front()->GetContext()));
    bool failed = false;
    for (IwSurface* surface : surfaces) {
        // The B-rep takes each surface handed to it, also on failure; those after a failure are freed here.
        IwFace* face = nullptr;
        if (failed)
            delete surface;
        else if (!surface || working->CreateFaceFromSurface(surface, face) != IW_SUCCESS)
            failed = true;
    }
    if (failed)
        return nullptr;
    // Until here each face stands alone with its own border edges; sewing joins the ones that
    // meet.
    SewBRep(working.get(), false);
    // The caller owns the returned copy, while the working B-rep is freed when its unique_ptr goes
    // out of scope.
    return CopyBrep(working.get());
}

// Cuts pieces off the low end of a shrinking remainder, so the parameters must ascend. On a domain
// of 0 to 10, {3, 7} gives 0-3, 3-7 and 7-10, but {7, 3} gives only 0-7 and 7-10, because 3 lies
// outside what remains after the first cut. The source is left unchanged, and the caller owns the
// pieces appended.
void SplitSurfaceAtParameters(const IwBSplineSurface* surface, const std::vector<double>& parameters,
                              bool vDirection, std::vector<IwBSplineSurface*>& pieces) {
    if (!surface)
        return;
    std::unique_ptr<IwBSplineSurface> rest(CopyBSplineSurface(surface));
    for (double t : parameters) {
        if (!rest)
            return;
        const IwExtent2d domain = rest->GetNaturalUVDomain();
        const IwExtent1d along = vDirection ? domain.GetVInterval() : domain.GetUInterval();
        // Skips a cut at or beyond an end, which would leave an empty piece. This also drops
        // duplicates, since after a cut at 3 the remainder starts at 3, and the negated form
        // rejects NaN.
        if (!(t > along.GetMin() && t < along.GetMax()))
            continue;
        std::unique_ptr<IwBSplineSurface> before(CopyBSplineSurface(rest.get()));
        std::unique_ptr<IwBSplineSurface> after(CopyBSplineSurface(rest.get()));
        const IwExtent2d first = vDirection
                                     ? IwExtent2d(domain.GetUInterval(), IwExtent1d(along.GetMin(), t))
                                     : IwExtent2d(IwExtent1d(along.GetMin(), t), domain.GetVInterval());
        const IwExtent2d second = vDirection
                                      ? IwExtent2d(domain.GetUInterval(), IwExtent1d(t, along.GetMax()))
                                      : IwExtent2d(IwExtent1d(t, along.GetMax()), domain.GetVInterval());
        // When a cut fails the remainder is still whole, so the loop goes on and the two
        // neighbouring pieces simply stay one; the half-made copies free themselves.
        if (!before || !after || before->SetNaturalUVDomain(first) != IW_SUCCESS ||
            after->SetNaturalUVDomain(second) != IW_SUCCESS)
            continue;
        pieces.push_back(before.release());
        rest = std::move(after);
    }
    if (rest)
        pieces.push_back(rest.release());
}

// Consumes the surface like MakeBRepFromSurface, to which it hands over when there is nothing to
// cut.
IwBrep* MakeBRepFromSurfaceSplitAt(IwBSplineSurface* surface, bool vDirection,
                                   const std::vector<double>& parameters) {
    if (!surface)
        return nullptr;
    if (parameters.empty())
        return MakeBRepFromSurface(surface);
    // Done on the whole surface before cutting, so that the pieces inherit sides already collapsed
    // to a point and the size check sees the full extent.
    SnapDegenerateSurfaceSides(surface);
    std::vector<IwBSplineSurface*> pieces;
    SplitSurfaceAtParameters(surface, parameters, vDirection, pieces);
    // The pieces are independent copies, so the source can go now. If none were made, the empty
    // list makes the next call return null.
    delete surface;
    return MakeBRepFromSurfaces(std::vector<IwSurface*>(pieces.begin(), pieces.end()));
}

// Copies everything and then deletes the faces not asked for, so that kept neighbours still share
// their edges. The source is not changed and the caller owns the result; an empty list gives a
// copy stripped of all its faces.
IwBrep* CopyFacesToNewBRep(const IwBrep* source, const std::vector<IwFace*>& faces) {
    if (!source)
        return nullptr;
    std::vector<bool> keep(source->GetFaceCount(), false);
    // The search runs from the source's faces to the list, so null entries, duplicates and faces
    // of another B-rep in the list have no effect.
    for (size_t i = 0; i < source->GetFaceCount(); ++i)
        keep[i] = std::find(faces.begin(), faces.end(), source->GetFace(i)) != faces.end();
    IwBrep* copy = CopyBrep(source);
    if (!copy)
        return nullptr;
    // The flags are applied to the copy by index, which means nothing if the counts differ.
    if (copy->GetFaceCount() != keep.size()) {
        delete copy;
        return nullptr;
    }
    // The copy keeps the source's face order.
    std::vector<IwFace*> drop;
    std::vector<IwRegion*> opened;
    for (size_t i = 0; i < keep.size(); ++i)
        if (!keep[i]) {
            drop.push_back(copy->GetFace(i));
            for (int k = 0; k < 2; ++k)
                if (IwRegion* region = RegionOf(copy->GetFace(i)->GetFaceuse(k)))
                    opened.push_back(region);
        }
    DeleteBRepFaces(copy, drop);
    // A solid that lost part of its boundary is none: what is left of it are open faces.
    for (IwRegion* region : opened)
        if (!region->IsInfiniteRegion())
            region->SetVoid(true);
    return copy;
}

// The face's own B-rep serves as the source, so a face that belongs to none gives null.
IwBrep* CopyFaceToNewBRep(IwFace* face) {
    if (!face || !face->GetBrep())
        return nullptr;
    return CopyFacesToNewBRep(face->GetBrep(), {face});
}

// Makes one copy of the whole B-rep for each non-void region and reduces that copy to the one
// solid. The input stays as it is, and a solid that fails at some step is left out without
// stopping the others.
void ExtractSolidRegions(const IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    for (size_t i = 0; i < regions.GetSize(); ++i) {
        if (regions[i]->IsVoid())
            continue;
        IwBrep* copy = CopyBrep(brep);
        if (!copy)
            continue;
        IwTArray<IwRegion*> copied;
        copy->GetRegions(copied);
        // Region i of the copy stands for region i of the source, which can be relied on only
        // while both lists have the same length.
        if (copied.GetSize() != regions.GetSize() || copy->MakeManifold(copied[i]) != IW_SUCCESS) {
            delete copy;
            continue;
        }
        IwTArray<IwRegion*> after;
        copy->GetRegions(after);
        // A copy whose number of regions changed while it was made manifold is discarded instead
        // of being returned as a solid.
        if (after.GetSize() != regions.GetSize()) {
            delete copy;
            continue;
        }
        DeleteWireEdges(copy);
        DeleteShellVertices(copy);
        CleanBRepEdges(copy);
        pieces.push_back(copy);
    }
}

// Joins faces across manifold edges with union-find. Sheets that touch only along a non-manifold
// edge therefore stay in separate groups. Groups come in the order of their lowest face index, and
// faces ascend within each: links 0-2 and 1-3 among four faces give {0, 2} and {1, 3}.
void CollectConnectedFaceGroups(const IwBrep* brep, std::vector<std::vector<IwFace*>>& groups) {
    groups.clear();
    if (!brep)
        return;
    std::unordered_map<const IwFace*, size_t> index;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        index[brep->GetFace(i)] = i;
    std::vector<size_t> parent(brep->GetFaceCount());
    std::iota(parent.begin(), parent.end(), size_t{0});
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold())
            continue;
        IwTArray<IwFace*> faces;
        edge->GetFaces(faces);
        for (size_t k = 1; k < faces.GetSize(); ++k) {
            auto a = index.find(faces[0]), b = index.find(faces[k]);
            // Hangs the root of the first face under the root of the other, so whole groups merge
            // and not just two faces. If the roots are already the same, the assignment changes
            // nothing.
            if (a != index.end() && b != index.end())
                parent[FindRoot(parent, a->second)] = FindRoot(parent, b->second);
        }
    }
    std::unordered_map<size_t, size_t> groupOfRoot;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        size_t root = FindRoot(parent, i);
        // The current number of groups is offered as the new group's index; emplace stores it only
        // for a root not met before, so the entry must be added to groups right after.
        auto [it, added] = groupOfRoot.emplace(root, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(brep->GetFace(i));
    }
}

// Takes over the B-rep: it either becomes the single piece or is deleted at the end. Solids are
// copied out first, and what is left is then split into connected sheets. Pieces are appended, so
// entries already in the list survive.
void SeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    // A lone solid needs no splitting, so the B-rep itself is cleaned and handed on without a
    // copy.
    if (brep->IsManifoldSolid() && CountNonVoidRegions(brep) == 1) {
        DeleteWireEdges(brep);
        DeleteShellVertices(brep);
        CleanBRepEdges(brep);
        pieces.push_back(brep);
        return;
    }
    // Has to run before the solids' boundary faces are deleted below, since it copies from the
    // same B-rep.
    ExtractSolidRegions(brep, pieces);
    std::vector<IwFace*> solidFaces;
    // Faces are gathered first and deleted afterwards, because deleting inside the loop would
    // shift the indices it runs on. A sheet lying inside a solid has one region on both sides and
    // is therefore not gathered.
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if (BoundsSolidRegion(brep->GetFace(i)))
            solidFaces.push_back(brep->GetFace(i));
    DeleteBRepFaces(brep, solidFaces);
    DeleteWireEdges(brep);
    DeleteShellVertices(brep);
    std::vector<std::vector<IwFace*>> groups;
    CollectConnectedFaceGroups(brep, groups);
    for (const std::vector<IwFace*>& group : groups) {
        IwBrep* copy = CopyFacesToNewBRep(brep, group);
        if (!copy)
            continue;
        CleanBRepEdges(copy);
        // Grouping by manifold edges does not rule this out: three faces can meet at one edge and
        // still be linked to each other by manifold edges elsewhere.
        if (!HasNonManifoldEdge(copy)) {
            pieces.push_back(copy);
            continue;
        }
        delete copy;
        // Such a group is given up as a sheet and returned face by face, so its faces no longer
        // share edges in the result.
        for (IwFace* face : group)
            if (IwBrep* single = CopyFacesToNewBRep(brep, {face})) {
                CleanBRepEdges(single);
                pieces.push_back(single);
            }
    }
    // The groups hold pointers into this B-rep, so it can go only after the last copy is made.
    delete brep;
}

// Answers only for planes and B-splines; other surface types give false. The point is the surface
// point at the middle of the domain and the normal there has unit length. Both outputs may be
// null, and they are written only when the answer is true.
bool IsPlanarBSplineSurface(const IwSurface* surface, IwVector3d* point, IwVector3d* normal) {
    if (!surface)
        return false;
    const bool plane = surface->IsKindOf(IW_PLANE);
    if (!plane && !surface->IsKindOf(IW_BSPLINE_SURFACE))
        return false;
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const IwPoint2d centre(domain.GetUInterval().GetMid(), domain.GetVInterval().GetMid());
    IwPoint3d p;
    IwVector3d n;
    if (surface->EvaluatePoint(centre, p) != IW_SUCCESS || surface->EvaluateNormal(centre, n) != IW_SUCCESS)
        return false;
    const double length = std::sqrt(n.Dot(n));
    // A zero normal, as at a collapsed spot, defines no plane and could not be normalised; written
    // this way the test rejects NaN too.
    if (!(length > 0))
        return false;
    n = n / length;
    // With positive weights a B-spline stays within the hull of its control points, so a net
    // within 0.0005 of the tangent plane keeps the whole surface that close. A true plane needs no
    // such check.
    if (!plane) {
        const auto* nurbs = static_cast<const IwBSplineSurface*>(surface);
        const long nu = nurbs->GetNumberControlPoints(IW_SP_U), nv = nurbs->GetNumberControlPoints(IW_SP_V);
        for (long j = 0; j < nv; ++j)
            for (long i = 0; i < nu; ++i)
                if (std::abs((nurbs->GetControlPoint(i, j) - p).Dot(n)) > 0.0005)
                    return false;
    }
    if (point)
        *point = p;
    if (normal)
        *normal = n;
    return true;
}

// Judges the whole underlying surface and ignores the trims, so a face on a flat patch of an
// otherwise curved surface is not planar here.
bool IsPlanarFace(const IwFace* face, IwVector3d* point, IwVector3d* normal) {
    return face && IsPlanarBSplineSurface(face->GetSurface(), point, normal);
}

namespace {

const IwBSplineSurface* AsBSplineSurface(const IwSurface* surface) {
    return surface && surface->IsKindOf(IW_BSPLINE_SURFACE) ? static_cast<const IwBSplineSurface*>(surface)
                                                            : nullptr;
}

// The net as homogeneous quadruples, u fastest.
bool ReadNet4D(const IwBSplineSurface* surface, std::vector<double>& net, int& nu, int& nv) {
    // The counts are written before anything can fail, so callers must go by the return value and
    // not by nu and nv.
    nu = static_cast<int>(surface->GetNumberControlPoints(IW_SP_U));
    nv = static_cast<int>(surface->GetNumberControlPoints(IW_SP_V));
    if (nu <= 0 || nv <= 0)
        return false;
    net.resize(4 * static_cast<size_t>(nu) * nv);
    // Point (i, j) starts at 4·(j·nu + i), hence the steps of 4 between points and 4·nu between
    // rows. With nu = 3, point (2, 1) starts at entry 20.
    return surface->GetControlPointsExpert(1, 0, nu - 1, 0, nv - 1, 4, 4L * nu, net.data()) == IW_SUCCESS;
}

// Indices (j·nu + i) of the control points along a side, from its start.
std::vector<int> SideIndices(int side, int nu, int nv) {
    // Sides 0 and 1 are the low and high ends of u, sides 2 and 3 those of v. For nu = 3 and nv =
    // 2, side 1 gives 2, 5 and side 3 gives 3, 4, 5. Another number gives an empty list, so
    // callers that take the first index must pass 0 to 3.
    std::vector<int> indices;
    if (side == 0 || side == 1)
        for (int j = 0; j < nv; ++j)
            indices.push_back(j * nu + (side == 0 ? 0 : nu - 1));
    else if (side == 2 || side == 3)
        for (int i = 0; i < nu; ++i)
            indices.push_back((side == 2 ? 0 : nv - 1) * nu + i);
    return indices;
}

} // namespace

// Returns Cartesian points with the weights divided out. With reuse the vector only ever grows, so
// its size may exceed the net and only the first nu·nv entries are valid.
bool GetSurfaceControlPoints(const IwSurface* surface, std::vector<Point3d>& points, int& nu, int& nv,
                             bool reuse) {
    std::vector<double> net;
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    const size_t count = static_cast<size_t>(nu) * nv;
    if (!reuse)
        points.resize(count);
    else if (points.size() < count)
        points.resize(std::max<size_t>(2 * count, 500));
    for (size_t k = 0; k < count; ++k) {
        const double* p = &net[4 * k];
        // A zero weight is read as 1 so that the division stays defined.
        const double w = p[3] != 0 ? p[3] : 1.0;
        points[k] = Point3d(p[0] / w, p[1] / w, p[2] / w);
    }
    return true;
}

// Hands out the raw quadruples: x, y and z are still multiplied by the weight in the fourth place.
bool GetSurfaceControlPoints4D(const IwSurface* surface, std::vector<double>& points, int& nu, int& nv) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    return nurbs && ReadNet4D(nurbs, points, nu, nv);
}

// True when the side's control points all lie within the distance, inclusive, of the side's first
// one; two others may be up to twice that far apart. Surfaces that are not B-splines and side
// numbers out of range give false.
bool IsSurfaceSideDegenerate(const IwSurface* surface, int side, double distance) {
    std::vector<Point3d> points;
    int nu = 0, nv = 0;
    if (side < 0 || side > 3 || !GetSurfaceControlPoints(surface, points, nu, nv))
        return false;
    const std::vector<int> indices = SideIndices(side, nu, nv);
    const Point3d first = points[indices.front()];
    for (int k : indices)
        if (PointDistanceSquared(points[k], first) > distance * distance)
            return false;
    return true;
}

// Moves the points of an almost collapsed side onto its first point, so that the side becomes one
// place exactly. True means the surface was changed; false covers both failure and the usual case
// of nothing to snap.
bool SnapDegenerateSurfaceSides(IwSurface* surface) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    const double tolerance = GetGeometryTolerance();
    auto point = [&](int k) {
        const double* p = &net[4 * k];
        const double w = p[3] != 0 ? p[3] : 1.0;
        return Point3d(p[0] / w, p[1] / w, p[2] / w);
    };
    // The sides to snap: all their points within the tolerance of the first, not all on it.
    std::vector<std::vector<int>> snapped;
    for (int side = 0; side < 4; ++side) {
        std::vector<int> indices = SideIndices(side, nu, nv);
        const Point3d first = point(indices.front());
        bool within = true, exact = true;
        for (int k : indices) {
            const double d2 = PointDistanceSquared(point(k), first);
            within = within && d2 <= tolerance * tolerance;
            exact = exact && d2 == 0;
        }
        // A side that is already exact is left out, so it alone causes neither the box measurement
        // nor a rewrite of the net.
        if (within && !exact)
            snapped.push_back(std::move(indices));
    }
    // Only then is the surface's own box measured (a close box is costly; most surfaces need none).
    IwExtent3d box;
    // A surface whose box diagonal is at most ten tolerances is left alone, since at that size
    // nearness of a side's points says little about a collapsed side.
    if (snapped.empty() || surface->CalculateBoundingBox(surface->GetNaturalUVDomain(), box) != IW_SUCCESS ||
        !(box.GetMin().DistanceBetween(box.GetMax()) > 10 * tolerance))
        return false;
    for (const std::vector<int>& indices : snapped) {
        // Read again from the net, because a side snapped earlier in this loop may have moved the
        // corner the two share.
        const Point3d first = point(indices.front());
        for (int k : indices) {
            double* p = &net[4 * k];
            // Each point keeps its own weight and only its position changes, so the target is
            // multiplied by that weight: (2, 0, 0) at weight 0.5 is stored as (1, 0, 0, 0.5).
            p[0] = first.x * p[3], p[1] = first.y * p[3], p[2] = first.z * p[3];
        }
    }
    SetSurfaceControlPointsHomogeneous(static_cast<IwBSplineSurface*>(surface), net.data(),
                                       static_cast<size_t>(nu) * nv);
    return true;
}

// Compares the first and last rows of the net in homogeneous form, so differing weights count as
// open even where the positions agree. Knots and tangents are not looked at, which makes this
// weaker than IsSurfacePeriodic.
bool IsControlNetClosed(const IwSurface* surface, bool vDirection) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    const std::vector<int> first = SideIndices(vDirection ? 2 : 0, nu, nv);
    const std::vector<int> last = SideIndices(vDirection ? 3 : 1, nu, nv);
    for (size_t k = 0; k < first.size(); ++k)
        for (int c = 0; c < 4; ++c)
            if (std::abs(net[4 * first[k] + c] - net[4 * last[k] + c]) > 1e-12)
                return false;
    return true;
}

// Checks in two stages: first whether position and derivatives agree across the seam, then whether
// an unclamped copy really repeats its control points and knots. The sampling comes first because
// it can reject a surface without copying it.
bool IsSurfacePeriodic(const IwSurface* surface, bool vDirection) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    if (!nurbs)
        return false;
    const IwSurfParamType direction = vDirection ? IW_SP_V : IW_SP_U;
    const int degree = static_cast<int>(nurbs->GetDegree(direction));
    const int count = static_cast<int>(nurbs->GetNumberControlPoints(direction));
    if (degree <= 1 || count - degree <= 2)
        return false;
    const IwExtent2d domain = nurbs->GetNaturalUVDomain();
    const IwExtent1d along = vDirection ? domain.GetVInterval() : domain.GetUInterval();
    const IwExtent1d across = vDirection ? domain.GetUInterval() : domain.GetVInterval();
    for (int k = 1; k <= 5; ++k) {
        // Five samples at 1/6 to 5/6 of the other direction, which keeps clear of the corners.
        const double c = across.Evaluate(k / 6.0);
        IwVector3d a[6], b[6];
        const IwPoint2d start = vDirection ? IwPoint2d(c, along.GetMin()) : IwPoint2d(along.GetMin(), c);
        const IwPoint2d end = vDirection ? IwPoint2d(c, along.GetMax()) : IwPoint2d(along.GetMax(), c);
        if (nurbs->Evaluate(start, 2, a) != IW_SUCCESS || nurbs->Evaluate(end, 2, b) != IW_SUCCESS)
            return false;
        // Of the values up to second order, only the position and the first and second derivatives
        // along the tested direction are compared; cross and sideways derivatives are left out.
        const int picks[3] = {0, vDirection ? 2 : 1, vDirection ? 5 : 3};
        for (int pick : picks) {
            const IwVector3d d = a[pick] - b[pick];
            if (std::abs(d.x) > 1e-5 || std::abs(d.y) > 1e-5 || std::abs(d.z) > 1e-5)
                return false;
        }
    }
    // The unclamping rewrites knots and control points in place, so it is done on a copy and the
    // caller's surface stays as it was.
    std::unique_ptr<IwBSplineSurface> open(CopyBSplineSurface(nurbs));
    if (!open)
        return false;
    ApplyNLibSurunc(open.get(), vDirection ? 1 : 0);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!ReadNet4D(open.get(), net, nu, nv))
        return false;
    const int rows = vDirection ? nv : nu, width = vDirection ? nu : nv;
    // Lets the comparison below address the net by row along the tested direction and place across
    // it, whichever of u and v that is.
    auto at = [&](int row, int k) -> const double* {
        return vDirection ? &net[4 * (static_cast<size_t>(row) * nu + k)]
                          : &net[4 * (static_cast<size_t>(k) * nu + row)];
    };
    // In periodic form the last degree rows repeat the first ones: for degree 3 and 8 rows, rows
    // 0, 1, 2 must equal rows 5, 6, 7.
    for (int r = 0; r < degree; ++r)
        for (int k = 0; k < width; ++k)
            for (int c = 0; c < 4; ++c)
                if (std::abs(at(r, k)[c] - at(rows - degree + r, k)[c]) > 1e-5)
                    return false;
    // Interior knots of the natural run: the first 2·degree − 2 intervals repeat at the end.
    const std::vector<double>& knots = open->GetKnots(direction);
    if (knots.size() < 4)
        return false;
    std::vector<double> inner(knots.begin() + 1, knots.end() - 1);
    const int intervals = 2 * degree - 2;
    // Counts intervals, one fewer than knots. For degree 3 and 8 rows there are 12 knots, 10 inner
    // ones and 9 intervals, so intervals 0 to 3 are compared with 5 to 8.
    const int n = static_cast<int>(inner.size()) - 1;
    if (n < intervals)
        return false;
    for (int i = 0; i < intervals; ++i) {
        const double first = inner[i + 1] - inner[i];
        const double last = inner[n - intervals + i + 1] - inner[n - intervals + i];
        if (std::abs(first - last) > 1e-5)
            return false;
    }
    return true;
}

// Maps each face to whether it has to be turned. Faces between solid and void are settled by their
// regions; the others are then settled sheet by sheet, so that connected faces agree with each
// other. A face that lacks a region on either side gets no entry.
std::unordered_map<const IwFace*, bool> CollectTwoSidedFaces(const IwBrep* brep) {
    std::unordered_map<const IwFace*, bool> reversed;
    if (!brep)
        return reversed;
    std::vector<const IwFace*> twoSided;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        const IwFace* face = brep->GetFace(i);
        const IwFaceuse* up = face->GetUpwardFaceuse();
        const IwFaceuse* down = up ? up->GetOtherFaceuse() : nullptr;
        const IwRegion* upRegion = RegionOf(up);
        const IwRegion* downRegion = RegionOf(down);
        if (!upRegion || !downRegion)
            continue;
        // A face-use faces out of the region of its shell.
        if (upRegion->IsVoid() != downRegion->IsVoid())
            reversed[face] = upRegion->IsVoid();
        else
            twoSided.push_back(face);
    }
    for (const IwFace* face : twoSided) {
        // The walk from an earlier face of the same sheet may have settled this one already.
        if (reversed.count(face))
            continue;
        const IwShell* shell = face->GetUpwardFaceuse()->GetShell();
        // The walk starts at the shell's first face-use and not at this face, so that use decides
        // which side of the sheet counts as the front.
        IwFaceuse* first = shell ? shell->GetFirstFaceuse() : nullptr;
        if (!first)
            continue;
        std::vector<IwFaceuse*> connected;
        CollectConnectedFaceuses(first, connected);
        std::unordered_map<const IwFaceuse*, bool> gathered;
        for (const IwFaceuse* use : connected)
            gathered[use] = true;
        for (const IwFaceuse* use : connected) {
            const IwFace* other = use->GetFace();
            // The walk reached this face from one side; if its upward use is not among the uses
            // gathered, the face points the other way and has to be turned. When both uses were
            // gathered it is left as it is.
            if (other && !reversed.count(other))
                reversed[other] = !gathered.count(other->GetUpwardFaceuse());
        }
        // A face the walk did not reach keeps its direction, so it still gets an entry.
        if (!reversed.count(face))
            reversed[face] = false;
    }
    return reversed;
}

namespace {

// The largest distance of the curve from the circle of the frame's xy plane, on samples of each span.
double DistanceFromCircle(const IwBSplineCurve* curve, const IwAxis2Placement& frame, double radius) {
    const IwExtent1d interval = curve->GetNaturalInterval();
    // Eight steps for each control point: a curve with 10 control points is measured at 81 places.
    const int samples = 8 * std::max<int>(1, curve->GetNumberControlPoints());
    double largest = 0;
    for (int i = 0; i <= samples; ++i) {
        IwPoint3d p;
        if (curve->EvaluatePoint(interval.Evaluate(double(i) / samples), p) != IW_SUCCESS)
            return std::numeric_limits<double>::infinity();
        const IwVector3d d = p - frame.GetOrigin();
        const double height = d.Dot(frame.GetZAxis());
        const double across = (d - frame.GetZAxis() * height).Length() - radius;
        // Combines the height above the plane with the radial error in it. For radius 5, a point
        // 5.3 from the axis and 0.4 high is 0.5 from the circle.
        largest = std::max(largest, std::sqrt(height * height + across * across));
    }
    return largest;
}

// A non-rational stand-in for a rational profile over the same interval: an arc by a cubic within 0.01 (a
// full circle made periodic), any other curve within the model tolerance. Null when none comes back.
IwBSplineCurve* ApproximateRationalProfile(const IwBSplineCurve* profile) {
    IwContext& context = GetKernelContext();
    const IwExtent1d interval = profile->GetNaturalInterval();
    IwBSplineCurve* result = nullptr;
    IwAxis2Placement frame;
    double radius = 0;
    if (profile->IsArc(10, 1e-10, frame, radius)) {
        IwPoint3d start, end;
        if (profile->EvaluatePoint(interval.GetMin(), start) != IW_SUCCESS ||
            profile->EvaluatePoint(interval.GetMax(), end) != IW_SUCCESS)
            return nullptr;
        // Coinciding ends mean a full turn. The angle of the end point alone could not tell a full
        // circle from an empty arc.
        const bool full = start.DistanceBetween(end) <= 1e-10;
        double degrees = 360;
        if (!full) {
            const IwVector3d d = end - frame.GetOrigin();
            // The arc is taken to start on the frame's x axis, so the angle of its end point is
            // its sweep. atan2 gives negative values past half a turn, and adding 360 turns -90
            // into 270.
            degrees = std::atan2(d.Dot(frame.GetYAxis()), d.Dot(frame.GetXAxis())) * 180 / M_PI;
            if (degrees <= 0)
                degrees += 360;
        }
        // Doubles the number of spans until the cubic is close enough. If 256 spans are passed or
        // the kernel fails, the result stays null.
        for (long spans = ArcSpanCount(0, degrees); spans <= 256 && !result; spans *= 2) {
            IwBSplineCurve* cubic = nullptr;
            if (IwBSplineCurve::ApproximateArc(context, 3, spans, frame, radius, 0, degrees, 0, cubic) !=
                    IW_SUCCESS ||
                !cubic)
                break;
            if (DistanceFromCircle(cubic, frame, radius) <= 0.01)
                result = cubic;
            else
                delete cubic;
        }
        // The wrap makes the last control points repeat the first, which fits only the unclamped
        // form, so the unclamping has to succeed first.
        if (result && full && ApplyNLibCurunc(result)) {
            WrapPeriodicControlPoints(result, false);
            NLibIgesCopyCurve(result);
        }
    } else {
        // OCCT reports failure by throwing, and that is turned into a null result here. The
        // approximation asks for C2 continuity with at most 200 segments of degree 3 or lower.
        try {
            GeomConvert_ApproxCurve approximation(profile->GetGeomCurve(), GetGeometryTolerance(), GeomAbs_C2,
                                                  200, 3);
            if (approximation.HasResult() && !approximation.Curve()->IsRational()) {
                result = new IwBSplineCurve(context);
                if (result->SetFromGeom(approximation.Curve()) != IW_SUCCESS) {
                    delete result;
                    result = nullptr;
                }
            }
        } catch (const Standard_Failure&) {
            result = nullptr;
        }
    }
    // The arc was built on a parameter range of its own, so the result is put back on the
    // profile's interval to keep parameters comparable. A curve that cannot be put back is
    // dropped.
    if (result && result->EditParameterization(interval) != IW_SUCCESS) {
        delete result;
        result = nullptr;
    }
    return result;
}

// The profile as a B-spline curve: itself, or a new B-spline form kept in owned.
const IwBSplineCurve* BSplineProfile(const IwCurve* profile, std::unique_ptr<IwBSplineCurve>& owned) {
    // The returned pointer is borrowed, from the profile itself or from owned, so both must
    // outlive its use.
    if (profile->IsKindOf(IW_BSPLINE_CURVE))
        return static_cast<const IwBSplineCurve*>(profile);
    try {
        const IwExtent1d interval = profile->GetNaturalInterval();
        // Trimmed to the natural interval first, since the conversion needs a bounded curve and a
        // line has no ends of its own.
        Handle(Geom_BSplineCurve) nurbs = GeomConvert::CurveToBSplineCurve(
            new Geom_TrimmedCurve(profile->GetGeomCurve(), interval.GetMin(), interval.GetMax()));
        owned = std::make_unique<IwBSplineCurve>(GetKernelContext());
        if (owned->SetFromGeom(nurbs) != IW_SUCCESS)
            owned.reset();
    } catch (const Standard_Failure&) {
        owned.reset();
    }
    return owned.get();
}

} // namespace

// Converts only a full turn that starts at angle 0 and gives null for a partial one. The
// revolution is left unchanged and the caller owns the new surface.
IwBSplineSurface* ConvertRevolutionToNURBS(const IwSurfOfRevolution* revolution) {
    if (!revolution || !revolution->GetProfile())
        return nullptr;
    const double start = revolution->GetStartAngle() * 180 / M_PI,
                 end = revolution->GetEndAngle() * 180 / M_PI;
    if (std::abs(start) > 1e-12 || std::abs(end - 360) > 1e-12)
        return nullptr;
    // These hold whatever profile is built on the way; they are declared at this level because
    // profile may point into either until the revolved surface is made.
    std::unique_ptr<IwBSplineCurve> owned, approximated;
    const IwBSplineCurve* profile = BSplineProfile(revolution->GetProfile(), owned);
    if (!profile)
        return nullptr;
    if (profile->IsRational()) {
        approximated.reset(ApproximateRationalProfile(profile));
        if (!approximated)
            return nullptr;
        profile = approximated.get();
    }
    const IwPoint3d& p = revolution->GetAxisPoint();
    const IwVector3d& a = revolution->GetAxisDirection();
    std::unique_ptr<IwBSplineSurface> surface(
        NLibRevolveCurve(profile, Point3d(p.x, p.y, p.z), Point3d(a.x, a.y, a.z), 360, ArcSpanCount(0, 360)));
    if (!surface)
        return nullptr;
    // The revolved net runs along the profile in u and about the axis in v.
    ApplyNLibSurunc(surface.get(), 1);
    if (!WrapPeriodicSurfaceControlPoints(surface.get(), 1) || !NLibIgesCopySurface(surface.get()))
        return nullptr;
    // The net has the profile in u, which suits a transposed revolution; otherwise u has to run
    // about the axis, so the directions are exchanged.
    if (!revolution->IsTransposed() && surface->SwapUV() != IW_SUCCESS)
        return nullptr;
    return surface.release();
}

// Maps the knots linearly onto the new domain, which changes the parameters but not the shape.
// From 0-2 to 10-20 the scale is 5 and a knot at 0.5 moves to 12.5. Knots outside the natural
// domain, as in an unclamped surface, are carried along by the same rule.
bool ReparameterizeSurface(IwBSplineSurface* surface, const IwExtent2d& domain) {
    if (!surface || surface->IsEmpty() || !(domain.GetUInterval().GetLength() > 0) ||
        !(domain.GetVInterval().GetLength() > 0))
        return false;
    const IwExtent2d natural = surface->GetNaturalUVDomain();
    for (int d = 0; d < 2; ++d) {
        const IwExtent1d from = d == 0 ? natural.GetUInterval() : natural.GetVInterval();
        const IwExtent1d to = d == 0 ? domain.GetUInterval() : domain.GetVInterval();
        if (!(from.GetLength() > 0))
            return false;
        std::vector<double> knots = surface->GetKnots(d == 0 ? IW_SP_U : IW_SP_V);
        const double scale = to.GetLength() / from.GetLength();
        for (double& k : knots)
            k = to.GetMin() + (k - from.GetMin()) * scale;
        // u is stored before v is tried, so a false result can come with u already on its new
        // interval.
        if (!SetSurfaceKnots(surface, d == 1, knots))
            return false;
    }
    return true;
}

// Turns the faces that CollectTwoSidedFaces marks, on solids as well as sheets.
bool OrientSheetFaces(IwBrep* brep) {
    if (!brep)
        return false;
    bool swapped = true;
    // Exchanging u and v reverses the surface normal, which is what turns the face. A failed swap
    // is remembered but does not keep the remaining faces from being turned.
    for (const auto& [face, reversed] : CollectTwoSidedFaces(brep))
        if (reversed && const_cast<IwFace*>(face)->SwapUV() != IW_SUCCESS)
            swapped = false;
    ClearFaceBoolAttributes(brep);
    return swapped;
}

// Groups the faces by their B-rep, so that chosen neighbours from one B-rep remain joined in the
// result. Null faces and those without an owner or a B-rep are skipped, and the sources are not
// changed.
void CopyFacesToSeparateBReps(const std::vector<Face*>& faces, std::vector<IwBrep*>& pieces) {
    std::vector<std::pair<const IwBrep*, std::vector<IwFace*>>> groups;
    for (const Face* face : faces) {
        IwFace* kernelFace = face ? face->GetIwFace() : nullptr;
        if (!kernelFace || !face->GetOwner() || !kernelFace->GetBrep())
            continue;
        const IwBrep* owner = kernelFace->GetBrep();
        // A list searched from the front keeps the B-reps in the order they were first met, and so
        // the order of the pieces as well.
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == owner; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {owner, {}});
        group->second.push_back(kernelFace);
    }
    for (const auto& [owner, group] : groups)
        if (IwBrep* copy = CopyFacesToNewBRep(owner, group))
            SeparateBRep(copy, pieces);
}

namespace {
// Translates items by index: the one at position 4 of the source becomes the one at position 4 of
// the copy, which holds only for a copy that kept the order. An empty request succeeds even with
// null B-reps. After a false result the output may hold a partial list.
template <class T, class Get>
bool MatchByPosition(size_t sourceCount, size_t copyCount, Get get, const IwBrep* source, const IwBrep* copy,
                     const std::vector<T*>& items, std::vector<T*>& matched) {
    matched.clear();
    if (items.empty())
        return true;
    if (!source || !copy || sourceCount != copyCount)
        return false;
    std::unordered_map<const T*, size_t> position;
    for (size_t i = 0; i < sourceCount; ++i)
        position[get(source, i)] = i;
    for (const T* item : items) {
        auto found = position.find(item);
        if (found == position.end())
            return false;
        matched.push_back(get(copy, found->second));
    }
    return true;
}
} // namespace

bool MatchBRepEdges(const IwBrep* source, const IwBrep* copy, const std::vector<IwEdge*>& edges,
                    std::vector<IwEdge*>& matched) {
    // The counts are worked out before MatchByPosition can test the pointers, so null has to be
    // handled here as well.
    return MatchByPosition(
        source ? source->GetEdgeCount() : 0, copy ? copy->GetEdgeCount() : 0,
        [](const IwBrep* b, size_t i) { return b->GetEdge(i); }, source, copy, edges, matched);
}

// Works as MatchBRepEdges does, by face index, so it must be called before faces are added to or
// removed from either B-rep.
bool MatchBRepFaces(const IwBrep* source, const IwBrep* copy, const std::vector<IwFace*>& faces,
                    std::vector<IwFace*>& matched) {
    return MatchByPosition(
        source ? source->GetFaceCount() : 0, copy ? copy->GetFaceCount() : 0,
        [](const IwBrep* b, size_t i) { return b->GetFace(i); }, source, copy, faces, matched);
}

// Lets OCCT unify the shape and takes the result over only if it has fewer faces. On each earlier
// return the B-rep still has its old topology.
void MergeCoplanarFaces(IwBrep* brep) {
    if (!brep || brep->GetFaceCount() < 2)
        return;
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        // The flags ask for edges and faces to be unified but B-splines not to be concatenated.
        ShapeUpgrade_UnifySameDomain unify(image.m_sShape, true, true, false);
        unify.SetLinearTolerance(0.5 * GetGeometryTolerance());
        unify.SetAngularTolerance(M_PI / 180);
        unify.AllowInternalEdges(false);
        // Only planar faces merge: the edges of every other face are kept.
        bool anyPlanar = false;
        // Entry i of the image's face list belongs to face i of the B-rep, and the second bound
        // keeps the loop inside the shorter of the two.
        for (size_t i = 0; i < brep->GetFaceCount() && i < image.m_faces.size(); ++i) {
            if (IsPlanarFace(brep->GetFace(i), nullptr, nullptr)) {
                anyPlanar = true;
                continue;
            }
            // A kept edge cannot be removed, so two faces cannot merge across it. This also holds
            // for the edges a planar face shares with a curved one.
            for (TopExp_Explorer x(image.m_faces[i], TopAbs_EDGE); x.More(); x.Next())
                unify.KeepShape(x.Current());
        }
        if (!anyPlanar)
            return;
        unify.Build();
        const TopoDS_Shape& result = unify.Shape();
        if (result.IsNull())
            return;
        IwOcctHistory history{unify.History(), {&image}};
        std::unique_ptr<IwBrep> merged(
            FromTopoDS(brep->GetContext(), result, &history, brep->GetTolerance()));
        // Without a drop in the face count nothing was merged, and the replacement would only
        // exchange the topology for no gain.
        if (!merged || merged->GetFaceCount() >= brep->GetFaceCount())
            return;
        brep->ReplaceTopology(merged.get());
    } catch (const Standard_Failure&) {
        return;
    }
    // Reached only after the topology was replaced: the leftovers are cleared first and the new
    // faces then sewn.
    DeleteWireEdges(brep);
    DeleteShellVertices(brep);
    SewBRep(brep, false);
}

// Samples the curve at ten even parameters and keeps the faces that all the samples touch. If
// several remain, the one found first at the start of the curve is returned.
IwFace* FindFaceContainingCurve(const IwCurve* curve, IwBrep* brep) {
    if (!curve || !brep)
        return nullptr;
    const IwExtent1d interval = curve->GetNaturalInterval();
    std::vector<IwFace*> common;
    for (int i = 0; i <= 9; ++i) {
        IwPoint3d p;
        if (curve->EvaluatePoint(interval.Evaluate(i / 9.0), p) != IW_SUCCESS)
            return nullptr;
        IwSolutionArray solutions;
        if (!SolveShapePoint(brep, nullptr, Point3d(p.x, p.y, p.z), solutions))
            return nullptr;
        std::vector<IwFace*> touched;
        for (size_t k = 0; k < solutions.GetSize(); ++k) {
            const IwSolution& solution = solutions[k];
            // Twice the geometry tolerance is the farthest a sample may lie from the shape and
            // still count as on it.
            if (!solution.m_pObject || solution.m_dDistance > 2 * GetGeometryTolerance())
                continue;
            IwTArray<IwFace*> faces;
            if (solution.m_pObject->IsKindOf(IW_FACE)) {
                faces.Add(static_cast<IwFace*>(solution.m_pObject));
            } else if (solution.m_pObject->IsKindOf(IW_EDGE)) {
                // A sample on an edge or vertex belongs to all the faces around it. Counting just
                // one would lose the right face for a curve that runs along or across a border.
                static_cast<IwEdge*>(solution.m_pObject)->GetFaces(faces);
            } else if (solution.m_pObject->IsKindOf(IW_VERTEX)) {
                IwTArray<IwEdge*> edges;
                static_cast<IwVertex*>(solution.m_pObject)->GetEdges(edges);
                for (size_t e = 0; e < edges.GetSize(); ++e) {
                    IwTArray<IwFace*> more;
                    edges[e]->GetFaces(more);
                    for (size_t m = 0; m < more.GetSize(); ++m)
                        faces.Add(more[m]);
                }
            }
            for (size_t f = 0; f < faces.GetSize(); ++f)
                if (std::find(touched.begin(), touched.end(), faces[f]) == touched.end())
                    touched.push_back(faces[f]);
        }
        if (touched.empty())
            return nullptr;
        if (i == 0) {
            // The first sample sets the candidates and later ones can only remove some: {A, B}
            // followed by {B, C} leaves B.
            common = touched;
        } else {
            std::vector<IwFace*> kept;
            for (IwFace* face : common)
                if (std::find(touched.begin(), touched.end(), face) != touched.end())
                    kept.push_back(face);
            common = std::move(kept);
        }
        if (common.empty())
            return nullptr;
    }
    return common.front();
}

// Makes the last degree rows repeat the first and completes the knots to match, the form
// IsSurfacePeriodic looks for. Direction 0 is u, 1 is v and 2 is both. The surface should already
// be unclamped in that direction.
bool WrapPeriodicSurfaceControlPoints(IwBSplineSurface* surface, int direction) {
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!surface || direction < 0 || direction > 2 || !ReadNet4D(surface, net, nu, nv))
        return false;
    for (int d = 0; d < 2; ++d) {
        if (direction != 2 && direction != d)
            continue;
        const IwSurfParamType param = d == 0 ? IW_SP_U : IW_SP_V;
        const int degree = static_cast<int>(surface->GetDegree(param));
        const int rows = d == 0 ? nu : nv, width = d == 0 ? nv : nu;
        if (rows <= degree)
            return false;
        // For degree 3 and 8 rows, 0, 1, 2 go to 5, 6, 7. With fewer than twice the degree the
        // ranges overlap and the ascending order matters: with 5 rows, 0 goes to 2, 1 to 3, and 2,
        // now equal to 0, to 4.
        for (int r = 0; r < degree; ++r)
            for (int k = 0; k < width; ++k) {
                const size_t from = d == 0 ? 4 * (size_t(k) * nu + r) : 4 * (size_t(r) * nu + k);
                const size_t to = d == 0 ? 4 * (size_t(k) * nu + rows - degree + r)
                                         : 4 * (size_t(rows - degree + r) * nu + k);
                std::copy(net.begin() + from, net.begin() + from + 4, net.begin() + to);
            }
    }
    // Both directions are wrapped in the local net before it is written once, so for direction 2
    // the v pass already copies rows wrapped in u.
    if (!SetSurfaceControlPointsHomogeneous(surface, net.data(), net.size() / 4))
        return false;
    for (int d = 0; d < 2; ++d) {
        if (direction != 2 && direction != d)
            continue;
        const IwSurfParamType param = d == 0 ? IW_SP_U : IW_SP_V;
        std::vector<double> knots = surface->GetKnots(param);
        CompletePeriodicKnots(knots, static_cast<int>(surface->GetDegree(param)));
        if (!SetSurfaceKnots(surface, d == 1, knots))
            return false;
    }
    return true;
}

namespace {

// The end control point of a clamped B-spline trim that is the use's start (atStart) or end, or null.
double* TrimEndPoint(IwEdgeuse* use, bool atStart) {
    // The result points into the curve's own record, so writing through it changes the trim
    // itself; it is good only while that record is not rebuilt.
    IwCurve* trim = use->GetUVTrimCurve();
    if (!trim || !trim->IsKindOf(IW_BSPLINE_CURVE))
        return nullptr;
    gw_curve* record = static_cast<IwBSplineCurve*>(trim)->GetGwNurbPointer();
    if (!record || record->cpts.Count() < 2 || record->knots.Count() < 2 * record->order)
        return nullptr;
    const double* k = record->knots.values;
    // The end control point lies on the curve only if the first order knots are equal and the last
    // order knots are too. For any other curve, moving it would not move the end by the same
    // amount.
    const int32_t n = record->knots.Count();
    for (int i = 1; i < record->order; ++i)
        if (k[i] != k[0] || k[n - 1 - i] != k[n - 1])
            return nullptr;
    // A reversed use runs against its trim, so its start is the trim's last control point.
    const bool first = atStart != use->IsReversed();
    // Only an end the edge uses: a trim longer than its edge would be bent inside the edge's range.
    const IwExtent1d& interval = use->GetEdge()->GetInterval();
    const double used = first ? interval.GetMin() : interval.GetMax();
    if (std::abs(used - (first ? k[0] : k[n - 1])) > 1e-12 * (1 + std::abs(used)))
        return nullptr;
    return record->cpts.points + 4 * (first ? 0 : record->cpts.last);
}

// A B-spline trim longer than its edge is cut to the edge's interval (the two share their parameter),
// so that its end control points are the ends the loop uses.
// before runs first when the trim is to change.
template <class Before> void TrimUVCurveToEdge(IwEdgeuse* use, Before&& before) {
    IwCurve* trim = use->GetUVTrimCurve();
    if (!trim || !trim->IsKindOf(IW_BSPLINE_CURVE) || !use->GetEdge())
        return;
    const IwExtent1d natural = trim->GetNaturalInterval();
    const IwExtent1d& interval = use->GetEdge()->GetInterval();
    // Compared exactly, so that a trim already on the edge's interval triggers neither the
    // callback nor a cut.
    if (natural.GetMin() != interval.GetMin() || natural.GetMax() != interval.GetMax()) {
        before(use);
        static_cast<IwBSplineCurve*>(use->GetUVTrimCurve())->Trim(interval);
    }
}

// How many sides of the domain the point lies on (within 1e-6 of the sizes).
int SidesTouched(const IwPoint2d& uv, const IwExtent2d& domain) {
    // Two or more sides mean a corner, one a border and none the interior, which is how
    // FixTrimCurveGaps ranks two ends.
    bool flags[4] = {false, false, false, false};
    NearDomainBoundary(uv, domain, flags);
    return flags[0] + flags[1] + flags[2] + flags[3];
}

} // namespace

// Closes small gaps in parameter space between consecutive trims of a loop by moving both ends to
// one point. Trims are first cut to their edges, then joined, then measured again, and all changes
// are undone if one trim ends up farther from its edge.
void FixTrimCurveGaps(IwFace* face) {
    IwSurface* surface = face ? face->GetSurface() : nullptr;
    if (!surface)
        return;
    face->Notify(IW_NOTIFY_BEFORE_CHANGE);
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const double du = domain.GetUInterval().GetLength(), dv = domain.GetVInterval().GetLength();
    // Along a collapsed side many parameter points are the same place in space, so a gap between
    // trims there is legitimate and must stay.
    bool degenerate[4];
    for (int side = 0; side < 4; ++side)
        degenerate[side] = IsSurfaceSideDegenerate(surface, side, 0.01 * face->GetTolerance());
    IwTArray<IwLoop*> loops;
    face->GetLoops(loops);
    // The trims that change, as they were, with how far each lay from its edge: a face whose trims end
    // farther from their edges gets them back. A trim is copied and measured only when it is about to
    // change, so a face whose trims already close costs no measuring.
    std::vector<IwEdgeuse*> allUses;
    std::vector<IwCurve*> saved;
    std::vector<double> before;
    // Has to run before a trim is touched, since it stores the copy and the deviation to compare
    // with. Later calls for the same use do nothing, so the first state is the one kept. The three
    // lists run in parallel.
    auto keep = [&](IwEdgeuse* use) {
        if (std::find(allUses.begin(), allUses.end(), use) != allUses.end())
            return;
        IwCurve* copy = nullptr;
        if (use->GetUVTrimCurve() &&
            use->GetUVTrimCurve()->Copy(face->GetBrep()->GetBrepContext(), copy) != IW_SUCCESS)
            copy = nullptr;
        allUses.push_back(use);
        saved.push_back(copy);
        before.push_back(EdgeuseTrimDeviation(use));
    };
    // The mate loop-use shares the trims of the upward one.
    for (size_t l = 0; l < loops.GetSize(); ++l)
        if (IwLoopuse* loopuse = loops[l]->GetUpwardLoopuse()) {
            IwTArray<IwEdgeuse*> uses;
            loopuse->GetEdgeuses(uses);
            for (size_t u = 0; u < uses.GetSize(); ++u)
                TrimUVCurveToEdge(uses[u], keep);
            // A second pass, because a join moves the ends of two trims and both must already have
            // their final interval.
            for (size_t u = 0; u < uses.GetSize(); ++u) {
                IwEdgeuse* use = uses[u];
                // Wraps round, so the first use is joined to the last. A loop of one use is its
                // own predecessor and is skipped.
                IwEdgeuse* previous = uses[(u + uses.GetSize() - 1) % uses.GetSize()];
                if (previous == use)
                    continue;
                IwPoint2d start, end;
                if (use->NormalizedEvaluate(0, 1, start) != IW_SUCCESS ||
                    previous->NormalizedEvaluate(1, 1, end) != IW_SUCCESS)
                    continue;
                const double gapU = std::abs(start.x - end.x), gapV = std::abs(start.y - end.y);
                // A gap over one percent of the domain is taken as a real jump, such as from one
                // side of a seam to the other, and closing it would ruin the loop.
                if ((gapU == 0 && gapV == 0) || gapU > 0.01 * du || gapV > 0.01 * dv)
                    continue;
                bool onDegenerate = false;
                for (const IwPoint2d& p : {start, end}) {
                    bool flags[4] = {false, false, false, false};
                    NearDomainBoundary(p, domain, flags);
                    for (int s = 0; s < 4; ++s)
                        onDegenerate = onDegenerate || (flags[s] && degenerate[s]);
                }
                if (onDegenerate)
                    continue;
                double* a = TrimEndPoint(use, true);
                double* b = TrimEndPoint(previous, false);
                // If either end cannot be moved, neither is, since moving one to a compromise
                // point would leave the gap open.
                if (!a || !b)
                    continue;
                const int sa = SidesTouched(start, domain), sb = SidesTouched(end, domain);
                // The better anchored end wins: a corner over anything less, a border over the
                // interior, and equals meet halfway. On a unit domain, a start at (0, 0.5) and an
                // end at (0.001, 0.5) meet at the start, which keeps the border trim on its
                // border.
                IwPoint2d common(0.5 * (start.x + end.x), 0.5 * (start.y + end.y));
                if (sa >= 2 && sb < 2)
                    common = start;
                else if (sb >= 2 && sa < 2)
                    common = end;
                else if (sa == 1 && sb == 0)
                    common = start;
                else if (sb == 1 && sa == 0)
                    common = end;
                keep(use);
                keep(previous);
                for (IwEdgeuse* changed : {use, previous}) {
                    IwCurve* trim = changed->GetUVTrimCurve();
                    trim->Notify(IW_NOTIFY_BEFORE_CHANGE);
                    double* p = changed == use ? a : b;
                    const gw_curve* record = static_cast<IwBSplineCurve*>(trim)->GetGwNurbPointer();
                    // A rational trim stores its coordinates multiplied by the weight, so the new
                    // position is scaled the same way.
                    const double w = record->rational ? p[3] : 1.0;
                    p[0] = common.x * w, p[1] = common.y * w;
                    trim->Notify(IW_NOTIFY_AFTER_CHANGE);
                }
            }
        }
    bool worse = false;
    for (size_t i = 0; i < allUses.size() && !worse; ++i) {
        const double after = EdgeuseTrimDeviation(allUses[i]);
        // A negative deviation stands for no measurement, so a trim that could be measured before
        // and no longer can counts as worse. The small allowance keeps rounding from undoing a
        // good repair.
        worse = before[i] >= 0.0 && (after < 0.0 || after > before[i] + 1e-9 + 1e-6 * before[i]);
    }
    // Each saved copy ends in one of two ways: handed back to its use or deleted. One worse trim
    // restores them all, since neighbouring trims were moved together.
    for (size_t i = 0; i < allUses.size(); ++i) {
        if (worse && saved[i])
            allUses[i]->SetUVTrimCurve(saved[i]);
        else if (saved[i])
            IwDeleteCurve(saved[i]);
    }
    face->Notify(IW_NOTIFY_AFTER_CHANGE);
}

// Consumes the B-rep through SeparateBRep. Sewing comes first, because faces that do not share
// edges would fall apart into single pieces.
void SewAndSeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    SewBRep(brep, false);
    // The list may already hold pieces from earlier calls; only those added from here on are
    // examined.
    const std::size_t first = pieces.size();
    SeparateBRep(brep, pieces);
    for (std::size_t i = first; i < pieces.size(); ++i) {
        IwBrep* piece = pieces[i];
        // A piece without naked edges that is still no solid may enclose a volume, so the closure
        // test is run from its first face. The face count is checked first because face 0 is used
        // below.
        if (piece->GetFaceCount() > 0 && !piece->IsManifoldSolid() && !BRepHasNakedEdges(piece)) {
            IwShell* shell = nullptr;
            IwRegion* region = nullptr;
            piece->TestClosureSplitRegion(1, piece->GetFace(0)->GetUpwardFaceuse(), shell, region);
        }
    }
}
