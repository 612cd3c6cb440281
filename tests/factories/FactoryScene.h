// Factories made ready for a test, and objects added to the document with the list that feeds a
// factory's "Objects".
#pragma once

#include <vector>

#include "FactoryTestSupport.h"

template <class T> ComPtr<T> MakeFactory() {
    ComPtr<T> factory = MakeCom<T>();
    factory->Initialize(nullptr);
    return factory;
}

struct Scene {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    ComPtr<ObjectList> list = CreateObjectList();

    GeomObjectBase* Add(GeomObjectBase* object) {
        objects.emplace_back(object);
        GetGeometryDatabase()->AddObject(object);
        list->Add(ToIVynGeomObject(object));
        return object;
    }
};

// Calls a method or reads a property of the factory class's own script members by name.
inline HRESULT CallFactoryMember(GeometryFactoryBase* factory, std::u16string_view name, Variant* result,
                                 Variant* args = nullptr, std::uint32_t count = 0) {
    const FactoryPropertyTable* table = factory->GetPropertyTable();
    for (std::uint32_t i = 0; table && i < table->count; ++i)
        if (std::u16string_view(table->entries[i].name) == name)
            return table->entries[i].method ? table->entries[i].method(factory, args, count, result)
                                            : table->entries[i].getter(factory, result);
    return DISP_E_UNKNOWNNAME;
}
