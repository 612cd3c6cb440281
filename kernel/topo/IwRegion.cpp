/*
 * Owns the shells that bound one region and deletes them with it. NewShell makes a shell through
 * the B-rep and inserts it, and the overrides keep each shell's region pointer matched to the
 * list.
 */
#include "kernel/topo/IwRegion.h"

#include "kernel/topo/IwBrep.h"

IwRegion::IwRegion(IwBrep* pBrep, bool bInfinite, bool bVoid)
    : IwOwningTopology(pBrep->GetContext(), pBrep), m_bInfinite(bInfinite), m_bVoid(bVoid) {}

IwRegion::~IwRegion() {
    for (IwTopology* pShell : m_shells)
        delete pShell;
}

void IwRegion::GetShells(IwTArray<IwShell*>& rShells) const {
    rShells.AddRoomFor(m_shells.size());
    for (IwTopology* pShell : m_shells)
        rShells.Add(static_cast<IwShell*>(pShell));
}

IwShell* IwRegion::NewShell() {
    IwShell* pShell = GetBrep()->MakeTopology<IwShell>(GetBrep());
    // The status can be ignored: a fresh shell has the right kind and no region yet, so neither
    // ground for refusal applies.
    PostInsert(pShell);
    return pShell;
}

IwTopoList* IwRegion::ListFor(const IwTopology* pChild) {
    return pChild->IsKindOf(IW_SHELL) ? &m_shells : nullptr;
}

void IwRegion::Adopt(IwTopology* pChild) {
    static_cast<IwShell*>(pChild)->m_pRegion = this;
}

void IwRegion::Release(IwTopology* pChild) {
    static_cast<IwShell*>(pChild)->m_pRegion = nullptr;
}

bool IwRegion::Holds(const IwTopology* pChild, const IwTopoList&) const {
    return static_cast<const IwShell*>(pChild)->m_pRegion == this;
}
