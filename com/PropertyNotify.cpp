/*
 * Keeps advised sinks in a list keyed by cookies counted up from 1, and tells them of changes in
 * list order.
 */
#include "com/PropertyNotify.h"

HRESULT PropertyNotifySinks::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    ComPtr<IPropertyNotifySink> s = QueryAs<IPropertyNotifySink>(sink);
    if (!s)
        return E_NOINTERFACE;
    *cookie = m_nextCookie++;
    m_sinks.push_back({*cookie, s});
    return S_OK;
}

HRESULT PropertyNotifySinks::Unadvise(std::uint32_t cookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
        if (it->cookie == cookie) {
            m_sinks.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

void PropertyNotifySinks::FireOnChanged(DISPID dispid) {
    // A copy, so sinks may change the list while being told.
    std::vector<Connection> current = m_sinks;
    // The copy holds its own references, so a sink unadvised during the loop stays alive and is
    // still told this time.
    for (auto& c : current)
        c.sink->OnChanged(dispid);
}
