/*
 * Owns the single store for what an opened 3DM file held, made on first request and deleted with
 * the registered singletons. Static initialization installs ClearRetained3dmModel as a document
 * service unless that entry is already taken.
 */
#include "document/Retained3dmModel.h"

#include "core/Singletons.h"
#include "document/DocumentServices.h"

namespace {

Retained3dmModel* g_retained3dmModel = nullptr;

void DestroyRetained3dmModel() {
    delete g_retained3dmModel;
    g_retained3dmModel = nullptr;
}

} // namespace

void Retained3dmModel::Clear() {
    m_model.Destroy();
    m_hasModel = false;
    m_converted.clear();
    m_hasOwnUserTable = false;
    m_ownUserTable = OwnUserTable();
}

Retained3dmModel& GetRetained3dmModel() {
    if (!g_retained3dmModel) {
        g_retained3dmModel = new Retained3dmModel;
        core::SingletonObjectRegistry::RegisterObject(DestroyRetained3dmModel);
    }
    return *g_retained3dmModel;
}

// Tests the pointer instead of calling GetRetained3dmModel, so clearing does not create a store
// just to empty it.
void ClearRetained3dmModel() {
    if (g_retained3dmModel)
        g_retained3dmModel->Clear();
}

namespace {

// Emptying the document forgets the retained model.
const bool g_retainedModelServiceInstalled = [] {
    DocumentServices& services = GetDocumentServices();
    if (!services.clearRetained3dmModel)
        services.clearRetained3dmModel = ClearRetained3dmModel;
    return true;
}();

} // namespace
