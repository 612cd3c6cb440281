// A closed boundary of a face; used once by each face-use.
#pragma once

#include "kernel/topo/IwTopology.h"

class IwFace;
class IwLoopuse;
class IwEdge;
class IwEdgeuse;
class IwCurve;

class IwLoop : public IwTopology {
public:
    IwLoop(IwBrep* pBrep, IwFace* pFace);

    IwKind_Type GetType() const override { return IW_LOOP; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_LOOP || IwTopology::IsKindOf(eType);
    }

    IwFace* GetFace() const { return m_pFace; }
    // Loop-use in the upward face-use (0) and in its mate (1).
    IwLoopuse* GetLoopuse(int i) const { return m_apLoopuses[i]; }
    IwLoopuse* GetUpwardLoopuse() const { return m_apLoopuses[0]; }

    // Appends one use of pEdge to the upward loop-use (orientation relative to the edge curve) with its
    // UV trim curve, and the mate use, reversed, at the front of the other loop-use. Takes pUVCurve.
    IwEdgeuse* AppendEdgeuse(IwEdge* pEdge, IwOrientationType eOrient, IwCurve* pUVCurve);
    // Room in both loop-uses for this many more uses, before appending them one by one.
    void ReserveEdgeuses(size_t nMore);

private:
    friend class IwBrep;
    friend class IwFace;
    friend class IwLoopuse;
    IwFace* m_pFace;
    IwLoopuse* m_apLoopuses[2] = {nullptr, nullptr};
};
