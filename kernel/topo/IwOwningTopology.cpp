/*
 * Runs the insert, remove and reorder steps for owners of child lists, with the derived class
 * supplying the list and back link through its overrides. Each step checks first and changes
 * nothing when it refuses, then edits the list and calls Touch so that the B-rep counts an edit.
 */
#include "kernel/topo/IwOwningTopology.h"

#include <algorithm>

IwStatus IwOwningTopology::PreInsert(IwTopology* pChild) {
    IwTopoList* pList = pChild ? ListFor(pChild) : nullptr;
    // The kind test has to come first, because overrides of Holds cast the child unchecked.
    // Refusing a child already here keeps it from being listed twice.
    if (!pList || Holds(pChild, *pList))
        return IW_ERR_BAD_ARGUMENT;
    pList->insert(pList->begin(), pChild);
    Adopt(pChild);
    Touch();
    return IW_SUCCESS;
}

IwStatus IwOwningTopology::PostInsert(IwTopology* pChild) {
    IwTopoList* pList = pChild ? ListFor(pChild) : nullptr;
    if (!pList || Holds(pChild, *pList))
        return IW_ERR_BAD_ARGUMENT;
    pList->push_back(pChild);
    Adopt(pChild);
    Touch();
    return IW_SUCCESS;
}

IwStatus IwOwningTopology::Remove(IwTopology* pChild) {
    IwTopoList* pList = pChild ? ListFor(pChild) : nullptr;
    if (!pList)
        return IW_ERR_BAD_ARGUMENT;
    auto it = std::find(pList->begin(), pList->end(), pChild);
    if (it == pList->end())
        return IW_ERR_BAD_ARGUMENT;
    pList->erase(it);
    Release(pChild);
    Touch();
    return IW_SUCCESS;
}

IwStatus IwOwningTopology::UpdateList(IwTopology* pFirst) {
    IwTopoList* pList = pFirst ? ListFor(pFirst) : nullptr;
    if (!pList)
        return IW_ERR_BAD_ARGUMENT;
    auto it = std::find(pList->begin(), pList->end(), pFirst);
    if (it == pList->end())
        return IW_ERR_BAD_ARGUMENT;
    // From A, B, C, D with pFirst = C this gives C, D, A, B; no back link changes.
    std::rotate(pList->begin(), it, pList->end());
    Touch();
    return IW_SUCCESS;
}

bool IwOwningTopology::Holds(const IwTopology* pChild, const IwTopoList& crList) const {
    return std::find(crList.begin(), crList.end(), pChild) != crList.end();
}
