/*
 * Passes each dispatch call on to the held object, or answers E_FAIL when there is none. The calls
 * take a local counted reference first, so the target survives even if Clear, or the forwarder's
 * own end, comes during the call; for the same reason nothing touches a member after the target is
 * called.
 */
#include "objectmodel/DispatchForwarder.h"

HRESULT DispatchForwarder::GetTypeInfoCount(std::uint32_t* count) {
    if (!m_target)
        return E_FAIL;
    ComPtr<IDispatch> target = m_target;
    return target->GetTypeInfoCount(count);
}

HRESULT DispatchForwarder::GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) {
    if (!m_target)
        return E_FAIL;
    ComPtr<IDispatch> target = m_target;
    return target->GetTypeInfo(index, locale, info);
}

HRESULT DispatchForwarder::GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count,
                                         LCID locale, DISPID* dispids) {
    if (!m_target)
        return E_FAIL;
    ComPtr<IDispatch> target = m_target;
    return target->GetIDsOfNames(iid, names, count, locale, dispids);
}

HRESULT DispatchForwarder::Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                  Variant* result, EXCEPINFO* exception, std::uint32_t* argError) {
    if (!m_target)
        return E_FAIL;
    // The call may end in a page that drops the forwarder's last reference.
    ComPtr<IDispatch> target = m_target;
    return target->Invoke(dispid, iid, locale, flags, params, result, exception, argError);
}

// The queried pointer holds its own reference, so the target outlives the call here as well.
WORD DispatchForwarder::GetMemberKinds(DISPID dispid) {
    if (ComPtr<IDispatchMemberKinds> kinds = QueryAs<IDispatchMemberKinds>(m_target.Get()))
        return kinds->GetMemberKinds(dispid);
    return 0;
}
