#include "kernel/topo/IwEdge.h"

#include <algorithm>
#include <cmath>

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwGeometryOwner.h"

IwEdge::IwEdge(IwBrep* pBrep, IwCurve* pCurve, const IwExtent1d& sInterval, IwVertex* pStart, IwVertex* pEnd,
               double dTol)
    : IwTopology(pBrep->GetContext(), pBrep), m_pCurve(pCurve), m_sInterval(sInterval), m_pStart(pStart),
      m_pEnd(pEnd), m_dTolerance(dTol) {
    m_uses.reserve(4); // the two pairs of a manifold edge
    IwLinkGeometryOwner(pCurve, this);
    for (IwVertex* pVertex : {pStart, pEnd})
        if (pVertex &&
            std::find(pVertex->m_edges.begin(), pVertex->m_edges.end(), this) == pVertex->m_edges.end())
            pVertex->m_edges.push_back(this);
}

IwEdge::~IwEdge() {
    if (!(GetBrep() && GetBrep()->IsDismantling()))
        for (IwVertex* pVertex : {m_pStart, m_pEnd})
            if (pVertex)
                std::erase(pVertex->m_edges, this);
    IwDeleteCurve(m_pCurve);
}

IwCurve* IwEdge::SetCurve(IwCurve* pCurve) {
    IwCurve* pOld = m_pCurve;
    IwUnlinkGeometryOwner(pOld, this);
    m_pCurve = pCurve;
    IwLinkGeometryOwner(pCurve, this);
    Touch();
    return pOld;
}

void IwEdge::GetEdgeuses(IwTArray<IwEdgeuse*>& rUses) const {
    rUses.AddRoomFor(m_uses.size());
    for (IwEdgeuse* pUse : m_uses)
        rUses.Add(pUse);
}

void IwEdge::GetFaces(IwTArray<IwFace*>& rFaces) const {
    size_t nFirst = rFaces.GetSize();
    for (IwEdgeuse* pUse : m_uses)
        if (IwFace* pFace = pUse->GetFace())
            if (std::find(rFaces.begin() + nFirst, rFaces.end(), pFace) == rFaces.end())
                rFaces.Add(pFace);
}

IwEdgeuse* IwEdge::GetEdgeuseOfFace(const IwFace* pFace) const {
    for (IwEdgeuse* pUse : m_uses)
        if (pUse->GetFace() == pFace && pUse->GetFaceuse() && pUse->GetFaceuse()->IsUpward())
            return pUse;
    return nullptr;
}

bool IwEdge::IsSeam(const IwSurface* pSurface, int) const {
    for (size_t i = 0; i < m_uses.size(); ++i) {
        const IwEdgeuse* pA = m_uses[i];
        if (!pA->GetFaceuse() || !pA->GetFaceuse()->IsUpward())
            continue;
        for (size_t j = i + 1; j < m_uses.size(); ++j) {
            const IwEdgeuse* pB = m_uses[j];
            if (pB->GetFaceuse() == pA->GetFaceuse() && pB->GetOrientation() != pA->GetOrientation() &&
                (!pSurface || pA->GetFace()->GetSurface() == pSurface))
                return true;
        }
    }
    return false;
}

