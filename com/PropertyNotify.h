// Change notices of bindable properties: listeners implement IPropertyNotifySink and advise an object's
// PropertyNotifySinks; the object fires OnChanged with the dispid of the property that changed.
#pragma once

#include <cstdint>
#include <vector>

#include "com/Dispatch.h"

struct IPropertyNotifySink : IUnknown {
    static constexpr IID kIid = MakeGuid("{9bfbbc02-eff1-101a-84ed-00aa00341d07}");
    using InterfaceBase = IUnknown;
    virtual HRESULT OnChanged(DISPID dispid) = 0;
    virtual HRESULT OnRequestEdit(DISPID dispid) = 0;
};

// The connection point of one object for IPropertyNotifySink: holds a reference to each advised sink.
class PropertyNotifySinks {
public:
    // Adds a sink; the cookie (never 0) identifies the connection. E_POINTER for null; E_NOINTERFACE when
    // the object is not an IPropertyNotifySink.
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie);
    // CONNECT_E_NOCONNECTION-like E_INVALIDARG for an unknown cookie.
    HRESULT Unadvise(std::uint32_t cookie);
    // Calls OnChanged on every sink, in the order they were advised; a sink may unadvise itself or others
    // during the call.
    void FireOnChanged(DISPID dispid);
    std::size_t Count() const { return m_sinks.size(); }
    void Clear() { m_sinks.clear(); }

private:
    struct Connection {
        std::uint32_t cookie;
        ComPtr<IPropertyNotifySink> sink;
    };
    std::vector<Connection> m_sinks;
    std::uint32_t m_nextCookie = 1;
};
