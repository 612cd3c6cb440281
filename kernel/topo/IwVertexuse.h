// One use of a vertex: the start of an edge-use.
#pragma once

#include "kernel/topo/IwTopology.h"

class IwVertex;
class IwEdgeuse;
class IwShell;

class IwVertexuse : public IwTopology {
public:
    IwVertexuse(IwBrep* pBrep, IwVertex* pVertex, IwEdgeuse* pEdgeuse);
    ~IwVertexuse() override;

    IwKind_Type GetType() const override { return IW_VERTEXUSE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_VERTEXUSE || IwTopology::IsKindOf(eType);
    }

    IwVertex* GetVertex() const { return m_pVertex; }
    IwEdgeuse* GetEdgeuse() const { return m_pEdgeuse; }
    bool IsEdgeVertexuse() const { return m_pEdgeuse != nullptr; }
    // Vertices never stand alone in loops or shells here: every use starts an edge-use.
    bool IsLoopVertexuse() const { return false; }
    bool IsShellVertexuse() const { return false; }
    // The shell of the face-use whose loop holds the edge-use, or null.
    IwShell* GetShell() const;

private:
    IwVertex* m_pVertex;
    IwEdgeuse* m_pEdgeuse;
};
