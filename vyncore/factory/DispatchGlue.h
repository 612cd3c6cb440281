// Small pieces shared by the scriptable classes: a callable script object around a member function, and
// the list of class objects the program serves.
#pragma once

#include <cstdint>
#include <functional>

#include "com/Dispatch.h"
#include "com/TypeInfo.h"
#include "com/Unknown.h"

// An IDispatch whose Invoke (any dispid) calls one function with a stored integer and the call's
// arguments (last first, as in DISPPARAMS; none when the parameters are null). GetTypeInfoCount,
// GetTypeInfo and GetIDsOfNames give E_NOTIMPL; Invoke gives S_OK.
class FunctionDispatch final : public ComImpl<IDispatch> {
public:
    using Function = std::function<void(std::int32_t argument, const Variant* args, std::uint32_t count)>;

    FunctionDispatch(Function function, std::int32_t argument)
        : m_function(std::move(function)), m_argument(argument) {}

    // A callback calling `object->member(argument)`; the callback keeps the object alive.
    template <class T>
    static ComPtr<FunctionDispatch> Make(T* object, void (T::*member)(std::int32_t), std::int32_t argument) {
        ComPtr<T> keep(object);
        return MakeCom<FunctionDispatch>(
            [keep, member](std::int32_t a, const Variant*, std::uint32_t) { (keep.Get()->*member)(a); },
            argument);
    }

    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                   std::uint32_t*) override;

private:
    Function m_function;
    std::int32_t m_argument;
};

// Class objects served in process: collected while the library loads, registered once at start-up.
void AddClassObject(const CLSID& clsid, IUnknown* classObject);
// Moves every collected entry into the registry of served class objects and empties the list; S_OK.
HRESULT RegisterClassObjects();
// A registered class object (null when none).
ComPtr<IUnknown> GetRegisteredClassObject(const CLSID& clsid);
