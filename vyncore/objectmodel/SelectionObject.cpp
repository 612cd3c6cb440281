/*
 * Translates the filter names scripts use into the codes 0 to 3 kept in m_filter and back, and
 * hands out the one shared selection object.
 */
#include "objectmodel/SelectionObject.h"

#include "com/BStr.h"

namespace {

// Indexed by filter code, so the order must match SelectionFilter_Type.
constexpr const char16_t* kFilterNames[] = {u"Auto", u"Face", u"Edge", u"Curve"};

} // namespace

HRESULT SelectionObject::put_filter(BSTR value) {
    const platform::WStringView text = value ? BStrView(value) : platform::WStringView();
    if (text.empty())
        return E_INVALIDARG;
    for (std::int32_t code = 0; code < 4; ++code)
        if (platform::EqualsNoCase(text, kFilterNames[code])) {
            Change(m_filter, code, 1);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT SelectionObject::get_filter(BSTR* value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    // A code outside the table reads as "Auto" instead of indexing past its end.
    const std::int32_t code = m_filter >= 0 && m_filter < 4 ? m_filter : 0;
    *value = SysAllocString(platform::WStringView(kFilterNames[code]));
    return *value ? S_OK : E_OUTOFMEMORY;
}

SelectionObject* GetSelectionObject() {
    static ComPtr<SelectionObject> object;
    if (!object)
        object = MakeCom<SelectionObject>();
    return object.Get();
}

VYN_DESCRIBE_INTERFACE(IVynSelection) {
    using S = IVynSelection;
    // filter gets number 1, the id put_filter passes to Change.
    b.At(1).Property<&S::get_filter, &S::put_filter>(u"filter");
}
