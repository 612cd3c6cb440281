#include "objectmodel/ObjectModel.h"

#include "core/Singletons.h"

namespace {

ObjectModel* g_objectModel = nullptr;

void DestroyObjectModel() {
    delete g_objectModel;
    g_objectModel = nullptr;
}

} // namespace

void ObjectModel::SaveAllSettings() {
    for (auto& writer : m_settingsWriters)
        writer();
}

ObjectModel* GetObjectModel() {
    if (!g_objectModel) {
        g_objectModel = new ObjectModel;
        core::SingletonObjectRegistry::RegisterObject(DestroyObjectModel);
    }
    return g_objectModel;
}
