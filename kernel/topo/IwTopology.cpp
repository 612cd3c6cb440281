#include "kernel/topo/IwTopology.h"

#include <unordered_map>

#include "kernel/IwContext.h"
#include "kernel/topo/IwBrep.h"

namespace {
struct MarkCounters {
    unsigned long ulMark = 0;
    unsigned long ulMark2 = 0;
};
// Contexts are bound to their thread, so each thread keeps the counters of its own contexts.
MarkCounters& CountersOf(IwContext& crContext) {
    thread_local std::unordered_map<const IwContext*, MarkCounters> s_counters;
    return s_counters[&crContext];
}
} // namespace

IwTopology::IwTopology(IwContext& crContext, IwBrep* pBrep) : IwObject(crContext), m_pBrep(pBrep) {
    crContext.RegisterObject();
    // A B-rep's own count is not made yet while the B-rep itself is.
    if (pBrep && static_cast<const IwTopology*>(pBrep) != this)
        m_ulChangeStamp = pBrep->GetEditCount() + 1;
}

IwTopology::~IwTopology() {
    GetContext().UnregisterObject();
}

void IwTopology::operator delete(IwTopology* p, std::destroying_delete_t, size_t nBytes) {
    // A B-rep is never in its own pool.
    const IwBrep* pBrep = p->m_pBrep;
    const bool bPooled = pBrep && static_cast<const IwTopology*>(pBrep) != p && pBrep->PoolHolds(p);
    p->~IwTopology();
    if (!bPooled)
        IwObject::operator delete(p, nBytes);
}

unsigned long IwTopology::NewMark(IwContext& crContext) {
    return ++CountersOf(crContext).ulMark;
}

unsigned long IwTopology::NewMark2(IwContext& crContext) {
    return ++CountersOf(crContext).ulMark2;
}

unsigned long IwTopology::GetCurrentMark(IwContext& crContext) {
    return CountersOf(crContext).ulMark;
}

unsigned long IwTopology::GetCurrentMark2(IwContext& crContext) {
    return CountersOf(crContext).ulMark2;
}

void IwTopology::Touch() const {
    if (m_pBrep)
        m_ulChangeStamp = m_pBrep->NoteEntityEdit();
}

void IwTopology::SetBrep(IwBrep* pBrep) {
    m_pBrep = pBrep;
    m_ulChangeStamp = pBrep ? pBrep->GetEditCount() + 1 : 0;
}

void IwTopology::Notify(IwNotification_Type eNotification, void* pData) {
    if (eNotification == IW_NOTIFY_AFTER_CHANGE)
        Touch();
    IwObject::Notify(eNotification, pData);
}
