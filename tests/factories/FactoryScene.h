// Factories made ready for a test, and objects added to the document with the list that feeds a
// factory's "Objects".
#pragma once

#include <memory>
#include <vector>

#include "FactoryTestSupport.h"
#include "display/ViewPanel.h"
#include "display/ViewportServices.h"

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

// The world frame moved to the origin given.
inline ParamPlane WorldFrameAt(const Point3d& origin) {
    ParamPlane frame = MakeWorldFrame();
    frame.origin = origin;
    return frame;
}

// A headless view panel of 801 x 601 pixels and its top viewport, for factories that read a picker's
// viewport; the viewport services are reset when it goes.
struct HeadlessTopView {
    std::unique_ptr<ViewPanel> panel = std::make_unique<ViewPanel>();
    Viewport* top = nullptr;

    HeadlessTopView() {
        if (panel->Create(nullptr)) {
            panel->Place({0, 0, 801, 601});
            top = panel->GetViewport(ViewportKind_Top);
        }
    }
    ~HeadlessTopView() {
        panel.reset();
        GetViewportServices() = ViewportServices();
    }
};
