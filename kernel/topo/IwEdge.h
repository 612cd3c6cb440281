// A curve segment between two vertices, shared by the faces around it.
#pragma once

#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwVector.h"
#include "kernel/topo/IwTopology.h"

class IwCurve;
class IwBSplineCurve;
class IwSurface;
class IwFace;
class IwEdgeuse;
class IwVertex;

class IwEdge : public IwTopology {
public:
    IwEdge(IwBrep* pBrep, IwCurve* pCurve, const IwExtent1d& sInterval, IwVertex* pStart, IwVertex* pEnd,
           double dTol);
    ~IwEdge() override;

    IwKind_Type GetType() const override { return IW_EDGE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_EDGE || IwTopology::IsKindOf(eType);
    }

    // The edge owns its curve; a degenerate edge (a pole of a surface) has none.
    IwCurve* GetCurve() const { return m_pCurve; }
    // Takes ownership of pCurve; the old curve is returned to the caller.
    IwCurve* SetCurve(IwCurve* pCurve);
    const IwExtent1d& GetInterval() const { return m_sInterval; }
    void SetInterval(const IwExtent1d& sInterval) { m_sInterval = sInterval, Touch(); }
    double GetTolerance() const { return m_dTolerance; }
    void SetTolerance(double dTol, int = 0) { m_dTolerance = dTol, Touch(); }

    IwVertex* GetStartVertex() const { return m_pStart; }
    IwVertex* GetEndVertex() const { return m_pEnd; }
    IwVertex* GetOtherVertex(const IwVertex* pVertex) const {
        return pVertex == m_pStart ? m_pEnd : m_pStart;
    }

    // All uses, primary first; radial links order them around the edge.
    void GetEdgeuses(IwTArray<IwEdgeuse*>& rUses) const;
    IwEdgeuse* GetPrimaryEdgeuse() const { return m_uses.empty() ? nullptr : m_uses.front(); }
    size_t GetEdgeuseCount() const { return m_uses.size(); }
    IwEdgeuse* GetEdgeuse(size_t i) const { return m_uses[i]; }
    void GetFaces(IwTArray<IwFace*>& rFaces) const;
    // The use of this edge in the upward face-use of pFace (the first one for a seam).
    IwEdgeuse* GetEdgeuseOfFace(const IwFace* pFace) const;

    bool IsWire() const { return m_uses.empty(); }
    bool IsLamina() const { return m_uses.size() == 2; }
    bool IsManifold() const { return m_uses.size() == 4; }
    bool IsDegenerate() const { return m_pCurve == nullptr; }
    // Both ends on one vertex.
    bool IsClosed() const { return m_pStart == m_pEnd; }
    // Used twice by the upward face-use of one face whose surface is pSurface (any surface when null).
    bool IsSeam(const IwSurface* pSurface = nullptr, int = 0) const;

    // Point and unit tangent at the start or end of the interval.
    IwStatus GetEndPoint(bool bAtStart, IwPoint3d& rPoint) const;
    IwStatus GetEndTangent(bool bAtStart, IwVector3d& rTangent) const;
    // The edge's curve cut to the edge's interval as a new B-spline in crContext (the caller owns it).
    IwStatus CreateTrimmedNURBSCurve(IwContext& crContext, IwBSplineCurve*& rpCurve) const;

    // Rebuild the mate and radial links of all uses from the geometry around the edge.
    void UpdateRadials();

private:
    friend class IwEdgeuse;
    friend class IwLoop;
    friend class IwBrep;
    IwCurve* m_pCurve;
    IwExtent1d m_sInterval;
    IwVertex* m_pStart;
    IwVertex* m_pEnd;
    double m_dTolerance;
    IwBlockVector<IwEdgeuse*> m_uses;
};
