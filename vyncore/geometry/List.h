// The generic list of script values that scripts receive and fill.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/ScriptValueInterfaces.h"

class List final : public MarshalMonitor<VynIDispatchImpl<IVynList, IExternalConnection>> {
public:
    HRESULT get_length(std::int32_t* count) override;
    HRESULT item(std::int32_t index, Variant* value) override;
    HRESULT add(const Variant& value) override;
    HRESULT remove(std::int32_t index) override;

    const std::deque<Variant>& Items() const { return m_items; }

private:
    std::deque<Variant> m_items;
};

// A new empty list (null when memory runs out).
ComPtr<List> CreateScriptList();
// A new empty list with one reference for the caller; E_POINTER for a null out.
HRESULT CreateScriptListObject(IVynList** out);
// Appends the VT_BOOL items of the list (value != 0) in order; other items are skipped; a null list leaves
// the vector unchanged.
void GetBoolListFromList(IVynList* list, std::vector<bool>& out);
