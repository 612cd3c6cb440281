// A stand-in dispatch for an object of the program's pages (a page's window, a panel's scripting face)
// handed to the script process: every call goes to the held object, E_FAIL once it holds none. It carries
// the connection monitoring, so shutdown can disconnect it from the script process whatever the page does.
#pragma once

#include "com/Dispatch.h"
#include "com/ExternalConnection.h"
#include "factory/MarshalMonitor.h"

class DispatchForwarder final
    : public MarshalMonitor<ComImpl<IDispatch, IDispatchMemberKinds, IExternalConnection>> {
public:
    explicit DispatchForwarder(IDispatch* target) : m_target(target) {}
    IDispatch* GetTarget() const { return m_target.Get(); }
    // Lets go of the held object: later calls fail.
    void Clear() { m_target = nullptr; }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count, LCID locale,
                          DISPID* dispids) override;
    HRESULT Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override;
    // The held object's kinds when it tells them; else any kind (0).
    WORD GetMemberKinds(DISPID dispid) override;

private:
    ComPtr<IDispatch> m_target;
};
