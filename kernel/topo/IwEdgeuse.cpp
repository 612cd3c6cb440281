/*
 * Ties one traversal of an edge to the loop, face and mate around it. A new use enters its edge's
 * list at once, but its loop-use, mate and radial start null, so the face and loop lookups give
 * null until it is linked. Mates share one UV curve, and setting or destroying a use moves
 * ownership so that just one of them deletes it. Start, end and normalised parameters follow the
 * use's own direction.
 */
#include "kernel/topo/IwEdgeuse.h"

#include <Geom2d_Curve.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwGeometryOwner.h"

IwEdgeuse::IwEdgeuse(IwBrep* pBrep, IwEdge* pEdge, IwOrientationType eOrient)
    : IwTopology(pBrep->GetContext(), pBrep), m_pEdge(pEdge), m_eOrient(eOrient) {
    // The vertex-use waits until asked for: most uses (all those a conversion makes) are never asked.
    pEdge->m_uses.push_back(this);
    // The edge's image holds a UV curve for each face using it.
    pEdge->Touch();
}

IwEdgeuse::~IwEdgeuse() {
    if (m_pEdge && !(GetBrep() && GetBrep()->IsDismantling())) {
        std::erase(m_pEdge->m_uses, this);
        m_pEdge->Touch();
    }
    if (m_pMate && m_pMate->m_pMate == this) {
        // The mate's destructor looks through its own m_pMate, so clearing that here keeps it from
        // reading this use once freed.
        m_pMate->m_pMate = nullptr;
        if (m_bOwnsUVCurve && m_pMate->m_pUVCurve == m_pUVCurve) {
            // The mate lives on with the shared curve.
            m_pMate->m_bOwnsUVCurve = true;
            m_bOwnsUVCurve = false;
        }
    }
    delete m_pVertexuse;
    if (m_bOwnsUVCurve)
        IwDeleteCurve(m_pUVCurve);
}

IwVertexuse* IwEdgeuse::GetVertexuse() const {
    // A const call may allocate here, through the mutable member. Without a B-rep or a start
    // vertex nothing is stored, so a later call tries again.
    if (!m_pVertexuse && GetBrep())
        if (IwVertex* pStart = GetStartVertex())
            m_pVertexuse = new IwVertexuse(GetBrep(), pStart, const_cast<IwEdgeuse*>(this));
    return m_pVertexuse;
}

IwFaceuse* IwEdgeuse::GetFaceuse() const {
    return m_pLoopuse ? m_pLoopuse->GetFaceuse() : nullptr;
}

IwFace* IwEdgeuse::GetFace() const {
    return m_pLoopuse && m_pLoopuse->GetLoop() ? m_pLoopuse->GetLoop()->GetFace() : nullptr;
}

IwVertex* IwEdgeuse::GetStartVertex() const {
    return m_eOrient == IW_OT_OPPOSITE ? m_pEdge->GetEndVertex() : m_pEdge->GetStartVertex();
}

IwVertex* IwEdgeuse::GetEndVertex() const {
    return m_eOrient == IW_OT_OPPOSITE ? m_pEdge->GetStartVertex() : m_pEdge->GetEndVertex();
}

IwEdgeuse* IwEdgeuse::GetNextInLoop() const {
    return m_pLoopuse ? m_pLoopuse->GetNextEdgeuse(this) : nullptr;
}

IwEdgeuse* IwEdgeuse::GetPreviousInLoop() const {
    return m_pLoopuse ? m_pLoopuse->GetPreviousEdgeuse(this) : nullptr;
}

IwCurve* IwEdgeuse::GetUVTrimCurve() const {
    return m_pUVCurve;
}

void IwEdgeuse::SetUVTrimCurve(IwCurve* pCurve) {
    // When this use owns no curve and has a mate, the mate becomes or stays the owner. Setting the
    // current curve again must not delete it, hence the pointer test below.
    IwEdgeuse* pOwner = m_bOwnsUVCurve || !m_pMate ? this : m_pMate;
    if (pOwner->m_bOwnsUVCurve && pOwner->m_pUVCurve != pCurve)
        IwDeleteCurve(pOwner->m_pUVCurve);
    pOwner->m_pUVCurve = pCurve;
    pOwner->m_bOwnsUVCurve = true;
    IwLinkGeometryOwner(pCurve, m_pEdge);
    m_pEdge->Touch();
    if (IwEdgeuse* pOther = pOwner == this ? m_pMate : this) {
        pOther->m_pUVCurve = pCurve;
        pOther->m_bOwnsUVCurve = false;
    }
    Touch();
}

bool IwEdgeuse::IsStrut() const {
    // UpdateRadials leaves the radial equal to the mate when the edge has no second face side to
    // pair with, so there is nothing to compare.
    if (!m_pRadial || m_pRadial == m_pMate || m_pRadial->GetFaceuse() != GetFaceuse())
        return false;
    Handle(Geom2d_Curve) hA = IwOcctCurve2d(m_pUVCurve), hB = IwOcctCurve2d(m_pRadial->m_pUVCurve);
    if (hA.IsNull() || hB.IsNull())
        return false;
    // A seam has two UV curves a period apart; a strut has one curve used from both sides.
    double dTol = std::max(m_pEdge->GetTolerance(), 1e-9);
    for (double s : {0.25, 0.5, 0.75}) {
        double t = m_pEdge->GetInterval().Evaluate(s);
        if (hA->Value(t).Distance(hB->Value(t)) > dTol)
            return false;
    }
    return true;
}

IwStatus IwEdgeuse::NormalizedEvaluate(double t, int, IwPoint2d& rUV) const {
    Handle(Geom2d_Curve) hCurve = IwOcctCurve2d(m_pUVCurve);
    if (hCurve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    const IwExtent1d& sIvl = m_pEdge->GetInterval();
    // The UV curve takes the edge's parameter, so a reversed use mirrors t: 0.2 along the use is
    // 0.8 along the edge.
    rUV = IwPoint2d::From(hCurve->Value(sIvl.Evaluate(m_eOrient == IW_OT_OPPOSITE ? 1.0 - t : t)));
    return IW_SUCCESS;
}
