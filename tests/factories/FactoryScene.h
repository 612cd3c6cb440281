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
