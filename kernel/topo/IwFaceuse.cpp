/*
 * Keeps the ordered loop-uses of one side of a face, which it owns and deletes, and plugs that
 * list into the insert and remove steps of IwOwningTopology. The shell merely lists this object,
 * so destruction has to take it off that list.
 */
#include "kernel/topo/IwFaceuse.h"

#include "kernel/topo/IwBrep.h"

IwFaceuse::IwFaceuse(IwBrep* pBrep, IwFace* pFace, IwOrientationType eOrient)
    : IwOwningTopology(pBrep->GetContext(), pBrep), m_pFace(pFace), m_eOrient(eOrient) {}

IwFaceuse::~IwFaceuse() {
    // Done here, while the object still answers as IW_FACEUSE: the shell's ListFor asks for the
    // kind and would refuse it from a base destructor.
    if (m_pShell)
        m_pShell->Remove(this);
    for (IwTopology* pUse : m_loopuses)
        delete pUse;
}

void IwFaceuse::GetLoopuses(IwTArray<IwLoopuse*>& rLoopuses) const {
    rLoopuses.AddRoomFor(m_loopuses.size());
    for (IwTopology* pUse : m_loopuses)
        rLoopuses.Add(static_cast<IwLoopuse*>(pUse));
}

IwLoopuse* IwFaceuse::GetLoopuse(size_t i) const {
    return static_cast<IwLoopuse*>(m_loopuses[i]);
}

IwTopoList* IwFaceuse::ListFor(const IwTopology* pChild) {
    return pChild->IsKindOf(IW_LOOPUSE) ? &m_loopuses : nullptr;
}

void IwFaceuse::Adopt(IwTopology* pChild) {
    static_cast<IwLoopuse*>(pChild)->m_pFaceuse = this;
}

void IwFaceuse::Release(IwTopology* pChild) {
    static_cast<IwLoopuse*>(pChild)->m_pFaceuse = nullptr;
}

bool IwFaceuse::Holds(const IwTopology* pChild, const IwTopoList&) const {
    return static_cast<const IwLoopuse*>(pChild)->m_pFaceuse == this;
}
