/*
 * Forwards Invoke to one of two stored functions and governs the callback's lifetime by its own
 * reference count. Invoke prefers the function without arguments and uses the argument form when
 * that one is empty. Disconnect empties the object and both functions, after which Invoke returns
 * at its first test.
 */
#include "display/DispatchCallback.h"

DispatchCallback::DispatchCallback(void* object, SimpleFunction simple, ArgumentFunction withArguments)
    : m_object(object), m_simple(std::move(simple)), m_withArguments(std::move(withArguments)) {}

HRESULT DispatchCallback::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IUnknown::kIid || iid == IDispatch::kIid) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchCallback::AddRef() {
    return ++m_references;
}

ULONG DispatchCallback::Release() {
    // The count is copied because the member is gone once the object has deleted itself.
    const ULONG count = --m_references;
    if (count == 0)
        delete this;
    return count;
}

HRESULT DispatchCallback::GetTypeInfoCount(std::uint32_t*) {
    return E_NOTIMPL;
}

HRESULT DispatchCallback::GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

HRESULT DispatchCallback::GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT DispatchCallback::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                                 std::uint32_t*) {
    if (!m_object)
        return S_OK;
    if (m_simple) {
        // A copy: the call may disconnect this callback.
        SimpleFunction call = m_simple;
        call();
        return S_OK;
    }
    if (m_withArguments) {
        // The argument form needs at least one argument; null params or a count of zero is refused
        // before the function runs.
        if (!params || params->cArgs == 0)
            return E_INVALIDARG;
        ArgumentFunction call = m_withArguments;
        call(params->rgvarg, params->cArgs);
    }
    return S_OK;
}

void DispatchCallback::Disconnect() {
    m_object = nullptr;
    m_simple = nullptr;
    m_withArguments = nullptr;
}

void DisconnectAndRelease(ComPtr<IDispatch>& holder) {
    // An empty holder, or one with some other IDispatch, fails the cast and is just reset.
    if (auto* callback = dynamic_cast<DispatchCallback*>(holder.Get()))
        callback->Disconnect();
    holder.Reset();
}
