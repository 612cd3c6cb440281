/*
 * Keeps script values in a deque and exposes them through calls that answer with an HRESULT, so
 * null pointers and bad indexes come back as codes. Values are copied both on the way in and on
 * the way out, and GetBoolListFromList reads a list solely through its interface.
 */
#include "geometry/List.h"

HRESULT List::get_length(std::int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<std::int32_t>(m_items.size());
    return S_OK;
}

HRESULT List::item(std::int32_t index, Variant* value) {
    if (!value)
        return E_POINTER;
    // Cleared before the index check, so a refused index leaves the caller an empty value instead
    // of its old content.
    value->Clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    return VariantCopy(value, &m_items[static_cast<std::size_t>(index)]);
}

HRESULT List::add(const Variant& value) {
    Variant copy;
    // A value that fails to copy still takes a place, as an error variant, and add returns S_OK.
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        copy = Variant::Error(hr);
    m_items.push_back(std::move(copy));
    return S_OK;
}

HRESULT List::remove(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    // std::deque moves whichever side of the removed item is shorter.
    m_items.erase(m_items.begin() + index);
    return S_OK;
}

ComPtr<List> CreateScriptList() {
    return MakeCom<List>();
}

HRESULT CreateScriptListObject(IVynList** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    *out = list.Detach();
    return S_OK;
}

void GetBoolListFromList(IVynList* list, std::vector<bool>& out) {
    if (!list)
        return;
    std::int32_t count = 0;
    if (FAILED(list->get_length(&count)))
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        Variant v;
        if (SUCCEEDED(list->item(i, &v)) && v.vt == VT_BOOL)
            out.push_back(v.boolVal != 0);
    }
}
