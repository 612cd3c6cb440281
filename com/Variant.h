// The script value: one of a fixed set of types, tagged by `vt`. Copying copies strings and adds
// references to interface pointers; destruction frees them.
#pragma once

#include <cstdint>

#include "com/BStr.h"
#include "com/Unknown.h"

struct IDispatch;

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr VARIANT_BOOL ToVariantBool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

using VARTYPE = std::uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12, // only as an argument type in a member description: any value
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24, // only as a result type in a member description: no value
    VT_HRESULT = 25,
};

struct Variant {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int64_t llVal;
        std::uint64_t ullVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int8_t cVal;
        std::uint8_t bVal;
        float fltVal;
        double dblVal;
        double date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };

    Variant() : llVal(0) {}
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    // Value constructors (the string and interface ones copy / add a reference).
    static Variant Null();
    static Variant Bool(bool value);
    static Variant Int(std::int32_t value);
    static Variant UInt(std::uint32_t value);
    static Variant Int64(std::int64_t value);
    static Variant Double(double value);
    static Variant String(platform::WStringView text);
    static Variant Dispatch(IDispatch* object);
    static Variant Unknown(IUnknown* object);
    static Variant Error(SCODE code);
    // Takes over a BSTR / an interface reference the caller owns.
    static Variant AttachString(BSTR text);
    static Variant AttachDispatch(IDispatch* object);

    bool IsEmpty() const { return vt == VT_EMPTY; }
    void Clear();
    // The held string as a view (empty unless vt is VT_BSTR).
    platform::WStringView StringView() const {
        return vt == VT_BSTR ? BStrView(bstrVal) : platform::WStringView();
    }
};

using VARIANT = Variant;
using VARIANTARG = Variant;

// COM-style helpers. VariantCopy replaces dst by a copy of src (E_OUTOFMEMORY when a string copy fails).
void VariantInit(Variant* v);
HRESULT VariantClear(Variant* v);
HRESULT VariantCopy(Variant* dst, const Variant* src);

// Converts to the requested type: numbers, bools and strings between each other (strings parse as
// numbers in the C locale, "true"/"false" as bools), VT_EMPTY to zero / false / "", interface pointers
// through QueryInterface. DISP_E_TYPEMISMATCH when the value cannot take that type, DISP_E_OVERFLOW when a
// number is out of range of an integer type.
HRESULT VariantChangeType(Variant* dst, const Variant* src, VARTYPE vt);

// Equal type and equal value (strings by content, interfaces by identity).
bool VariantEquals(const Variant& a, const Variant& b);
