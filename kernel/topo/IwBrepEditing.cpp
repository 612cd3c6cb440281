// In-place topology edits of IwBrep: strut removal, edge splitting, faces from surfaces.
#include <algorithm>
#include <memory>

#include <unordered_map>
#include <unordered_set>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwGeometryOwner.h"

// Works on the two upward uses of the strut: the cycle or cycles left without them are worked out
// first, then the edge's uses are deleted, then the loop-uses are refilled from those cycles.
// Until the uses are unhooked nothing has changed, so the early returns leave the B-rep as it was.
IwStatus IwBrep::DeleteEdgeIfTopological(IwEdge* pEdge, bool& rbDeleted, IwTArray<IwVertex*>& rVertices) {
    rbDeleted = false;
    if (!pEdge || pEdge->GetBrep() != this)
        return IW_ERR_BAD_ARGUMENT;
    // An edge that does not qualify is no error: the caller gets success with rbDeleted false.
    if (!pEdge->IsManifold() || !pEdge->GetPrimaryEdgeuse() || !pEdge->GetPrimaryEdgeuse()->IsStrut())
        return IW_SUCCESS;
    // The two uses in the upward face-use, and their loop-uses.
    IwEdgeuse* apUp[2] = {nullptr, nullptr};
    int n = 0;
    for (IwEdgeuse* pUse : pEdge->m_uses)
        if (pUse->GetFaceuse() && pUse->GetFaceuse()->IsUpward() && n < 2)
            apUp[n++] = pUse;
    if (n != 2 || !apUp[0]->m_pLoopuse || !apUp[1]->m_pLoopuse ||
        apUp[0]->GetFaceuse() != apUp[1]->GetFaceuse())
        return IW_SUCCESS;
    IwFace* pFace = apUp[0]->GetFace();
    IwLoopuse* pA = apUp[0]->m_pLoopuse;
    IwLoopuse* pB = apUp[1]->m_pLoopuse;
    IwTopoList& a = pA->m_edgeuses;
    // The upward cycles that remain: one or two.
    std::vector<std::vector<IwEdgeuse*>> cycles;
    auto pos = [](const IwTopoList& v, const IwEdgeuse* p) {
        return size_t(std::find(v.begin(), v.end(), p) - v.begin());
    };
    // Both uses in one loop: the edge cuts its cycle in two. With six uses and the strut at
    // positions 1 and 4, inner gets 2 and 3, and outer runs k = 5, 6 and gets 5 and 0, wrapping
    // past the end. A strut with a free end has its uses side by side, which leaves one of the two
    // cycles empty.
    if (pA == pB) {
        size_t i = pos(a, apUp[0]), j = pos(a, apUp[1]);
        if (i > j)
            std::swap(i, j);
        std::vector<IwEdgeuse*> inner, outer;
        for (size_t k = i + 1; k < j; ++k)
            inner.push_back(static_cast<IwEdgeuse*>(a[k]));
        for (size_t k = j + 1; k < a.size() + i; ++k)
            outer.push_back(static_cast<IwEdgeuse*>(a[k % a.size()]));
        cycles.push_back(outer);
        cycles.push_back(inner);
    } else {
        // Uses in two loops: the edge bridges them, so the result is one cycle, A from just after
        // the strut all the way round, then B likewise. Loops of 4 and 3 uses give 3 + 2 = 5.
        IwTopoList& b = pB->m_edgeuses;
        size_t i = pos(a, apUp[0]), j = pos(b, apUp[1]);
        std::vector<IwEdgeuse*> joined;
        for (size_t k = 1; k < a.size(); ++k)
            joined.push_back(static_cast<IwEdgeuse*>(a[(i + k) % a.size()]));
        for (size_t k = 1; k < b.size(); ++k)
            joined.push_back(static_cast<IwEdgeuse*>(b[(j + k) % b.size()]));
        cycles.push_back(joined);
    }
    // Unhook every use of the edge from its loop-use, then delete them (the mates' UV curves go with them).
    std::vector<IwEdgeuse*> uses(pEdge->m_uses.begin(), pEdge->m_uses.end());
    // Runs over a copy of the use list, because a use that is deleted unhooks itself from its edge
    // and would change m_uses under the loop.
    for (IwEdgeuse* pUse : uses) {
        if (IwLoopuse* pLoopuse = pUse->m_pLoopuse)
            std::erase(pLoopuse->m_edgeuses, pUse);
        pUse->m_pLoopuse = nullptr;
    }
    // Mate links are cut on both sides before the first delete, so no use is left pointing at a
    // mate that is already gone.
    for (IwEdgeuse* pUse : uses)
        if (pUse->m_pMate)
            pUse->m_pMate->m_pMate = nullptr, pUse->m_pMate = nullptr;
    for (IwEdgeuse* pUse : uses)
        delete pUse;
    // Lay the cycles into loop-uses: the first into A, the second into B or a new loop; mates mirror them.
    std::vector<IwLoop*> loops = {pA->GetLoop()};
    if (pB != pA)
        loops.push_back(pB->GetLoop());
    while (loops.size() < cycles.size())
        loops.push_back(pFace->NewLoop());
    // Loop-use 0 is filled as the upward one and loop-use 1 as its mirror. Both are emptied first,
    // so a loop removed below takes no surviving use with it.
    for (size_t k = 0; k < loops.size(); ++k) {
        IwLoopuse* pUp = loops[k]->GetLoopuse(0);
        IwLoopuse* pDown = loops[k]->GetLoopuse(1);
        pUp->m_edgeuses.clear();
        pDown->m_edgeuses.clear();
        // A loop without a cycle goes: the second loop after a join, or the one whose cycle came
        // out empty beside a free strut end.
        if (k >= cycles.size() || cycles[k].empty()) {
            pFace->RemoveLoop(loops[k]);
            continue;
        }
        for (IwEdgeuse* pUse : cycles[k]) {
            pUp->m_edgeuses.push_back(pUse);
            pUse->m_pLoopuse = pUp;
            if (IwEdgeuse* pMate = pUse->GetMate()) {
                // Inserting at the front reverses the order, as the other side of the face runs
                // round the loop the opposite way: upward x, y, z gives downward z', y', x'.
                pDown->m_edgeuses.insert(pDown->m_edgeuses.begin(), pMate);
                pMate->m_pLoopuse = pDown;
            }
        }
    }
    // The end vertices are read while the edge still exists. The search keeps a closed edge's
    // single vertex, or one the caller's array already holds, from being added twice.
    for (IwVertex* pVertex : {pEdge->GetStartVertex(), pEdge->GetEndVertex()})
        if (pVertex && std::find(rVertices.begin(), rVertices.end(), pVertex) == rVertices.end())
            rVertices.Add(pVertex);
    Remove(pEdge);
    delete pEdge;
    rbDeleted = true;
    NoteEdit();
    return IW_SUCCESS;
}

