// The fixture of the boolean factory tests: lists of objects and factories computed in this process.
#pragma once

#include <initializer_list>
#include <vector>

#include "FactoryTestSupport.h"
#include "factories/solids/BooleanOperations.h"
#include "geometry/ObjectKinds.h"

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
    // The factory's created objects as objects of the kind (null for another kind).
    template <class T> static std::vector<T*> CreatedAs(GeometryFactoryBase* factory) {
        std::vector<T*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsKind<T>(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
    template <class T> static ComPtr<T> Make() {
        ComPtr<T> factory = MakeCom<T>();
        factory->Initialize(nullptr);
        // Computed here; the factory process is exercised by the end-to-end tests.
        factory->asyncAllowed = false;
        return factory;
    }
};
