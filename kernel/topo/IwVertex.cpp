/*
 * Holds a vertex's point, tolerance and lists of edges and uses. Both ways of reading the uses
 * first walk the edges through MakeVertexuses; the IwVertexuse constructor enters each new use in
 * m_uses, so the list is complete only after that walk.
 */
#include "kernel/topo/IwVertex.h"

#include "kernel/topo/IwBrep.h"

IwVertex::IwVertex(IwBrep* pBrep, const IwPoint3d& sPoint, double dTol)
    : IwTopology(pBrep->GetContext(), pBrep), m_sPoint(sPoint), m_dTolerance(dTol) {
    // A solid's vertex mostly joins three edges, each with two uses leaving it.
    m_edges.reserve(4);
}

void IwVertex::MakeVertexuses() const {
    for (IwEdge* pEdge : m_edges)
        for (size_t i = 0; i < pEdge->GetEdgeuseCount(); ++i) {
            IwEdgeuse* pUse = pEdge->GetEdgeuse(i);
            // An edge-use running the other way starts at the edge's other vertex and is skipped.
            if (pUse->GetStartVertex() == this)
                pUse->GetVertexuse();
        }
}

IwVertexuse* IwVertex::GetPrimaryVertexuse() const {
    MakeVertexuses();
    return m_uses.empty() ? nullptr : m_uses.front();
}

void IwVertex::GetEdges(IwTArray<IwEdge*>& rEdges) const {
    rEdges.AddRoomFor(m_edges.size());
    for (IwEdge* pEdge : m_edges)
        rEdges.Add(pEdge);
}

void IwVertex::GetVertexuses(IwTArray<IwVertexuse*>& rUses) const {
    MakeVertexuses();
    for (IwVertexuse* pUse : m_uses)
        rUses.Add(pUse);
}
