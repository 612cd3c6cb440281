#include "factory/FactoryInputs.h"

#include <new>

#include "com/BStr.h"
#include "com/Variant.h"

namespace {

struct TypeName {
    FactoryInput_Type type;
    const char16_t* name;
};

constexpr TypeName kTypeNames[] = {
    {FactoryInput_Point, u"point"},   {FactoryInput_CoordinateFrame, u"coordinateframe"},
    {FactoryInput_Bool, u"bool"},     {FactoryInput_Double, u"double"},
    {FactoryInput_Int, u"int"},       {FactoryInput_String, u"string"},
    {FactoryInput_Object, u"object"}, {FactoryInput_ObjectList, u"objectlist"},
    {FactoryInput_List, u"list"},
};

template <class T> bool StoreConverted(const Variant& converted, T& out);
template <> bool StoreConverted(const Variant& converted, bool& out) {
    out = converted.boolVal != 0;
    return true;
}
template <> bool StoreConverted(const Variant& converted, double& out) {
    out = converted.dblVal;
    return true;
}
template <> bool StoreConverted(const Variant& converted, std::int32_t& out) {
    out = converted.lVal;
    return true;
}
template <> bool StoreConverted(const Variant& converted, platform::WString& out) {
    out.assign(converted.StringView());
    return true;
}

HRESULT MakeHeld(bool value, Variant* out) {
    *out = Variant::Bool(value);
    return S_OK;
}
HRESULT MakeHeld(double value, Variant* out) {
    *out = Variant::Double(value);
    return S_OK;
}
HRESULT MakeHeld(std::int32_t value, Variant* out) {
    *out = Variant::Int(value);
    return S_OK;
}
HRESULT MakeHeld(const platform::WString& value, Variant* out) {
    BSTR copy = SysAllocString(value);
    if (!copy && !value.empty())
        return E_OUTOFMEMORY;
    *out = Variant::AttachString(copy);
    return S_OK;
}

template <class T> ComPtr<FactoryInputBase> New() {
    return ComPtr<FactoryInputBase>(MakeCom<T>().Get());
}

} // namespace

HRESULT FactoryInputBase::get_Type(std::int32_t* type) {
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT FactoryInputBase::get_name(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (m_name.empty())
        return S_OK;
    *name = SysAllocString(m_name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT FactoryInputBase::put_name(BSTR name) {
    m_name.assign(BStrView(name));
    return S_OK;
}

HRESULT FactoryInputBase::getValue(Variant* value) {
    if (!value)
        return E_POINTER;
    value->Clear();
    if (!m_hasValue)
        return E_FAIL;
    HRESULT hr = GetHeldValue(value);
    if (FAILED(hr))
        value->Clear();
    return hr;
}

template <class T, VARTYPE VT, FactoryInput_Type Type>
HRESULT ValueFactoryInput<T, VT, Type>::setValue(const Variant& value) {
    Variant converted;
    if (VariantChangeType(&converted, &value, VT) != S_OK || converted.vt != VT)
        return E_INVALIDARG;
    T held{};
    StoreConverted(converted, held);
    m_value = std::move(held);
    ValueChanged();
    return S_OK;
}

template <class T, VARTYPE VT, FactoryInput_Type Type>
HRESULT ValueFactoryInput<T, VT, Type>::GetHeldValue(Variant* value) {
    return MakeHeld(m_value, value);
}

template <class I, FactoryInput_Type Type>
HRESULT ObjectFactoryInput<I, Type>::setValue(const Variant& value) {
    const bool objectValue = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
    IUnknown* object = nullptr;
    if (value.vt == VT_DISPATCH)
        object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN)
        object = value.punkVal;
    if (value.vt == VT_EMPTY || value.vt == VT_NULL || (objectValue && !object)) {
        m_value.Reset();
        ValueChanged();
        return S_OK;
    }
    if (!objectValue)
        return E_INVALIDARG;
    ComPtr<I> typed = QueryAs<I>(object);
    if (!typed)
        return E_INVALIDARG;
    m_value = typed;
    ValueChanged();
    return S_OK;
}

template <class I, FactoryInput_Type Type> HRESULT ObjectFactoryInput<I, Type>::GetHeldValue(Variant* value) {
    *value = Variant::Dispatch(m_value.Get());
    return S_OK;
}

template class ValueFactoryInput<bool, VT_BOOL, FactoryInput_Bool>;
template class ValueFactoryInput<double, VT_R8, FactoryInput_Double>;
template class ValueFactoryInput<std::int32_t, VT_I4, FactoryInput_Int>;
template class ValueFactoryInput<platform::WString, VT_BSTR, FactoryInput_String>;
template class ObjectFactoryInput<IVynPoint, FactoryInput_Point>;
template class ObjectFactoryInput<IVynCoordinateFrame, FactoryInput_CoordinateFrame>;
template class ObjectFactoryInput<IVynGeomObject, FactoryInput_Object>;
template class ObjectFactoryInput<IVynObjectList, FactoryInput_ObjectList>;
template class ObjectFactoryInput<IVynList, FactoryInput_List>;

HRESULT CreateInput(std::int32_t type, IVynGeometryFactoryInput** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<FactoryInputBase> input;
    switch (type) {
    case FactoryInput_Point:
        input = New<PointInput>();
        break;
    case FactoryInput_CoordinateFrame:
        input = New<CoordinateFrameInput>();
        break;
    case FactoryInput_Bool:
        input = New<BoolInput>();
        break;
    case FactoryInput_Double:
        input = New<DoubleInput>();
        break;
    case FactoryInput_Int:
        input = New<IntInput>();
        break;
    case FactoryInput_String:
        input = New<StringInput>();
        break;
    case FactoryInput_Object:
        input = New<ObjectInput>();
        break;
    case FactoryInput_ObjectList:
        input = New<ObjectListInput>();
        break;
    case FactoryInput_List:
        input = New<ListInput>();
        break;
    default:
        return E_FAIL;
    }
    if (!input)
        return E_OUTOFMEMORY;
    *out = input.Detach();
    return S_OK;
}

FactoryInput_Type FactoryInputTypeFromName(platform::WStringView name) {
    for (const TypeName& entry : kTypeNames)
        if (platform::EqualsNoCase(name, entry.name))
            return entry.type;
    return FactoryInput_Unknown;
}

platform::WStringView FactoryInputTypeName(std::int32_t type) {
    for (const TypeName& entry : kTypeNames)
        if (entry.type == type)
            return entry.name;
    return {};
}

FactoryInputBase* GetFactoryInputBase(IVynGeometryFactoryInput* input) {
    return dynamic_cast<FactoryInputBase*>(input);
}
