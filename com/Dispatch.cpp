/*
 * Wraps IDispatch for callers that know a member by name and hold arguments in reading order.
 * InvokeByName resolves the name through GetDispId, reverses the arguments and calls Invoke; the
 * property helpers are thin calls to it. The two EXCEPINFO functions manage the strings that a
 * record owns.
 */
#include "com/Dispatch.h"

#include <vector>

void ClearExcepInfo(EXCEPINFO* info) {
    if (!info)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    *info = EXCEPINFO{};
}

// The record must be initialised, since its old strings are freed first; for the same reason the
// views must not point into those strings.
void FillExcepInfo(EXCEPINFO* info, platform::WStringView source, platform::WStringView description,
                   SCODE code) {
    if (!info)
        return;
    ClearExcepInfo(info);
    info->bstrSource = source.empty() ? nullptr : SysAllocString(source);
    info->bstrDescription = description.empty() ? nullptr : SysAllocString(description);
    info->scode = code;
}

HRESULT GetDispId(IDispatch* object, platform::WStringView name, DISPID* dispid) {
    if (!object || !dispid)
        return E_POINTER;
    // The copy adds the NUL and the length prefix that a view lacks; MemberTableDispatch reads
    // names through BStrView, which needs that prefix.
    BStr text(name);
    const OLECHAR* names[] = {text.Get() ? text.Get() : u""};
    return object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, dispid);
}

HRESULT InvokeByName(IDispatch* object, platform::WStringView name, WORD flags, const Variant* args,
                     std::uint32_t argCount, Variant* result, EXCEPINFO* exception) {
    DISPID dispid = DISPID_UNKNOWN;
    HRESULT hr = GetDispId(object, name, &dispid);
    if (FAILED(hr))
        return hr;
    std::vector<Variant> reversed(args, args + argCount);
    // Arguments (a, b, c) become (c, b, a), so rgvarg[0] is c.
    std::vector<Variant>(reversed.rbegin(), reversed.rend()).swap(reversed);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = argCount;
    // A put marks its new value, rgvarg[0], as the named argument DISPID_PROPERTYPUT. putId is a
    // local, so the pointer is good only during the call.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, nullptr);
}

HRESULT GetPropertyByName(IDispatch* object, platform::WStringView name, Variant* result) {
    return InvokeByName(object, name, DISPATCH_PROPERTYGET, nullptr, 0, result);
}

HRESULT PutPropertyByName(IDispatch* object, platform::WStringView name, const Variant& value) {
    return InvokeByName(object, name, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}
