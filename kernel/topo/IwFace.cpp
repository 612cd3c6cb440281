/*
 * Keeps a face's surface, loops and pair of face-uses in step as loops are added, moved and
 * deleted. Loop-use i of a loop belongs to face-use i, and the edge and vertex queries walk slot 0
 * alone. Loops go in and out through PostInsert and Remove, while ListFor and Adopt supply the
 * list and the back pointer to the face.
 */
#include "kernel/topo/IwFace.h"

#include <algorithm>

#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwGeometryOwner.h"

IwFace::IwFace(IwBrep* pBrep, IwSurface* pSurface)
    : IwOwningTopology(pBrep->GetContext(), pBrep), m_pSurface(pSurface) {
    IwLinkGeometryOwner(pSurface, this);
    m_apFaceuses[0] = pBrep->MakeTopology<IwFaceuse>(pBrep, this, IW_OT_SAME);
    m_apFaceuses[1] = pBrep->MakeTopology<IwFaceuse>(pBrep, this, IW_OT_OPPOSITE);
    m_apFaceuses[0]->m_pMate = m_apFaceuses[1];
    m_apFaceuses[1]->m_pMate = m_apFaceuses[0];
}

IwFace::~IwFace() {
    delete m_apFaceuses[0];
    delete m_apFaceuses[1];
    for (IwTopology* pLoop : m_loops)
        delete pLoop;
    IwDeleteSurface(m_pSurface);
}

IwSurface* IwFace::SetSurface(IwSurface* pSurface) {
    IwSurface* pOld = m_pSurface;
    IwUnlinkGeometryOwner(pOld, this);
    m_pSurface = pSurface;
    IwLinkGeometryOwner(pSurface, this);
    Touch();
    return pOld;
}

IwFaceuse* IwFace::GetUpwardFaceuse() const {
    return m_apFaceuses[0];
}

void IwFace::GetLoops(IwTArray<IwLoop*>& rLoops) const {
    rLoops.AddRoomFor(m_loops.size());
    for (IwTopology* pLoop : m_loops)
        rLoops.Add(static_cast<IwLoop*>(pLoop));
}

void IwFace::GetUpwardLoopuses(IwTArray<IwLoopuse*>& rLoopuses) const {
    m_apFaceuses[0]->GetLoopuses(rLoopuses);
}

void IwFace::GetEdges(IwTArray<IwEdge*>& rEdges) const {
    // Duplicates are sought only from nFirst on, so entries the caller already had stay and may be
    // repeated. A seam edge has two uses here but is added once.
    size_t nFirst = rEdges.GetSize();
    size_t nUses = 0;
    for (IwTopology* pUse : m_apFaceuses[0]->m_loopuses)
        nUses += static_cast<IwLoopuse*>(pUse)->m_edgeuses.size();
    rEdges.AddRoomFor(nUses);
    for (IwTopology* pUse : m_apFaceuses[0]->m_loopuses)
        for (IwTopology* pEdgeuse : static_cast<IwLoopuse*>(pUse)->m_edgeuses) {
            IwEdge* pEdge = static_cast<IwEdgeuse*>(pEdgeuse)->GetEdge();
            if (std::find(rEdges.begin() + nFirst, rEdges.end(), pEdge) == rEdges.end())
                rEdges.Add(pEdge);
        }
}

void IwFace::GetVertices(IwTArray<IwVertex*>& rVertices) const {
    IwTArray<IwEdge*> edges;
    GetEdges(edges);
    size_t nFirst = rVertices.GetSize();
    // A closed edge names one vertex twice and an end may be null; the test below handles both.
    for (IwEdge* pEdge : edges)
        for (IwVertex* pVertex : {pEdge->GetStartVertex(), pEdge->GetEndVertex()})
            if (pVertex && std::find(rVertices.begin() + nFirst, rVertices.end(), pVertex) == rVertices.end())
                rVertices.Add(pVertex);
}

IwLoop* IwFace::NewLoop() {
    IwLoop* pLoop = GetBrep()->MakeTopology<IwLoop>(GetBrep(), this);
    PostInsert(pLoop);
    for (int i = 0; i < 2; ++i) {
        IwLoopuse* pUse = GetBrep()->MakeTopology<IwLoopuse>(GetBrep(), pLoop);
        pLoop->m_apLoopuses[i] = pUse;
        m_apFaceuses[i]->PostInsert(pUse);
    }
    return pLoop;
}

IwStatus IwFace::RemoveLoop(IwLoop* pLoop) {
    if (!pLoop || pLoop->GetFace() != this || Remove(pLoop) != IW_SUCCESS)
        return IW_ERR_BAD_ARGUMENT;
    IwTArray<IwEdge*> edges;
    for (int i = 0; i < 2; ++i)
        if (IwLoopuse* pUse = pLoop->m_apLoopuses[i]) {
            // The edges are noted before the uses go, since a deleted loop-use can no longer lead
            // to them. Both loop-uses may name the same edge, which is kept once.
            for (IwTopology* pEdgeuse : pUse->m_edgeuses) {
                IwEdge* pEdge = static_cast<IwEdgeuse*>(pEdgeuse)->GetEdge();
                if (std::find(edges.begin(), edges.end(), pEdge) == edges.end())
                    edges.Add(pEdge);
            }
            if (pUse->GetFaceuse())
                pUse->GetFaceuse()->Remove(pUse);
            delete pUse;
        }
    delete pLoop;
    // Deleting a use clears its mate's link but not the radial links of other uses, so the
    // survivors need theirs rebuilt, and only after both loop-uses are gone.
    for (IwEdge* pEdge : edges)
        pEdge->UpdateRadials();
    return IW_SUCCESS;
}

IwStatus IwFace::TakeLoop(IwLoop* pLoop) {
    IwFace* pFrom = pLoop ? pLoop->GetFace() : nullptr;
    if (!pFrom || pFrom == this || pFrom->GetBrep() != GetBrep() || pFrom->Remove(pLoop) != IW_SUCCESS)
        return IW_ERR_BAD_ARGUMENT;
    PostInsert(pLoop);
    for (int i = 0; i < 2; ++i)
        if (IwLoopuse* pUse = pLoop->m_apLoopuses[i]) {
            // Each loop-use leaves its old face-use before joining the one of the same index here.
            // The radials are not rebuilt, which relies on both faces having the same surface and
            // sense.
            if (pUse->GetFaceuse())
                pUse->GetFaceuse()->Remove(pUse);
            m_apFaceuses[i]->PostInsert(pUse);
        }
    return IW_SUCCESS;
}

IwTopoList* IwFace::ListFor(const IwTopology* pChild) {
    // Admitting only loops is what lets GetLoops and Adopt cast without a check.
    return pChild->IsKindOf(IW_LOOP) ? &m_loops : nullptr;
}

void IwFace::Adopt(IwTopology* pChild) {
    static_cast<IwLoop*>(pChild)->m_pFace = this;
}

// A released loop keeps its old m_pFace until Adopt sets a new one.
void IwFace::Release(IwTopology*) {}
