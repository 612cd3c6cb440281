// A connected boundary of one region: the face-uses that face it.
#pragma once

#include "kernel/topo/IwOwningTopology.h"

// Declares a list of face-uses together with the region they bound. Inserting a face-use that
// another shell holds moves it here, and a face-use being destroyed takes itself off the list.
class IwFaceuse;
class IwRegion;

class IwShell : public IwOwningTopology {
public:
    explicit IwShell(IwBrep* pBrep);

    IwKind_Type GetType() const override { return IW_SHELL; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_SHELL || IwTopology::IsKindOf(eType);
    }

    IwRegion* GetRegion() const { return m_pRegion; }
    void GetFaceuses(IwTArray<IwFaceuse*>& rFaceuses) const;
    IwFaceuse* GetFirstFaceuse() const;
    size_t GetFaceuseCount() const { return m_faceuses.size(); }
    bool IsFaceuseShell() const { return !m_faceuses.empty(); }

protected:
    // The shell lists its face-uses; their faces own them.
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;
    bool Holds(const IwTopology* pChild, const IwTopoList&) const override;

private:
    friend class IwBrep;
    friend class IwRegion;
    // Set when a region adopts the shell, and null before that or after the region releases it.
    IwRegion* m_pRegion = nullptr;
    IwTopoList m_faceuses;
};