// Everything that may fail is tried before the first change, so an error return leaves the
// topology untouched. After that the old edge is shortened, and each of its uses gets a neighbour
// on the new edge, placed according to its direction.
IwStatus IwBrep::MakeVertexSplitEdge(IwEdge* pEdge, double dParameter, IwVertex*& rpVertex,
                                     IwEdge*& rpNewEdge) {
    rpVertex = nullptr;
    rpNewEdge = nullptr;
    if (!pEdge || pEdge->GetBrep() != this || !pEdge->GetCurve())
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent1d sIvl = pEdge->GetInterval();
    // Both ends are excluded, so neither part gets an empty interval; written as a negation, the
    // test also turns away a NaN parameter.
    if (!(dParameter > sIvl.GetMin() && dParameter < sIvl.GetMax()))
        return IW_ERR_OUT_OF_RANGE;
    IwPoint3d sPoint;
    if (pEdge->GetCurve()->EvaluatePoint(dParameter, sPoint) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    IwCurve* pCurve = IwCopyCurve(GetBrepContext(), pEdge->GetCurve());
    if (!pCurve)
        return IW_ERR_OPERATION_FAILED;
    IwVertex* pVertex = NewVertex(sPoint, pEdge->GetTolerance());
    IwVertex* pOldEnd = pEdge->m_pEnd;
    // The curve copy is not cut, the intervals tell the parts apart: splitting 0 to 10 at 4 leaves
    // pEdge with 0 to 4 and gives the new edge 4 to 10.
    IwEdge* pNew =
        NewEdge(pCurve, IwExtent1d(dParameter, sIvl.GetMax()), pVertex, pOldEnd, pEdge->GetTolerance());
    pNew->SplitAttributesFrom(*pEdge);
    // The old edge now ends at the new vertex.
    if (pOldEnd && pOldEnd != pEdge->m_pStart)
        std::erase(pOldEnd->m_edges, pEdge);
    // The old end vertex has dropped the edge by now, unless the edge was closed: then it still
    // starts there and must stay in that vertex's list.
    pEdge->m_pEnd = pVertex;
    pVertex->m_edges.push_back(pEdge);
    pEdge->m_sInterval = IwExtent1d(sIvl.GetMin(), dParameter);
    // Uses running against the curve now start at the new vertex: their vertex-uses are made anew when
    // asked for.
    for (IwEdgeuse* pUse : pEdge->m_uses)
        if (pUse->IsReversed()) {
            delete pUse->m_pVertexuse;
            pUse->m_pVertexuse = nullptr;
        }
    // Each upward use gets a follower on the new edge, its mate one in the mirrored place.
    std::vector<IwEdgeuse*> upward;
    for (IwEdgeuse* pUse : pEdge->m_uses)
        if (pUse->GetFaceuse() && pUse->GetFaceuse()->IsUpward())
            upward.push_back(pUse);
    for (IwEdgeuse* pUse : upward) {
        IwEdgeuse* pMate = pUse->GetMate();
        IwEdgeuse* pNu = new IwEdgeuse(this, pNew, pUse->GetOrientation());
        IwCurve* pUV = IwCopyCurve(GetBrepContext(), pUse->GetUVTrimCurve());
        pNu->m_pUVCurve = pUV;
        // The new upward use is marked as owner of the UV curve copy, and its mate below gets the
        // same pointer. Giving the mate ownership too would free the curve twice.
        pNu->m_bOwnsUVCurve = pUV != nullptr;
        IwLinkGeometryOwner(pUV, pNew);
        auto& up = pUse->m_pLoopuse->m_edgeuses;
        auto it = std::find(up.begin(), up.end(), pUse);
        // The new edge is the part towards the old end. In a loop a, e, b a forward use of e meets
        // it second, giving a, e, n, b, while a reversed use meets it first, giving a, n, e, b.
        up.insert(pUse->IsReversed() ? it : it + 1, pNu);
        pNu->m_pLoopuse = pUse->m_pLoopuse;
        pNu->SplitAttributesFrom(*pUse);
        if (pMate && pMate->m_pLoopuse) {
            IwEdgeuse* pNm = new IwEdgeuse(this, pNew, pMate->GetOrientation());
            pNm->m_pUVCurve = pUV;
            pNu->m_pMate = pNm, pNm->m_pMate = pNu;
            auto& down = pMate->m_pLoopuse->m_edgeuses;
            auto jt = std::find(down.begin(), down.end(), pMate);
            // The same rule applied to the mate's own direction. A mate running the other way puts
            // its new use on the opposite side, so the downward list stays the mirror of the
            // upward one.
            down.insert(pMate->IsReversed() ? jt : jt + 1, pNm);
            pNm->m_pLoopuse = pMate->m_pLoopuse;
        }
    }
    // Radials are refreshed only now, when both edges have their full set of uses.
    pEdge->UpdateRadials();
    pNew->UpdateRadials();
    NoteEdit();
    rpVertex = pVertex;
    rpNewEdge = pNew;
    return IW_SUCCESS;
}

// Builds the face in a temporary B-rep through OpenCASCADE, swaps pSurface in for the converted
// surface, and then merges the temporary into this B-rep.
IwStatus IwBrep::CreateFaceFromSurface(IwSurface* pSurface, IwFace*& rpFace) {
    rpFace = nullptr;
    // Ownership is taken at once, so each early return below deletes the surface, as callers are
    // promised.
    std::unique_ptr<IwSurface> pOwned(pSurface);
    Handle(Geom_Surface) hSurface = IwOcctSurfaceOf(pSurface);
    if (hSurface.IsNull())
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent2d sDomain = pSurface->GetNaturalUVDomain();
    std::unique_ptr<IwBrep> pFaceBrep;
    try {
        // The last argument is OpenCASCADE's tolerance for degenerated boundaries, such as the
        // poles of a sphere, where a whole side of the parameter box shrinks to a point.
        BRepBuilderAPI_MakeFace mk(hSurface, sDomain.GetUInterval().GetMin(), sDomain.GetUInterval().GetMax(),
                                   sDomain.GetVInterval().GetMin(), sDomain.GetVInterval().GetMax(),
                                   GetTolerance());
        if (!mk.IsDone())
            return IW_ERR_OPERATION_FAILED;
        pFaceBrep.reset(FromTopoDS(GetBrepContext(), mk.Face(), nullptr, GetTolerance()));
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    if (!pFaceBrep || pFaceBrep->GetFaceCount() != 1)
        return IW_ERR_OPERATION_FAILED;
    IwFace* pFace = pFaceBrep->GetFace(0);
    // The face's UV curves follow pSurface's parametrisation, which the converted surface shares.
    IwDeleteSurface(pFace->SetSurface(pOwned.release()));
    pFace->SetUVDomain(sDomain);
    IwStatus eStatus = MergeBrep(pFaceBrep.get());
    // The face is handed out only after a successful merge; otherwise it is still the temporary
    // B-rep's and goes with it.
    if (eStatus == IW_SUCCESS)
        rpFace = pFace;
    return eStatus;
}

namespace {

// The solid bounded by the face-uses, each facing into it (images of the B-rep's faces).
TopoDS_Solid SolidOf(IwBrep& rBrep, const std::vector<IwFaceuse*>& crUses) {
    const IwOcctImage& image = ToTopoDS(rBrep);
    // The image lists its faces in the B-rep's order, so a face's position finds its shape. Each
    // use must be of a face of rBrep, because index.at throws for others.
    std::unordered_map<const IwFace*, size_t> index;
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i)
        index[rBrep.GetFace(i)] = i;
    BRep_Builder B;
    TopoDS_Shell sh;
    B.MakeShell(sh);
    // Oriented replaces the shape's orientation instead of combining with it, so the side of the
    // use alone decides which way the face points. Nothing here checks that the shell closes.
    for (IwFaceuse* pUse : crUses)
        B.Add(sh, image.m_faces[index.at(pUse->GetFace())].Oriented(pUse->IsUpward() ? TopAbs_FORWARD
                                                                                     : TopAbs_REVERSED));
    TopoDS_Solid so;
    B.MakeSolid(so);
    B.Add(so, sh);
    return so;
}

// The volume is signed: for a cube of side 2 it is 8 when the faces point outward and -8 when they
// point inward. Callers rely on the sign to tell the finite side from the infinite one.
double VolumeOf(IwBrep& rBrep, const std::vector<IwFaceuse*>& crUses) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(SolidOf(rBrep, crUses), props);
    return props.Mass();
}

// Meaningful as "inside" only for uses with a positive volume: for an inverted shell the
// classifier counts the unbounded space as the interior.
TopAbs_State Classify(IwBrep& rBrep, const std::vector<IwFaceuse*>& crUses, const IwPoint3d& crPoint) {
    BRepClass3d_SolidClassifier classifier(SolidOf(rBrep, crUses), crPoint.ToPnt(), rBrep.GetTolerance());
    return classifier.State();
}

// A point on the boundary the face-uses make: a vertex of the first one that has any.
IwPoint3d PointOn(const std::vector<IwFaceuse*>& crUses) {
    for (IwFaceuse* pUse : crUses) {
        IwTArray<IwVertex*> vertices;
        pUse->GetFace()->GetVertices(vertices);
        if (vertices.GetSize())
            return vertices[0]->GetPoint();
    }
    return IwPoint3d();
}

} // namespace

