/*
 * Lists the face-uses of one boundary without owning them, so nothing is deleted here.
 */
#include "kernel/topo/IwShell.h"

#include "kernel/topo/IwBrep.h"

IwShell::IwShell(IwBrep* pBrep) : IwOwningTopology(pBrep->GetContext(), pBrep) {}

void IwShell::GetFaceuses(IwTArray<IwFaceuse*>& rFaceuses) const {
    rFaceuses.AddRoomFor(m_faceuses.size());
    for (IwTopology* pUse : m_faceuses)
        rFaceuses.Add(static_cast<IwFaceuse*>(pUse));
}

IwFaceuse* IwShell::GetFirstFaceuse() const {
    return m_faceuses.empty() ? nullptr : static_cast<IwFaceuse*>(m_faceuses.front());
}

IwTopoList* IwShell::ListFor(const IwTopology* pChild) {
    return pChild->IsKindOf(IW_FACEUSE) ? &m_faceuses : nullptr;
}

void IwShell::Adopt(IwTopology* pChild) {
    IwFaceuse* pUse = static_cast<IwFaceuse*>(pChild);
    // A face-use sits in one shell at a time, so the old shell drops it now that it is in this
    // list. That Remove clears m_pShell through Release, which is why the new link is set
    // afterwards.
    if (pUse->m_pShell && pUse->m_pShell != this)
        pUse->m_pShell->Remove(pUse);
    pUse->m_pShell = this;
}

void IwShell::Release(IwTopology* pChild) {
    static_cast<IwFaceuse*>(pChild)->m_pShell = nullptr;
}

bool IwShell::Holds(const IwTopology* pChild, const IwTopoList&) const {
    return static_cast<const IwFaceuse*>(pChild)->m_pShell == this;
}
