// One use of a loop by a face-use: its cycle of edge-uses.
#pragma once

#include "kernel/topo/IwOwningTopology.h"

class IwLoop;
class IwFaceuse;
class IwEdgeuse;
class IwExtent2d;

class IwLoopuse : public IwOwningTopology {
public:
    IwLoopuse(IwBrep* pBrep, IwLoop* pLoop);
    ~IwLoopuse() override;

    IwKind_Type GetType() const override { return IW_LOOPUSE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_LOOPUSE || IwTopology::IsKindOf(eType);
    }

    IwLoop* GetLoop() const { return m_pLoop; }
    IwFaceuse* GetFaceuse() const { return m_pFaceuse; }
    IwLoopuse* GetOtherLoopuse() const;
    void GetEdgeuses(IwTArray<IwEdgeuse*>& rEdgeuses) const;
    size_t GetEdgeuseCount() const { return m_edgeuses.size(); }
    IwEdgeuse* GetEdgeuse(size_t i) const;
    // The next / previous edge-use along this loop-use, cyclically.
    IwEdgeuse* GetNextEdgeuse(const IwEdgeuse* pUse) const;
    IwEdgeuse* GetPreviousEdgeuse(const IwEdgeuse* pUse) const;
    // Box of the UV trim curves; fails when an edge-use has none.
    IwStatus CalculateUVBoundingBox(IwExtent2d& rBox) const;

protected:
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;
    bool Holds(const IwTopology* pChild, const IwTopoList&) const override;

private:
    friend class IwBrep;
    friend class IwLoop;
    friend class IwFace;
    friend class IwFaceuse;
    IwLoop* m_pLoop;
    IwFaceuse* m_pFaceuse = nullptr;
    IwTopoList m_edgeuses;
};
