/*
 * Ties a vertex to an edge-use, entering itself in the vertex's use list when built and leaving it
 * when destroyed.
 */
#include "kernel/topo/IwVertexuse.h"

#include "kernel/topo/IwBrep.h"

IwVertexuse::IwVertexuse(IwBrep* pBrep, IwVertex* pVertex, IwEdgeuse* pEdgeuse)
    : IwTopology(pBrep->GetContext(), pBrep), m_pVertex(pVertex), m_pEdgeuse(pEdgeuse) {
    pVertex->m_uses.push_back(this);
}

IwVertexuse::~IwVertexuse() {
    // A dismantling brep skips this upkeep.
    if (!(GetBrep() && GetBrep()->IsDismantling()))
        std::erase(m_pVertex->m_uses, this);
}

IwShell* IwVertexuse::GetShell() const {
    IwFaceuse* pFaceuse = m_pEdgeuse ? m_pEdgeuse->GetFaceuse() : nullptr;
    return pFaceuse ? pFaceuse->GetShell() : nullptr;
}
