// The script-visible ordered list of geometry objects: counted references in insertion order, duplicates
// and objects outside the document allowed.
#pragma once

#include <vector>

#include "com/Unknown.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/GeomObjectInterfaces.h"

class GeomObjectBase;

class ObjectList final : public MarshalMonitor<VynIDispatchImpl<IVynObjectList, IExternalConnection>> {
public:
    HRESULT get_length(std::int32_t* count) override;
    HRESULT item(std::int32_t index, IVynGeomObject** object) override;
    HRESULT addObject(IVynGeomObject* object) override;
    HRESULT removeObject(IVynGeomObject* object) override;
    HRESULT removeObjectAt(std::int32_t index) override;

    void Add(IVynGeomObject* object) { m_items.emplace_back(object); }
    const std::vector<ComPtr<IVynGeomObject>>& Items() const { return m_items; }

private:
    std::vector<ComPtr<IVynGeomObject>> m_items;
};

// A new empty list (null when memory runs out).
ComPtr<ObjectList> CreateObjectList();
// A new list of the objects' scripting interfaces, in order; null items are skipped.
ComPtr<ObjectList> CreateObjectListFromVector(const std::vector<GeomObjectBase*>& objects);
