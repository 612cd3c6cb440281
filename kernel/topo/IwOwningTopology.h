// A topology object that owns ordered lists of other topology objects.
// Insert and Remove move children between owners; a removed child belongs to the caller.
#pragma once

#include <vector>

#include "kernel/topo/IwTopology.h"

class IwOwningTopology : public IwTopology {
public:
    using IwTopology::IwTopology;

    // Put pChild first / last in the list that holds its kind.
    IwStatus PreInsert(IwTopology* pChild);
    IwStatus PostInsert(IwTopology* pChild);
    // Take pChild out of its list without deleting it.
    IwStatus Remove(IwTopology* pChild);
    // Restart the list that holds pFirst's kind at pFirst, keeping the cyclic order.
    IwStatus UpdateList(IwTopology* pFirst);

protected:
    // The list holding children of this kind, or null when this owner holds none of them.
    virtual IwTopoList* ListFor(const IwTopology* pChild) = 0;
    // Whether pChild is in its list here; owners whose children link back answer without a search.
    virtual bool Holds(const IwTopology* pChild, const IwTopoList& crList) const;
    // Set or clear the child's back link to this owner.
    virtual void Adopt(IwTopology* pChild) = 0;
    virtual void Release(IwTopology* pChild) = 0;
};
