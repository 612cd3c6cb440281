// The history pass of a factory: re-creating the factories of objects made from what this factory
// replaces. Until it is built there is nothing to re-create.
#include "factory/GeometryFactoryBase.h"

void GeometryFactoryBase::InitializeHistoryProcessing() {
    historyState = {};
}

void GeometryFactoryBase::ProcessHistory() {}

void GeometryFactoryBase::PostProcessHistory() {}

void GeometryFactoryBase::CompleteHistoryProcessing() {}

void GeometryFactoryBase::GetHistoryChildren(GeomObjectBase* object, GeomObjectClassSet& out) {
    auto it = historyChildrenMap.find(CComClassPtr<GeomObjectBase>(object));
    if (it != historyChildrenMap.end())
        out.insert(it->second.begin(), it->second.end());
}

void GeometryFactoryBase::ResetHistory() {
    GeometryFactoryBase::DoEraseCreatedObjects(historyCreatedObjects, true);
    historyCreatedObjects.clear();
    GeomObjectVector replaced(historyReplacedObjects.begin(), historyReplacedObjects.end());
    DoRestoreOriginalObjects(replaced, true);
    historyReplacedObjects.clear();
    historyChildrenMapBuilt = false;
    historyChildrenMap.clear();
    historyState = {};
    CancelAsyncUpdate();
}
