// The fixture of the boolean factory tests: lists of objects and factories computed in this process.
#pragma once

#include <initializer_list>

#include "FactoryTestSupport.h"
#include "factories/solids/BooleanOperations.h"

struct BooleanTest : FactoryTest {
    void TearDown() override {
        SetBooleanMergeRunner(nullptr);
        FactoryTest::TearDown();
    }
    static ComPtr<ObjectList> ListOf(std::initializer_list<GeomObjectBase*> objects) {
        ComPtr<ObjectList> list = CreateObjectList();
        for (GeomObjectBase* object : objects)
            list->Add(ToIVynGeomObject(object));
        return list;
    }
    template <class T> static ComPtr<T> Make() {
        ComPtr<T> factory = MakeCom<T>();
        factory->Initialize(nullptr);
        // Computed here; the factory process is exercised by the end-to-end tests.
        factory->asyncAllowed = false;
        return factory;
    }
};