// Floods across the radials from pStart to collect one side, finds by signed volume which side is
// finite, looks for a solid around it, and only then moves the face-uses into two new shells.
// Until NewRegion is called nothing has changed. An open set returns success with both outputs
// null.
IwStatus IwBrep::TestClosureSplitRegion(int, IwFaceuse* pStart, IwShell*& rpShell, IwRegion*& rpRegion) {
    rpShell = nullptr;
    rpRegion = nullptr;
    if (!pStart || pStart->GetBrep() != this)
        return IW_ERR_BAD_ARGUMENT;
    // The face-uses bounding pStart's side, through the radials.
    std::vector<IwFaceuse*> side;
    // Face-uses are marked when pushed, not when popped, so one reached across several edges is
    // still visited once.
    std::unordered_set<const IwFaceuse*> seen{pStart};
    std::vector<IwFaceuse*> stack{pStart};
    bool bClosed = true;
    while (!stack.empty()) {
        IwFaceuse* pUse = stack.back();
        stack.pop_back();
        side.push_back(pUse);
        for (IwTopology* pLoopuse : pUse->m_loopuses)
            for (IwTopology* pTopo : static_cast<IwLoopuse*>(pLoopuse)->m_edgeuses) {
                IwEdgeuse* pEdgeuse = static_cast<IwEdgeuse*>(pTopo);
                // A degenerate edge has no length and no neighbour to cross to, so it must not
                // make the set count as open.
                if (pEdgeuse->GetEdge()->IsDegenerate())
                    continue;
                IwEdgeuse* pRadial = pEdgeuse->GetRadial();
                // A radial equal to the use's own mate leads only to the back of the same face, so
                // the edge is naked there and the set is open.
                if (pEdgeuse->GetEdge()->IsLamina() || !pRadial || pRadial == pEdgeuse->GetMate()) {
                    bClosed = false;
                    continue;
                }
                IwFaceuse* pNext = pRadial->GetFaceuse();
                if (pNext && seen.insert(pNext).second)
                    stack.push_back(pNext);
            }
    }
    if (!bClosed)
        return IW_SUCCESS;
    // Which side encloses: a shell of these face-uses, outward where their normals point away, has a
    // positive volume when they bound the finite side.
    double dVolume = 0;
    try {
        dVolume = VolumeOf(*this, side);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    // With no volume, as for two coincident sheets, neither side can be called the finite one.
    if (dVolume == 0)
        return IW_ERR_OPERATION_FAILED;
    std::vector<IwFaceuse*> inside;
    inside.reserve(side.size());
    // A volume of -8 means the walk went round the outside, so the opposite face-uses are the ones
    // that bound the finite part.
    for (IwFaceuse* pUse : side)
        inside.push_back(dVolume > 0 ? pUse : pUse->GetOtherFaceuse());
    std::unordered_set<const IwFace*> sideFaces;
    for (IwFaceuse* pUse : side)
        sideFaces.insert(pUse->GetFace());
    // One point stands for the whole set. Should it lie on a region's boundary, it classifies as
    // on and not in, and the set is not taken for a cavity there.
    const IwPoint3d sPoint = PointOn(inside);

    // A closed set inside a solid region is a cavity of it: the enclosed side becomes a void region of its
    // own, the other side bounds the solid.
    IwRegion* pEnclosing = nullptr;
    try {
        for (IwTopology* pTopo : m_regions) {
            IwRegion* pR = static_cast<IwRegion*>(pTopo);
            if (pR->IsInfiniteRegion() || pR->IsVoid())
                continue;
            std::vector<IwFaceuse*> bounding;
            // Both sides of the collected faces are left out, since they may already lie in this
            // region's shells and would bound it against themselves.
            for (IwTopology* pShell : pR->m_shells)
                for (IwTopology* pUse : static_cast<IwShell*>(pShell)->m_faceuses)
                    if (!sideFaces.count(static_cast<IwFaceuse*>(pUse)->GetFace()))
                        bounding.push_back(static_cast<IwFaceuse*>(pUse));
            // The rest of the region's boundary must enclose it (not only its cavities).
            if (!bounding.empty() && VolumeOf(*this, bounding) > 0 &&
                Classify(*this, bounding, sPoint) == TopAbs_IN) {
                pEnclosing = pR;
                break;
            }
        }
    } catch (const Standard_Failure&) {
        pEnclosing = nullptr;
    }
    // Gathered before the face-uses move, because afterwards GetShell gives the new shells and the
    // source regions could no longer be found.
    std::vector<IwShell*> oldShells;
    for (IwFaceuse* pIn : inside)
        for (IwFaceuse* p : {pIn, pIn->GetOtherFaceuse()})
            if (p->GetShell() &&
                std::find(oldShells.begin(), oldShells.end(), p->GetShell()) == oldShells.end())
                oldShells.push_back(p->GetShell());
    IwRegion* pInsideRegion = NewRegion(pEnclosing != nullptr);
    IwShell* pInside = pInsideRegion->NewShell();
    IwShell* pOutside = (pEnclosing ? pEnclosing : GetInfiniteRegion())->NewShell();
    for (IwFaceuse* pIn : inside) {
        pInside->PostInsert(pIn);
        pOutside->PostInsert(pIn->GetOtherFaceuse());
    }
    // A new solid takes the cavities it encloses: shells left in the solid regions its faces came from.
    if (!pEnclosing) {
        try {
            for (IwShell* pOld : oldShells) {
                IwRegion* pR = pOld->GetRegion();
                if (!pR || pR->IsInfiniteRegion() || pR->IsVoid() || pR == pInsideRegion)
                    continue;
                // Walks a copy, as moving a cavity changes the region's list. The region's
                // remaining outer shell is tested as well, but stays because its point is not
                // inside the new solid. If the classifier throws, cavities not yet moved stay
                // where they are.
                for (IwTopology* pShell : IwTopoList(pR->m_shells)) {
                    auto* pCavity = static_cast<IwShell*>(pShell);
                    if (pCavity->m_faceuses.empty())
                        continue;
                    std::vector<IwFaceuse*> uses;
                    for (IwTopology* pUse : pCavity->m_faceuses)
                        uses.push_back(static_cast<IwFaceuse*>(pUse));
                    if (Classify(*this, inside, PointOn(uses)) == TopAbs_IN) {
                        pR->Remove(pCavity);
                        pInsideRegion->PostInsert(pCavity);
                    }
                }
            }
        } catch (const Standard_Failure&) {
        }
    }
    // Shells and solid regions left empty go.
    for (IwTopology* pTopo : IwTopoList(m_regions)) {
        IwRegion* pR = static_cast<IwRegion*>(pTopo);
        for (IwTopology* pShell : IwTopoList(pR->m_shells))
            if (static_cast<IwShell*>(pShell)->m_faceuses.empty()) {
                pR->Remove(pShell);
                delete pShell;
            }
        // Void regions are not exempt, so empty ones left by MakeManifold go here too. An
        // enclosing region survives because it has just received pOutside.
        if (!pR->IsInfiniteRegion() && pR->m_shells.empty() && pR != pInsideRegion) {
            Remove(pR);
            delete pR;
        }
    }
    for (IwTopology* pEdge : m_edges)
        static_cast<IwEdge*>(pEdge)->UpdateRadials();
    // For a cavity the caller gets the surrounding solid and its new shell, not the void region
    // made for the enclosed side.
    rpShell = pEnclosing ? pOutside : pInside;
    rpRegion = pEnclosing ? pEnclosing : pInsideRegion;
    NoteEdit();
    return IW_SUCCESS;
}

// Sorts the faces by whether one of their sides lies in pKeep, moves far sides out of neighbouring
// solids, then drops the other faces and tidies the shells. With two cubes sharing a wall, the
// kept cube's five outer faces stay as they are, the wall's far side moves to the infinite region,
// and the other cube's five faces go.
IwStatus IwBrep::MakeManifold(IwRegion* pKeep) {
    if (!pKeep || pKeep->GetBrep() != this || pKeep->IsInfiniteRegion() || pKeep->IsVoid())
        return IW_ERR_BAD_ARGUMENT;
    auto regionOf = [](const IwFaceuse* p) { return p->GetShell() ? p->GetShell()->GetRegion() : nullptr; };
    IwShell* pOutside = nullptr;
    IwTArray<IwFace*> drop;
    for (IwTopology* pTopo : m_faces) {
        IwFace* pFace = static_cast<IwFace*>(pTopo);
        IwFaceuse* apUse[2] = {pFace->GetFaceuse(0), pFace->GetFaceuse(1)};
        int iKeep = regionOf(apUse[0]) == pKeep ? 0 : regionOf(apUse[1]) == pKeep ? 1 : -1;
        if (iKeep < 0) {
            // Only noted here: removing the face now would change m_faces while the loop runs over
            // it.
            drop.Add(pFace);
            continue;
        }
        IwFaceuse* pFar = apUse[1 - iKeep];
        IwRegion* pFarRegion = regionOf(pFar);
        if (pFarRegion && !pFarRegion->IsInfiniteRegion() && !pFarRegion->IsVoid()) {
            // Made on first need, so the infinite region gets no empty shell when pKeep touches no
            // other solid.
            if (!pOutside)
                pOutside = GetInfiniteRegion()->NewShell();
            pOutside->PostInsert(pFar);
        }
    }
    // The status is kept for the end, so shells, regions and radials are brought up to date even
    // when the removal reports an error.
    IwStatus eStatus = RemoveFaces(drop);
    for (IwTopology* pTopo : m_regions) {
        IwRegion* pR = static_cast<IwRegion*>(pTopo);
        for (IwTopology* pShell : IwTopoList(pR->m_shells))
            if (static_cast<IwShell*>(pShell)->m_faceuses.empty()) {
                pR->Remove(pShell);
                delete pShell;
            }
        // Emptied regions are turned void and not deleted here, unlike in TestClosureSplitRegion,
        // so m_regions can be walked directly without a copy.
        if (pR != pKeep && !pR->IsInfiniteRegion() && pR->m_shells.empty())
            pR->SetVoid(true);
    }
    for (IwTopology* pEdge : m_edges)
        static_cast<IwEdge*>(pEdge)->UpdateRadials();
    NoteEdit();
    return eStatus;
}
