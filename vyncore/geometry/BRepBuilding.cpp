#include "geometry/BRepBuilding.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "core/KernelContext.h"
#include "geometry/BRepCleanup.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"

namespace {

IwRegion* RegionOf(const IwFaceuse* use) {
    return use && use->GetShell() ? use->GetShell()->GetRegion() : nullptr;
}

// The face's two sides lie in different regions and not both void.
bool BoundsSolidRegion(const IwFace* face) {
    IwRegion* a = RegionOf(face->GetFaceuse(0));
    IwRegion* b = RegionOf(face->GetFaceuse(1));
    if (!a || !b || a == b)
        return false;
    return !(a->IsVoid() && b->IsVoid());
}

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

bool HasNonManifoldEdge(const IwBrep* brep) {
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold() && !edge->IsLamina())
            return true;
    }
    return false;
}

} // namespace

IwBrep* MakeBRepFromSurface(IwSurface* surface) {
    if (!surface)
        return nullptr;
    IwBrep* brep = new IwBrep(surface->GetContext());
    IwFace* face = nullptr;
    if (brep->CreateFaceFromSurface(surface, face) != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    return brep;
}

IwBrep* CopyFacesToNewBRep(const IwBrep* source, const std::vector<IwFace*>& faces) {
    if (!source)
        return nullptr;
    std::vector<bool> keep(source->GetFaceCount(), false);
    for (size_t i = 0; i < source->GetFaceCount(); ++i)
        keep[i] = std::find(faces.begin(), faces.end(), source->GetFace(i)) != faces.end();
    IwBrep* copy = CopyBrep(source);
    if (!copy)
        return nullptr;
    if (copy->GetFaceCount() != keep.size()) {
        delete copy;
        return nullptr;
    }
    // The copy keeps the source's face order.
    std::vector<IwFace*> drop;
    for (size_t i = 0; i < keep.size(); ++i)
        if (!keep[i])
            drop.push_back(copy->GetFace(i));
    DeleteBRepFaces(copy, drop);
    return copy;
}

IwBrep* CopyFaceToNewBRep(IwFace* face) {
    if (!face || !face->GetBrep())
        return nullptr;
    return CopyFacesToNewBRep(face->GetBrep(), {face});
}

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
        if (copied.GetSize() != regions.GetSize() || copy->MakeManifold(copied[i]) != IW_SUCCESS) {
            delete copy;
            continue;
        }
        IwTArray<IwRegion*> after;
        copy->GetRegions(after);
        if (after.GetSize() != regions.GetSize()) {
            delete copy;
            continue;
        }
        DeleteWireEdges(copy);
        DeleteShellVertices(copy);
        pieces.push_back(copy);
    }
}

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
            if (a != index.end() && b != index.end())
                parent[FindRoot(parent, a->second)] = FindRoot(parent, b->second);
        }
    }
    std::unordered_map<size_t, size_t> groupOfRoot;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        size_t root = FindRoot(parent, i);
        auto [it, added] = groupOfRoot.emplace(root, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(brep->GetFace(i));
    }
}

void SeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    if (brep->IsManifoldSolid() && CountNonVoidRegions(brep) == 1) {
        DeleteWireEdges(brep);
        DeleteShellVertices(brep);
        pieces.push_back(brep);
        return;
    }
    ExtractSolidRegions(brep, pieces);
    std::vector<IwFace*> solidFaces;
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
        if (!HasNonManifoldEdge(copy)) {
            pieces.push_back(copy);
            continue;
        }
        delete copy;
        for (IwFace* face : group)
            if (IwBrep* single = CopyFacesToNewBRep(brep, {face}))
                pieces.push_back(single);
    }
    delete brep;
}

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
    if (!(length > 0))
        return false;
    n = n / length;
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

bool IsPlanarFace(const IwFace* face, IwVector3d* point, IwVector3d* normal) {
    return face && IsPlanarBSplineSurface(face->GetSurface(), point, normal);
}
