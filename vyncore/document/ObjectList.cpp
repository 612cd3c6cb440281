#include "document/ObjectList.h"

#include <algorithm>

#include "geometry/ObjectKinds.h"

HRESULT ObjectList::get_length(std::int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<std::int32_t>(m_items.size());
    return S_OK;
}

HRESULT ObjectList::item(std::int32_t index, IVynGeomObject** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    return m_items[index].CopyTo(object);
}

HRESULT ObjectList::addObject(IVynGeomObject* object) {
    if (!object)
        return E_INVALIDARG;
    m_items.emplace_back(object);
    return S_OK;
}

HRESULT ObjectList::removeObject(IVynGeomObject* object) {
    std::erase_if(m_items, [&](const ComPtr<IVynGeomObject>& item) { return item.Get() == object; });
    return S_OK;
}

HRESULT ObjectList::removeObjectAt(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    m_items.erase(m_items.begin() + index);
    return S_OK;
}

ComPtr<ObjectList> CreateObjectList() {
    return MakeCom<ObjectList>();
}

ComPtr<ObjectList> CreateObjectListFromVector(const std::vector<GeomObjectBase*>& objects) {
    ComPtr<ObjectList> list = CreateObjectList();
    if (!list)
        return list;
    for (GeomObjectBase* object : objects)
        if (IVynGeomObject* iface = ToIVynGeomObject(object))
            list->Add(iface);
    return list;
}
