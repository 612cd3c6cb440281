// Shared setup of the factory tests: an empty document and no live factories before and after each test,
// a probe factory whose computation each test chooses, and small helpers for values and inputs.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "com/BStr.h"
#include "com/Variant.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"

// A factory with one input of each of the nine types, whose ProcessObjects runs what the test gives.
class ProbeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"probe")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override {
        ++runs;
        ranPreviewing.push_back(previewing);
        if (compute)
            compute(*this, originals, created);
    }

    std::function<void(ProbeFactory&, GeomObjectVector&, GeomObjectVector&)> compute;
    int runs = 0;
    std::vector<bool> ranPreviewing;
};

inline ComPtr<ProbeFactory> MakeProbe() {
    ComPtr<ProbeFactory> probe = MakeCom<ProbeFactory>();
    probe->Initialize(nullptr);
    return probe;
}

// The name of a factory or an input (its get_name).
template <class T> platform::WString NameOf(T* object) {
    BSTR name = nullptr;
    EXPECT_EQ(object->get_name(&name), S_OK);
    platform::WString text(BStrView(name));
    SysFreeString(name);
    return text;
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        CancelActiveFactories();
        GetDocumentServices() = DocumentServices();
        GetUndoManager().GetCommandServices() = UndoCommandServices();
        GetFactoryEngineServices() = FactoryEngineServices();
        GetGeometryDatabase()->BeginNewDocument();
        GetGeometryDatabase()->ClearTransformProxies();
    }

    static GeometryDatabase* Db() { return GetGeometryDatabase(); }

    // A factory made by name, with a null out giving a failed test.
    static ComPtr<IVynGeometryFactory> Create(platform::WStringView name) {
        ComPtr<IVynGeometryFactory> factory;
        EXPECT_EQ(CreateFactory(name, nullptr, &factory), S_OK) << platform::ToUtf8(name);
        return factory;
    }
    template <class T> static T* As(const ComPtr<IVynGeometryFactory>& factory) {
        return dynamic_cast<T*>(factory.Get());
    }

    static Variant PointValue(double x, double y, double z) {
        Variant value;
        EXPECT_EQ(PointToVariant({x, y, z}, &value), S_OK);
        return value;
    }
    static Variant ObjectValue(GeomObjectBase* object) { return Variant::Dispatch(ToIVynGeomObject(object)); }
    static CComClassPtr<PointObject> NewPoint(double x, double y = 0, double z = 0) {
        return CComClassPtr<PointObject>(CreatePointObject({x, y, z}));
    }
    static GeomObjectBase* Base(const ComPtr<IVynGeomObject>& object) {
        return GetGeomObjectBaseOf(object.Get());
    }
    static std::vector<GeomObjectBase*> Bases(const GeomObjectVector& objects) {
        std::vector<GeomObjectBase*> out;
        for (const auto& object : objects)
            out.push_back(Base(object));
        return out;
    }
    static std::int32_t ListLength(IVynObjectList* list) {
        std::int32_t length = -1;
        EXPECT_EQ(list->get_length(&length), S_OK);
        return length;
    }
};
