/*
 * Holds one cycle of edge-uses, which it owns and deletes, and answers neighbour and UV box
 * queries over it. The list is stored flat but read as closed, so the lookups wrap at its ends.
 * Children come and go through IwOwningTopology, which calls the overrides below;
 * IwLoop::AppendEdgeuse writes the list and back links directly and has to keep the two matched
 * itself.
 */
#include "kernel/topo/IwLoopuse.h"

#include <algorithm>

#include <Geom2d_Curve.hxx>

#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

IwLoopuse::IwLoopuse(IwBrep* pBrep, IwLoop* pLoop)
    : IwOwningTopology(pBrep->GetContext(), pBrep), m_pLoop(pLoop) {}

IwLoopuse::~IwLoopuse() {
    for (IwTopology* pUse : m_edgeuses)
        delete pUse;
}

IwLoopuse* IwLoopuse::GetOtherLoopuse() const {
    if (!m_pLoop)
        return nullptr;
    return m_pLoop->GetLoopuse(0) == this ? m_pLoop->GetLoopuse(1) : m_pLoop->GetLoopuse(0);
}

void IwLoopuse::GetEdgeuses(IwTArray<IwEdgeuse*>& rEdgeuses) const {
    rEdgeuses.AddRoomFor(m_edgeuses.size());
    for (IwTopology* pUse : m_edgeuses)
        rEdgeuses.Add(static_cast<IwEdgeuse*>(pUse));
}

IwEdgeuse* IwLoopuse::GetEdgeuse(size_t i) const {
    return i < m_edgeuses.size() ? static_cast<IwEdgeuse*>(m_edgeuses[i]) : nullptr;
}

// Searches the list, so the cost grows with its length, and gives null for a use that is not in
// it. In a list A, B, C the use after C is A, and a lone use follows itself.
IwEdgeuse* IwLoopuse::GetNextEdgeuse(const IwEdgeuse* pUse) const {
    auto it = std::find(m_edgeuses.begin(), m_edgeuses.end(), pUse);
    if (it == m_edgeuses.end())
        return nullptr;
    ++it;
    return static_cast<IwEdgeuse*>(it == m_edgeuses.end() ? m_edgeuses.front() : *it);
}

IwEdgeuse* IwLoopuse::GetPreviousEdgeuse(const IwEdgeuse* pUse) const {
    auto it = std::find(m_edgeuses.begin(), m_edgeuses.end(), pUse);
    if (it == m_edgeuses.end())
        return nullptr;
    return static_cast<IwEdgeuse*>(it == m_edgeuses.begin() ? m_edgeuses.back() : *(it - 1));
}

IwStatus IwLoopuse::CalculateUVBoundingBox(IwExtent2d& rBox) const {
    IwExtent2d sBox;
    for (IwTopology* pTopo : m_edgeuses) {
        const IwEdgeuse* pUse = static_cast<const IwEdgeuse*>(pTopo);
        Handle(Geom2d_Curve) hCurve = IwOcctCurve2d(pUse->GetUVTrimCurve());
        if (hCurve.IsNull())
            return IW_ERR_EMPTY_OBJECT;
        // The trim curve is read over the edge's own interval, so the two must share one
        // parameter.
        const IwExtent1d& sIvl = pUse->GetEdge()->GetInterval();
        // Seventeen samples per use, both ends included; i = 4 asks for the point at fraction
        // 0.25. The box spans these points.
        for (int i = 0; i <= 16; ++i) {
            gp_Pnt2d p = hCurve->Value(sIvl.Evaluate(i / 16.0));
            sBox.Union(IwPoint2d(p.X(), p.Y()));
        }
    }
    if (sBox.IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    // Written on success alone, so a failed call leaves the caller's box as it was.
    rBox = sBox;
    return IW_SUCCESS;
}

IwTopoList* IwLoopuse::ListFor(const IwTopology* pChild) {
    return pChild->IsKindOf(IW_EDGEUSE) ? &m_edgeuses : nullptr;
}

void IwLoopuse::Adopt(IwTopology* pChild) {
    static_cast<IwEdgeuse*>(pChild)->m_pLoopuse = this;
}

void IwLoopuse::Release(IwTopology* pChild) {
    static_cast<IwEdgeuse*>(pChild)->m_pLoopuse = nullptr;
}

bool IwLoopuse::Holds(const IwTopology* pChild, const IwTopoList&) const {
    // The back link stands in for a search, which works as long as each insertion and removal
    // updates both.
    return static_cast<const IwEdgeuse*>(pChild)->m_pLoopuse == this;
}
