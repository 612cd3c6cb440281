// Late-bound calls: names map to dispids, and a call by dispid passes its arguments as variants.
//
// This is the one path every script call takes, in this process and (later) across processes: a caller
// resolves a name once (GetIDsOfNames) and then calls Invoke(dispid, flags, arguments). Arguments in
// DispParams are stored last first, as in COM: rgvarg[0] is the last argument.
#pragma once

#include <cstdint>

#include "com/BStr.h"
#include "com/Unknown.h"
#include "com/Variant.h"

using DISPID = std::int32_t;
using LCID = std::uint32_t;
using WORD = std::uint16_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
// Calls the member as a constructor ("new"): the result is the object it made.
inline constexpr WORD DISPATCH_CONSTRUCT = 0x4000;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;

struct DISPPARAMS {
    Variant* rgvarg = nullptr; // arguments, last first
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    SCODE scode = S_OK;
};
// Frees the strings and zeroes the record.
void ClearExcepInfo(EXCEPINFO* info);
// Fills the record (replacing what it held) with a source, a description and a code.
void FillExcepInfo(EXCEPINFO* info, platform::WStringView source, platform::WStringView description,
                   SCODE code);

struct ITypeInfo;

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020400-0000-0000-c000-000000000046}");
    using InterfaceBase = IUnknown;
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count, LCID locale,
                                  DISPID* dispids) = 0;
    virtual HRESULT Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                           Variant* result, EXCEPINFO* exception, std::uint32_t* argError) = 0;
};

// Tells a late binder what a dispid is (DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT bits; 0 when
// unknown), so that a script engine that resolves `obj.name` before it knows whether the name is called can
// hand out a callable for methods and read properties at once.
struct IDispatchMemberKinds : IUnknown {
    static constexpr IID kIid = MakeGuid("{6b1c3f0e-2d4a-4b8e-9a51-7c0f3d2e9b14}");
    using InterfaceBase = IUnknown;
    virtual WORD GetMemberKinds(DISPID dispid) = 0;
};

// Convenience calls through IDispatch by name (for program code and tests). Arguments are given first to
// last.
HRESULT GetDispId(IDispatch* object, platform::WStringView name, DISPID* dispid);
HRESULT InvokeByName(IDispatch* object, platform::WStringView name, WORD flags, const Variant* args,
                     std::uint32_t argCount, Variant* result, EXCEPINFO* exception = nullptr);
HRESULT GetPropertyByName(IDispatch* object, platform::WStringView name, Variant* result);
HRESULT PutPropertyByName(IDispatch* object, platform::WStringView name, const Variant& value);
