// The factory registry: every geometry factory is made by its registry name (lower-case letters and
// digits, matched without regard to case), optionally with ready-made inputs.
#pragma once

#include <cstddef>
#include <list>

#include "com/Unknown.h"
#include "objectmodel/FactoryInterfaces.h"
#include "platform/Text.h"

using FactoryInputList = std::list<ComPtr<IVynGeometryFactoryInput>>;

struct FactoryRegistryEntry {
    const char16_t* (*name)();
    HRESULT (*create)(FactoryInputList* inputs, IVynGeometryFactory** out);
};

// The registry's table, in its fixed order (defined with the factory classes).
const FactoryRegistryEntry* GetFactoryRegistryTable(std::size_t* count);

// E_POINTER for a null out; E_INVALIDARG for an empty or unknown name; E_FAIL when no factory came back;
// E_OUTOFMEMORY when memory ran out. *out is null on every failure.
HRESULT CreateFactory(platform::WStringView name, FactoryInputList* inputs, IVynGeometryFactory** out);
// The table entry of a name; false for an empty or unknown name.
bool LookupFactoryCreator(platform::WStringView name, FactoryRegistryEntry* entry);
// How many times the lower-case name map was filled (it is filled once, on the first lookup).
std::size_t GetFactoryRegistryFillCount();

// The creator of one registry class: builds it, initializes its inputs and hands out its interface.
template <class Class> HRESULT CreateFactoryInstance(FactoryInputList* inputs, IVynGeometryFactory** out) {
    *out = nullptr;
    ComPtr<Class> factory = MakeCom<Class>();
    if (!factory)
        return E_OUTOFMEMORY;
    factory->Initialize(inputs);
    return factory->QueryInterface(IVynGeometryFactory::kIid, reinterpret_cast<void**>(out));
}
