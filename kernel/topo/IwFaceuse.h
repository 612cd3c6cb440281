// One side of a face, bounding the region of its shell.
// Its outward side (away from that region) is the surface normal when the orientation is IW_OT_SAME.
#pragma once

#include "kernel/topo/IwOwningTopology.h"

// Ties one side of a face to its shell and its loop-uses. The face and orientation are given at
// construction, while the mate and shell start null and are left to the friend classes to fill in.
// Loop-uses go in and out through the inherited calls, which use the four overrides to pick the
// list and keep the back links in step.
class IwFace;
class IwShell;
class IwLoopuse;

class IwFaceuse : public IwOwningTopology {
public:
    IwFaceuse(IwBrep* pBrep, IwFace* pFace, IwOrientationType eOrient);
    ~IwFaceuse() override;

    IwKind_Type GetType() const override { return IW_FACEUSE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_FACEUSE || IwTopology::IsKindOf(eType);
    }

    IwFace* GetFace() const { return m_pFace; }
    IwFaceuse* GetOtherFaceuse() const { return m_pMate; }
    IwShell* GetShell() const { return m_pShell; }
    IwOrientationType GetOrientation() const { return m_eOrient; }
    bool IsUpward() const { return m_eOrient == IW_OT_SAME; }
    void GetLoopuses(IwTArray<IwLoopuse*>& rLoopuses) const;
    size_t GetLoopuseCount() const { return m_loopuses.size(); }
    IwLoopuse* GetLoopuse(size_t i) const;

protected:
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;
    bool Holds(const IwTopology* pChild, const IwTopoList&) const override;

private:
    friend class IwFace;
    friend class IwShell;
    friend class IwBrep;
    IwFace* m_pFace;
    IwFaceuse* m_pMate = nullptr;
    IwShell* m_pShell = nullptr;
    // Can change after construction: IwFace::SwapUV exchanges the two face-uses and rewrites this,
    // so slot 0 of the face stays the upward one.
    IwOrientationType m_eOrient;
    IwTopoList m_loopuses;
};
