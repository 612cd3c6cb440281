#include "factory/FactoryRegistry.h"

#include <new>
#include <unordered_map>

#include "factory/ActiveFactories.h"

namespace {

std::unordered_map<platform::WString, FactoryRegistryEntry>& NameMap() {
    static auto* map = new std::unordered_map<platform::WString, FactoryRegistryEntry>();
    return *map;
}

std::size_t g_fillCount = 0;

void FillFactoryRegistry() {
    std::size_t count = 0;
    const FactoryRegistryEntry* table = GetFactoryRegistryTable(&count);
    auto& map = NameMap();
    for (std::size_t i = 0; i < count; ++i)
        map.emplace(platform::ToLower(table[i].name()), table[i]);
    ++g_fillCount;
}

} // namespace

bool LookupFactoryCreator(platform::WStringView name, FactoryRegistryEntry* entry) {
    if (name.empty())
        return false;
    platform::WString key = platform::ToLower(name);
    if (NameMap().empty())
        FillFactoryRegistry();
    auto it = NameMap().find(key);
    if (it == NameMap().end())
        return false;
    if (entry)
        *entry = it->second;
    return true;
}

std::size_t GetFactoryRegistryFillCount() {
    return g_fillCount;
}

HRESULT CreateFactory(platform::WStringView name, FactoryInputList* inputs, IVynGeometryFactory** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        InstallFactoryEngineHooks();
        FactoryRegistryEntry entry{};
        if (!LookupFactoryCreator(name, &entry))
            return E_INVALIDARG;
        IVynGeometryFactory* made = nullptr;
        HRESULT hr = entry.create(inputs, &made);
        if (hr == E_OUTOFMEMORY)
            return hr;
        if (FAILED(hr) || !made) {
            if (made)
                made->Release();
            return E_FAIL;
        }
        *out = made;
        return S_OK;
    } catch (const std::bad_alloc&) {
        if (*out) {
            (*out)->Release();
            *out = nullptr;
        }
        return E_OUTOFMEMORY;
    }
}
