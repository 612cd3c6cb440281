// The dispatch base of every scriptable class: IDispatch served from the type library, with a hook
// through which a class answers further (late-bound) names first.
//
// A scriptable class derives from VynIDispatchImpl<its dual interface, further interfaces...> and
// implements the interface's members; the members' table is described once with VYN_DESCRIBE_INTERFACE
// (com/TypeLib.h). Classes with their own late-bound members override the hooks of CustomDispatchBase and
// number those members from kFirstDynamicDispId.
#pragma once

#include <cstdint>
#include <new>

#include "com/Dispatch.h"
#include "com/TypeInfo.h"
#include "com/Unknown.h"
#include "objectmodel/TypeLibrary.h"

// Dispids from here on belong to a class's own members, below to the type library's.
inline constexpr DISPID kFirstDynamicDispId = 10000;

class CustomDispatchBase {
public:
    // Answers names of the class's own members. Default: not handled, DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNamesHook(bool* handled, REFIID iid, const OLECHAR* const* names,
                                      std::uint32_t count, LCID locale, DISPID* dispids);
    // Calls one of the class's own members (dispid kFirstDynamicDispId or above). Default: not handled,
    // S_FALSE.
    virtual HRESULT InvokeHook(bool* handled, DISPID dispid, REFIID iid, LCID locale, WORD flags,
                               DISPPARAMS* params, Variant* result, EXCEPINFO* exception,
                               std::uint32_t* argError);
    // The DISPATCH_* kinds of one of the class's own members, for script engines. Default: a property
    // (read when named, called when called).
    virtual WORD GetMemberKindsHook(DISPID dispid);

protected:
    virtual ~CustomDispatchBase() = default;
};

namespace dispatch_detail {
template <class T>
concept HasOwnTypeLib = requires {
    T::TypeLibrary();
};
} // namespace dispatch_detail

// The type information of interface T, looked up once. T's type library is VynTypeLib unless T names
// another with a static TypeLibrary().
template <class T> class TypeInfoHolder {
public:
    static ITypeInfo* Get() {
        static ITypeInfo* info = Load();
        return info;
    }

private:
    static ITypeInfo* Load() {
        if constexpr (dispatch_detail::HasOwnTypeLib<T>)
            return T::TypeLibrary().GetTypeInfoOfGuid(T::kIid);
        else
            return GetVynInterfaceTypeInfo(T::kIid);
    }
};

template <class T, class... Extra>
class VynIDispatchImpl : public ComImpl<T, IDispatchMemberKinds, Extra...>, public CustomDispatchBase {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        *info = TypeInfoHolder<T>::Get();
        return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count, LCID locale,
                          DISPID* dispids) override {
        bool handled = false;
        HRESULT hr = GetIDsOfNamesHook(&handled, iid, names, count, locale, dispids);
        if (handled)
            return hr;
        ITypeInfo* info = TypeInfoHolder<T>::Get();
        return info ? info->GetIDsOfNames(names, count, dispids) : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override {
        ++m_invokeDepth;
        HRESULT hr = InvokeMemWrapper(dispid, iid, locale, flags, params, result, exception, argError);
        --m_invokeDepth;
        return hr;
    }
    WORD GetMemberKinds(DISPID dispid) override {
        if (dispid >= kFirstDynamicDispId) {
            ITypeInfo* info = TypeInfoHolder<T>::Get();
            WORD kinds = info ? info->GetMemberKinds(dispid) : 0;
            return kinds ? kinds : GetMemberKindsHook(dispid);
        }
        ITypeInfo* info = TypeInfoHolder<T>::Get();
        return info ? info->GetMemberKinds(dispid) : 0;
    }

    // Dispids of kFirstDynamicDispId and above go to InvokeHook first; the rest, and what the hook does
    // not handle, to the type information. Running out of memory inside gives E_OUTOFMEMORY.
    virtual HRESULT InvokeMemWrapper(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     Variant* result, EXCEPINFO* exception, std::uint32_t* argError) {
        try {
            if (dispid >= kFirstDynamicDispId) {
                bool handled = false;
                HRESULT hr =
                    InvokeHook(&handled, dispid, iid, locale, flags, params, result, exception, argError);
                if (handled)
                    return hr;
            }
            ITypeInfo* info = TypeInfoHolder<T>::Get();
            if (!info)
                return DISP_E_MEMBERNOTFOUND;
            return info->Invoke(static_cast<IDispatch*>(static_cast<T*>(this)), dispid, flags, params, result,
                                exception, argError);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    bool InInvoke() const { return m_invokeDepth != 0; }

protected:
    VynIDispatchImpl() = default;
    VynIDispatchImpl(const VynIDispatchImpl& other)
        : ComImpl<T, IDispatchMemberKinds, Extra...>(other), CustomDispatchBase(other) {}

private:
    std::uint32_t m_invokeDepth = 0;
};
