/*
 * Forwards dispatch calls to a plain function and keeps class objects in two stages: added ones
 * stay pending, invisible to lookups, until RegisterClassObjects moves them to the map. One mutex
 * guards both stages.
 */
#include "factory/DispatchGlue.h"

#include <map>
#include <mutex>
#include <vector>

// Member id and call flags are ignored, so any call runs the function. Arguments pass in
// DISPPARAMS order, last one first.
HRESULT FunctionDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                                 std::uint32_t*) {
    if (m_function) {
        if (params)
            m_function(m_argument, params->rgvarg, params->cArgs);
        else
            m_function(m_argument, nullptr, 0);
    }
    return S_OK;
}

namespace {

struct ClassObjects {
    std::mutex mutex;
    std::vector<std::pair<CLSID, ComPtr<IUnknown>>> pending;
    std::map<CLSID, ComPtr<IUnknown>> registered;
};

ClassObjects& Classes() {
    // Never deleted, so it stays usable during static destruction.
    static ClassObjects* classes = new ClassObjects;
    return *classes;
}

} // namespace

void AddClassObject(const CLSID& clsid, IUnknown* classObject) {
    std::lock_guard lock(Classes().mutex);
    Classes().pending.emplace_back(clsid, ComPtr<IUnknown>(classObject));
}

HRESULT RegisterClassObjects() {
    std::lock_guard lock(Classes().mutex);
    // Entries are applied in the order added, so a later object replaces an earlier one of the
    // same class.
    for (auto& [clsid, object] : Classes().pending)
        Classes().registered[clsid] = object;
    Classes().pending.clear();
    return S_OK;
}

ComPtr<IUnknown> GetRegisteredClassObject(const CLSID& clsid) {
    std::lock_guard lock(Classes().mutex);
    auto it = Classes().registered.find(clsid);
    return it == Classes().registered.end() ? nullptr : it->second;
}