IwStatus IwEdge::GetEndPoint(bool bAtStart, IwPoint3d& rPoint) const {
    Handle(Geom_Curve) hCurve = IwOcctCurve3d(m_pCurve);
    if (hCurve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    rPoint = IwPoint3d::From(hCurve->Value(bAtStart ? m_sInterval.GetMin() : m_sInterval.GetMax()));
    return IW_SUCCESS;
}

IwStatus IwEdge::GetEndTangent(bool bAtStart, IwVector3d& rTangent) const {
    Handle(Geom_Curve) hCurve = IwOcctCurve3d(m_pCurve);
    if (hCurve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    gp_Pnt p;
    gp_Vec d;
    hCurve->D1(bAtStart ? m_sInterval.GetMin() : m_sInterval.GetMax(), p, d);
    IwVector3d t = IwVector3d::From(d);
    if (!t.Unitize())
        return IW_ERR_OPERATION_FAILED;
    rTangent = t;
    return IW_SUCCESS;
}

namespace {
// One face side around the edge: an upward use, its mate, and where the face leaves the edge.
struct Wing {
    IwEdgeuse* pUp;
    IwEdgeuse* pDown;
    double dAngle = 0;
    bool bNormalCcw = false; // the surface normal points to the counter-clockwise side of the wing
};

// Direction into the face from the edge, and the surface normal, at edge parameter t.
bool WingFrame(const IwEdgeuse* pUse, double t, const gp_Vec& T, gp_Vec& rInto, gp_Vec& rNormal) {
    Handle(Geom2d_Curve) hUV = IwOcctCurve2d(pUse->GetUVTrimCurve());
    IwFace* pFace = pUse->GetFace();
    Handle(Geom_Surface) hSurf = pFace ? IwOcctSurfaceOf(pFace->GetSurface()) : Handle(Geom_Surface)();
    if (hUV.IsNull() || hSurf.IsNull())
        return false;
    gp_Pnt2d uv = hUV->Value(t);
    gp_Pnt p;
    gp_Vec du, dv;
    hSurf->D1(uv.X(), uv.Y(), p, du, dv);
    gp_Vec n = du.Crossed(dv);
    if (n.Magnitude() < 1e-14)
        return false;
    n.Normalize();
    // Outer loops run counter-clockwise about the normal: the face lies to the left of the use.
    gp_Vec d = pUse->IsReversed() ? -T : T;
    rInto = n.Crossed(d);
    rNormal = n;
    return rInto.Magnitude() > 1e-14;
}

} // namespace

void IwEdge::UpdateRadials() {
    IwBlockVector<Wing> wings;
    wings.reserve(m_uses.size() / 2);
    for (IwEdgeuse* pUse : m_uses)
        if (pUse->GetFaceuse() && pUse->GetFaceuse()->IsUpward() && pUse->GetMate())
            wings.push_back({pUse, pUse->GetMate()});
    // Uses whose face-uses were not told apart yet pair with their mates.
    for (IwEdgeuse* pUse : m_uses)
        pUse->m_pRadial = pUse->m_pMate ? pUse->m_pMate : pUse;
    if (wings.size() < 2)
        return;
    if (wings.size() == 2) {
        // Two sides: the uses bounding one region run along the edge in opposite directions.
        Wing& a = wings[0];
        Wing& b = wings[1];
        IwEdgeuse* pPartnerOfUp = a.pUp->GetOrientation() != b.pUp->GetOrientation() ? b.pUp : b.pDown;
        IwEdgeuse* pPartnerOfDown = pPartnerOfUp == b.pUp ? b.pDown : b.pUp;
        a.pUp->m_pRadial = pPartnerOfUp, pPartnerOfUp->m_pRadial = a.pUp;
        a.pDown->m_pRadial = pPartnerOfDown, pPartnerOfDown->m_pRadial = a.pDown;
        return;
    }
    // More sides: sort the wings by angle about the edge tangent and pair the uses across each gap.
    Handle(Geom_Curve) hCurve = IwOcctCurve3d(m_pCurve);
    bool bGeometry = !hCurve.IsNull();
    double t = m_sInterval.GetMid();
    gp_Vec T, X, Y;
    if (bGeometry) {
        gp_Pnt p;
        hCurve->D1(t, p, T);
        bGeometry = T.Magnitude() > 1e-14;
    }
    if (bGeometry) {
        T.Normalize();
        X = std::abs(T.X()) < 0.9 ? gp_Vec(1, 0, 0).Crossed(T) : gp_Vec(0, 1, 0).Crossed(T);
        X.Normalize();
        Y = T.Crossed(X);
        for (Wing& w : wings) {
            gp_Vec into, n;
            if (!WingFrame(w.pUp, t, T, into, n)) {
                bGeometry = false;
                break;
            }
            w.dAngle = std::atan2(into.Dot(Y), into.Dot(X));
            w.bNormalCcw = n.Dot(T.Crossed(into)) > 0;
        }
    }
    if (bGeometry)
        std::stable_sort(wings.begin(), wings.end(),
                         [](const Wing& a, const Wing& b) { return a.dAngle < b.dAngle; });
    for (size_t i = 0; i < wings.size(); ++i) {
        Wing& a = wings[i];
        Wing& b = wings[(i + 1) % wings.size()];
        // The face-use whose region lies on a side has its outward side (its normal) pointing away from it.
        IwEdgeuse* pCcwOfA = a.bNormalCcw ? a.pDown : a.pUp;
        IwEdgeuse* pCwOfB = b.bNormalCcw ? b.pUp : b.pDown;
        pCcwOfA->m_pRadial = pCwOfB;
        pCwOfB->m_pRadial = pCcwOfA;
    }
}
