#include "kernel/topo/IwVertex.h"

#include "kernel/topo/IwBrep.h"

IwVertex::IwVertex(IwBrep* pBrep, const IwPoint3d& sPoint, double dTol)
    : IwTopology(pBrep->GetContext(), pBrep), m_sPoint(sPoint), m_dTolerance(dTol) {
    // A solid's vertex mostly joins three edges, each with two uses leaving it.
    m_edges.reserve(4);
    m_uses.reserve(8);
}

void IwVertex::GetEdges(IwTArray<IwEdge*>& rEdges) const {
    for (IwEdge* pEdge : m_edges)
        rEdges.Add(pEdge);
}

void IwVertex::GetVertexuses(IwTArray<IwVertexuse*>& rUses) const {
    for (IwVertexuse* pUse : m_uses)
        rUses.Add(pUse);
}
