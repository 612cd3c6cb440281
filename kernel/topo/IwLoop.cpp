#include "kernel/topo/IwLoop.h"

#include "kernel/geom/IwCurve.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwGeometryOwner.h"

IwLoop::IwLoop(IwBrep* pBrep, IwFace* pFace) : IwTopology(pBrep->GetContext(), pBrep), m_pFace(pFace) {}

void IwLoop::ReserveEdgeuses(size_t nMore) {
    for (IwLoopuse* pUse : m_apLoopuses)
        if (pUse)
            pUse->m_edgeuses.reserve(pUse->m_edgeuses.size() + nMore);
}

IwEdgeuse* IwLoop::AppendEdgeuse(IwEdge* pEdge, IwOrientationType eOrient, IwCurve* pUVCurve) {
    if (!pEdge || !m_apLoopuses[0] || !m_apLoopuses[1])
        return nullptr;
    IwEdgeuse* pUse = GetBrep()->MakeTopology<IwEdgeuse>(GetBrep(), pEdge, eOrient);
    IwEdgeuse* pMate = GetBrep()->MakeTopology<IwEdgeuse>(GetBrep(), pEdge, IwReverseOrientation(eOrient));
    pUse->m_pMate = pMate;
    pMate->m_pMate = pUse;
    pUse->m_pUVCurve = pUVCurve;
    pUse->m_bOwnsUVCurve = true;
    pMate->m_pUVCurve = pUVCurve;
    IwLinkGeometryOwner(pUVCurve, pEdge);
    // New uses: straight into the two lists, the mate's running the other way.
    m_apLoopuses[0]->m_edgeuses.push_back(pUse);
    pUse->m_pLoopuse = m_apLoopuses[0];
    m_apLoopuses[1]->m_edgeuses.insert(m_apLoopuses[1]->m_edgeuses.begin(), pMate);
    pMate->m_pLoopuse = m_apLoopuses[1];
    Touch();
    // Until the radials are rebuilt the pair stands alone, as on a naked edge.
    pUse->m_pRadial = pMate;
    pMate->m_pRadial = pUse;
    return pUse;
}
