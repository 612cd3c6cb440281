/*
 * The default name and invoke hooks clear the handled flag, when given one, so the dispatch
 * methods ignore their return codes and go on to the type information; the kinds hook reports a
 * property.
 */
#include "factory/VynIDispatchImpl.h"

HRESULT CustomDispatchBase::GetIDsOfNamesHook(bool* handled, REFIID, const OLECHAR* const*, std::uint32_t,
                                              LCID, DISPID*) {
    if (handled)
        *handled = false;
    return DISP_E_UNKNOWNNAME;
}

HRESULT CustomDispatchBase::InvokeHook(bool* handled, DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*,
                                       EXCEPINFO*, std::uint32_t*) {
    if (handled)
        *handled = false;
    return S_FALSE;
}

WORD CustomDispatchBase::GetMemberKindsHook(DISPID) {
    return DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
}
