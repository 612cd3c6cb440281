// A point where edges meet.
#pragma once

#include "kernel/geom/IwVector.h"
#include "kernel/topo/IwTopology.h"

class IwEdge;
class IwVertexuse;

class IwVertex : public IwTopology {
public:
    IwVertex(IwBrep* pBrep, const IwPoint3d& sPoint, double dTol);

    IwKind_Type GetType() const override { return IW_VERTEX; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_VERTEX || IwTopology::IsKindOf(eType);
    }

    const IwPoint3d& GetPoint() const { return m_sPoint; }
    void SetPoint(const IwPoint3d& sPoint) { m_sPoint = sPoint, Touch(); }
    double GetTolerance() const { return m_dTolerance; }
    void SetTolerance(double dTol, int = 0) { m_dTolerance = dTol, Touch(); }

    void GetEdges(IwTArray<IwEdge*>& rEdges) const;
    size_t GetEdgeCount() const { return m_edges.size(); }
    void GetVertexuses(IwTArray<IwVertexuse*>& rUses) const;
    // Uses are made when first asked for, in the order of the vertex's edges and their edge-uses.
    IwVertexuse* GetPrimaryVertexuse() const;
    // A vertex with no edges: standing alone in its shell.
    bool IsShellVertex() const { return m_edges.empty(); }

private:
    // Makes the uses of every edge-use that starts here.
    void MakeVertexuses() const;

    friend class IwEdge;
    friend class IwVertexuse;
    friend class IwBrep;
    IwPoint3d m_sPoint;
    double m_dTolerance;
    IwBlockVector<IwEdge*> m_edges;
    IwBlockVector<IwVertexuse*> m_uses;
};
