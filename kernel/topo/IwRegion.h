// A region of space bounded by shells; every B-rep has one infinite region, which is void.
#pragma once

#include "kernel/topo/IwOwningTopology.h"

// Declares an owner of shells with two flags, infinite and void, given at construction. Shells
// arrive through NewShell or the inherited inserts, and the protected overrides record this region
// in each of them.
class IwShell;

class IwRegion : public IwOwningTopology {
public:
    IwRegion(IwBrep* pBrep, bool bInfinite, bool bVoid);
    ~IwRegion() override;

    IwKind_Type GetType() const override { return IW_REGION; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_REGION || IwTopology::IsKindOf(eType);
    }

    bool IsInfiniteRegion() const { return m_bInfinite; }
    bool IsVoid() const { return m_bVoid; }
    void SetVoid(bool bVoid) { m_bVoid = bVoid; }

    void GetShells(IwTArray<IwShell*>& rShells) const;
    IwShell* NewShell();

protected:
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;
    bool Holds(const IwTopology* pChild, const IwTopoList&) const override;

private:
    friend class IwBrep;
    IwTopoList m_shells;
    // The class offers no setter for this one, while m_bVoid can be changed through SetVoid.
    bool m_bInfinite;
    bool m_bVoid;
};
