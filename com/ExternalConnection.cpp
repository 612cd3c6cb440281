/*
 * Keeps exported objects alive in one mutex-guarded map from handle to reference. Export adds an
 * entry and Release removes one, each telling the object's IExternalConnection; Disconnect removes
 * all entries of an object silently. Calls into objects are made after the lock is dropped,
 * because the mutex is not recursive and an object may call back into the table.
 */
#include "com/ExternalConnection.h"

#include <vector>

ExportedObjects& ExportedObjects::Instance() {
    static ExportedObjects table;
    return table;
}

// Exporting one object twice gives two handles, each with its own connection to release.
ObjectHandle ExportedObjects::Export(IUnknown* object) {
    ComPtr<IUnknown> identity = IdentityOf(object);
    if (!identity)
        return 0;
    ObjectHandle handle;
    {
        std::lock_guard lock(m_mutex);
        handle = m_next++;
        m_handles.emplace(handle, identity);
    }
    if (auto conn = QueryAs<IExternalConnection>(identity.Get()))
        conn->AddConnection(EXTCONN_STRONG, 0);
    return handle;
}

ComPtr<IUnknown> ExportedObjects::Lookup(ObjectHandle handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(handle);
    // The reference is copied under the lock, so a concurrent Release cannot destroy the object
    // first.
    return it == m_handles.end() ? nullptr : it->second;
}

bool ExportedObjects::Release(ObjectHandle handle) {
    ComPtr<IUnknown> object;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_handles.find(handle);
        if (it == m_handles.end())
            return false;
        // Moving the reference out keeps the object alive through ReleaseConnection below, after
        // its entry is gone.
        object = std::move(it->second);
        m_handles.erase(it);
    }
    if (auto conn = QueryAs<IExternalConnection>(object.Get()))
        conn->ReleaseConnection(EXTCONN_STRONG, 0, 1);
    return true;
}

std::size_t ExportedObjects::Disconnect(IUnknown* object) {
    ComPtr<IUnknown> identity = IdentityOf(object);
    std::vector<ComPtr<IUnknown>> dropped; // released outside the lock
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_handles.begin(); it != m_handles.end();) {
            // Comparing identities finds the object whichever of its interfaces the caller passed.
            if (it->second == identity) {
                dropped.push_back(std::move(it->second));
                it = m_handles.erase(it);
            } else {
                ++it;
            }
        }
    }
    return dropped.size();
}

std::size_t ExportedObjects::Count() {
    std::lock_guard lock(m_mutex);
    return m_handles.size();
}

HRESULT CoDisconnectObject(IUnknown* object, DWORD /*reserved*/) {
    if (!object)
        return E_INVALIDARG;
    ExportedObjects::Instance().Disconnect(object);
    return S_OK;
}
