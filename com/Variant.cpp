/*
 * Implements the lifetime, copying, conversion and comparison of Variant, a tagged 8-byte union.
 * The tag decides ownership: Clear frees a string or releases an interface by looking at vt, so vt
 * and the union must change together. Copies go through CopyInto, and moves empty their source so
 * that one owner remains. VariantChangeType sorts both types into a Kind, handles the special
 * kinds first and sends most numeric results through a double to StoreNumber. Results are built in
 * a temporary and moved into the destination last, so source and destination may be the same
 * object.
 */
#include "com/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "com/Dispatch.h"

namespace {

// These two tags hold a counted reference. Both are handled through punkVal, whichever of the two
// pointer members was written.
bool IsInterface(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// Copies the raw bits and adds what the copy owns.
void CopyInto(Variant& dst, const Variant& src) {
    // The destination must own nothing on entry, since its old bits are overwritten without being
    // released. Copying llVal carries the whole union whatever the tag; the branches below then
    // give the copy its own string or reference.
    dst.vt = src.vt;
    dst.llVal = src.llVal;
    if (src.vt == VT_BSTR) {
        // SysStringLen supplies the length, so characters after an embedded null are copied too. A
        // null string stays a null VT_BSTR and is not taken for a failed allocation.
        dst.bstrVal = src.bstrVal ? SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal)) : nullptr;
        if (src.bstrVal && !dst.bstrVal) {
            // A constructor has no result to report failure with, so a failed string copy turns
            // into an error value. VariantCopy recognises it by a VT_ERROR copy of a VT_BSTR
            // source.
            dst.vt = VT_ERROR;
            dst.scode = E_OUTOFMEMORY;
        }
    } else if (IsInterface(src.vt) && src.punkVal) {
        src.punkVal->AddRef();
    }
}

} // namespace

Variant::Variant(const Variant& other) : llVal(0) {
    CopyInto(*this, other);
}

Variant::Variant(Variant&& other) noexcept : vt(other.vt), llVal(other.llVal) {
    // Emptying the source keeps its destructor from freeing what now belongs to this value.
    other.vt = VT_EMPTY;
    other.llVal = 0;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is complete before the old value is released, so this still works when the old
        // value holds the last reference keeping other alive.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this test a self-move would clear the value and then take over the emptied remains.
    if (this != &other) {
        Clear();
        vt = other.vt;
        llVal = other.llVal;
        other.vt = VT_EMPTY;
        other.llVal = 0;
    }
    return *this;
}

Variant::~Variant() {
    Clear();
}

void Variant::Clear() {
    if (vt == VT_BSTR)
        SysFreeString(bstrVal);
    else if (IsInterface(vt) && punkVal)
        punkVal->Release();
    // Resetting the tag makes a second Clear, or the destructor after it, release nothing.
    vt = VT_EMPTY;
    llVal = 0;
}

Variant Variant::Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}
Variant Variant::Bool(bool value) {
    Variant v;
    v.vt = VT_BOOL;
    // True is stored as -1, not 1, and ReadReal and VariantEquals treat any nonzero boolVal as
    // true.
    v.boolVal = ToVariantBool(value);
    return v;
}
Variant Variant::Int(std::int32_t value) {
    Variant v;
    // Variant's constructor has zeroed llVal, so the bytes that a narrower member does not write
    // are defined when a later copy carries the whole union.
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
Variant Variant::UInt(std::uint32_t value) {
    Variant v;
    v.vt = VT_UI4;
    v.ulVal = value;
    return v;
}
Variant Variant::Int64(std::int64_t value) {
    Variant v;
    v.vt = VT_I8;
    v.llVal = value;
    return v;
}
Variant Variant::Double(double value) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}
Variant Variant::String(platform::WStringView text) {
    // A failed allocation gives a VT_BSTR with a null pointer; callers that care must test
    // bstrVal, as VariantChangeType does.
    return AttachString(SysAllocString(text));
}
Variant Variant::AttachString(BSTR text) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}
Variant Variant::Dispatch(IDispatch* object) {
    // The reference added here is the one Clear releases later; the caller keeps its own.
    // AttachDispatch adds none and consumes the caller's.
    if (object)
        object->AddRef();
    return AttachDispatch(object);
}
Variant Variant::AttachDispatch(IDispatch* object) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}
Variant Variant::Unknown(IUnknown* object) {
    if (object)
        object->AddRef();
    Variant v;
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    return v;
}
Variant Variant::Error(SCODE code) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}

void VariantInit(Variant* v) {
    // Sets the value to empty without releasing anything, so it suits raw storage. A Variant that
    // already holds a string or reference needs VariantClear instead.
    if (v) {
        v->vt = VT_EMPTY;
        v->llVal = 0;
    }
}

HRESULT VariantClear(Variant* v) {
    if (!v)
        return E_POINTER;
    v->Clear();
    return S_OK;
}

HRESULT VariantCopy(Variant* dst, const Variant* src) {
    if (!dst || !src)
        return E_POINTER;
    if (dst == src)
        return S_OK;
    Variant copy;
    CopyInto(copy, *src);
    // The source was a string but the copy is an error, so the allocation failed. The destination
    // is left empty, not with its former value.
    if (copy.vt == VT_ERROR && src->vt == VT_BSTR) {
        dst->Clear();
        return E_OUTOFMEMORY;
    }
    *dst = std::move(copy);
    return S_OK;
}

namespace {

enum class Kind { Signed, Unsigned, Real, Bool, String, Interface, Empty, Null, Error, Other };

// Groups the tags by how they convert. Dates count as reals, and tags meant for member
// descriptions, such as VT_VARIANT and VT_VOID, fall to Other, which VariantChangeType rejects.
Kind KindOf(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
        return Kind::Signed;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
        return Kind::Unsigned;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return Kind::Real;
    case VT_BOOL:
        return Kind::Bool;
    case VT_BSTR:
        return Kind::String;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return Kind::Interface;
    case VT_EMPTY:
        return Kind::Empty;
    case VT_NULL:
        return Kind::Null;
    case VT_ERROR:
        return Kind::Error;
    default:
        return Kind::Other;
    }
}

// Widens a numeric or bool value to double. 64-bit integers beyond 2^53 may be rounded, so callers
// that need every digit read llVal or ullVal directly.
double ReadReal(const Variant& v) {
    switch (v.vt) {
    case VT_I1:
        return v.cVal;
    case VT_I2:
        return v.iVal;
    case VT_I4:
    case VT_INT:
        return v.lVal;
    case VT_I8:
        return static_cast<double>(v.llVal);
    case VT_UI1:
        return v.bVal;
    case VT_UI2:
        return v.uiVal;
    case VT_UI4:
    case VT_UINT:
        return v.ulVal;
    case VT_UI8:
        return static_cast<double>(v.ullVal);
    case VT_R4:
        return v.fltVal;
    case VT_R8:
    case VT_DATE:
        return v.dblVal;
    case VT_BOOL:
        // Script true is -1 as a number, so converting it to VT_I4 gives -1, while converting it
        // to VT_UI1 fails with DISP_E_OVERFLOW.
        return v.boolVal ? -1.0 : 0.0;
    default:
        return 0.0;
    }
}

bool ParseNumber(platform::WStringView text, double* out) {
    std::string narrow = platform::ToUtf8(platform::Trim(text));
    if (narrow.empty())
        return false;
    const char* begin = narrow.data();
    const char* end = begin + narrow.size();
    // from_chars does not accept a leading plus sign, so it is stepped over first.
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *out);
    // The whole trimmed text must be consumed: "12" parses, "12abc" does not. On failure the
    // output may already have been written and must be ignored.
    return ec == std::errc() && ptr == end;
}

platform::WString FormatReal(double value) {
    // Negative zero also compares equal to 0, so it prints without a sign.
    if (value == 0)
        return u"0";
    char buf[32];
    // Fifteen digits give the short form where it is exact enough: 0.1 prints as 0.1. If reading
    // the text back gives another double, 17 digits are used, so one third prints as
    // 0.33333333333333331.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    double back = 0;
    std::from_chars(buf, buf + std::strlen(buf), back);
    if (back != value)
        std::snprintf(buf, sizeof buf, "%.17g", value);
    return platform::FromUtf8(buf);
}

// Stores a number into an integer or real type, checking the range.
HRESULT StoreNumber(Variant* dst, double value, VARTYPE vt) {
    auto fits = [&](double lo, double hi) { return !std::isnan(value) && value >= lo && value <= hi; };
    // Integers are rounded, not truncated. In the default rounding mode ties go to the even
    // neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    double r = std::nearbyint(value);
    // The result is built apart, so a range or type failure returns with the destination
    // untouched.
    Variant v;
    v.vt = vt;
    switch (vt) {
    case VT_I1:
        if (!fits(-128.5, 127.5))
            return DISP_E_OVERFLOW;
        v.cVal = static_cast<std::int8_t>(r);
        break;
    case VT_I2:
        if (!fits(-32768.5, 32767.5))
            return DISP_E_OVERFLOW;
        v.iVal = static_cast<std::int16_t>(r);
        break;
    case VT_I4:
    case VT_INT:
        if (!fits(-2147483648.5, 2147483647.5))
            return DISP_E_OVERFLOW;
        v.lVal = static_cast<std::int32_t>(r);
        break;
    case VT_I8:
        if (!fits(-9.2233720368547758e18, 9.2233720368547748e18))
            return DISP_E_OVERFLOW;
        v.llVal = static_cast<std::int64_t>(r);
        break;
    case VT_UI1:
        if (!fits(-0.5, 255.5))
            return DISP_E_OVERFLOW;
        v.bVal = static_cast<std::uint8_t>(r);
        break;
    case VT_UI2:
        if (!fits(-0.5, 65535.5))
            return DISP_E_OVERFLOW;
        v.uiVal = static_cast<std::uint16_t>(r);
        break;
    case VT_UI4:
    case VT_UINT:
        if (!fits(-0.5, 4294967295.5))
            return DISP_E_OVERFLOW;
        v.ulVal = static_cast<std::uint32_t>(r);
        break;
    case VT_UI8:
        if (!fits(-0.5, 1.8446744073709550e19))
            return DISP_E_OVERFLOW;
        v.ullVal = static_cast<std::uint64_t>(r);
        break;
    case VT_R4:
        v.fltVal = static_cast<float>(value);
        break;
    case VT_R8:
    case VT_DATE:
        v.dblVal = value;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    *dst = std::move(v);
    return S_OK;
}

} // namespace

HRESULT VariantChangeType(Variant* dst, const Variant* src, VARTYPE vt) {
    if (!dst || !src)
        return E_POINTER;
    // An equal tag is a plain copy, tested before the kinds, so it succeeds even for tags that
    // cannot be converted.
    if (src->vt == vt)
        return VariantCopy(dst, src);
    Kind from = KindOf(src->vt);
    Kind to = KindOf(vt);
    if (from == Kind::Other || to == Kind::Other)
        return DISP_E_BADVARTYPE;
    // Empty and null targets accept a source of any known kind, even an error or an interface, so
    // they come before the mismatch test below.
    if (to == Kind::Empty) {
        dst->Clear();
        return S_OK;
    }
    if (to == Kind::Null) {
        *dst = Variant::Null();
        return S_OK;
    }
    if (from == Kind::Null || from == Kind::Error || to == Kind::Error)
        return DISP_E_TYPEMISMATCH;
    if (to == Kind::Interface) {
        if (from == Kind::Empty) {
            Variant v;
            v.vt = vt;
            v.punkVal = nullptr;
            *dst = std::move(v);
            return S_OK;
        }
        if (from != Kind::Interface)
            return DISP_E_TYPEMISMATCH;
        // QueryInterface returns a reference of its own, which v takes over without another
        // AddRef. A null source pointer stays null under the new tag.
        Variant v;
        v.vt = vt;
        v.punkVal = nullptr;
        if (src->punkVal) {
            void* out = nullptr;
            if (FAILED(
                    src->punkVal->QueryInterface(vt == VT_DISPATCH ? IDispatch::kIid : IUnknown::kIid, &out)))
                return DISP_E_TYPEMISMATCH;
            v.punkVal = static_cast<IUnknown*>(out);
        }
        *dst = std::move(v);
        return S_OK;
    }
    if (from == Kind::Interface)
        return DISP_E_TYPEMISMATCH;
    if (to == Kind::String) {
        // 64-bit integers are printed from the integer itself, because a double would turn
        // 9007199254740993 into 9007199254740992. An empty source leaves the text empty.
        platform::WString text;
        if (from == Kind::Bool)
            text = src->boolVal ? u"True" : u"False";
        else if (from == Kind::Signed && src->vt == VT_I8)
            text = platform::FromUtf8(std::to_string(src->llVal));
        else if (from == Kind::Unsigned && src->vt == VT_UI8)
            text = platform::FromUtf8(std::to_string(src->ullVal));
        else if (from != Kind::Empty)
            text = FormatReal(ReadReal(*src));
        Variant v = Variant::String(text);
        if (!v.bstrVal)
            return E_OUTOFMEMORY;
        *dst = std::move(v);
        return S_OK;
    }
    if (to == Kind::Bool) {
        bool value = false;
        // The words are tried before numbers, so "TRUE" and "2.5" both give true, "0" gives false
        // and "yes" is a mismatch.
        if (from == Kind::String) {
            platform::WString t = platform::Trim(src->StringView());
            double d = 0;
            if (platform::EqualsNoCase(t, u"true"))
                value = true;
            else if (platform::EqualsNoCase(t, u"false"))
                value = false;
            else if (ParseNumber(t, &d))
                value = d != 0;
            else
                return DISP_E_TYPEMISMATCH;
        } else if (from != Kind::Empty) {
            value = ReadReal(*src) != 0;
        }
        *dst = Variant::Bool(value);
        return S_OK;
    }
    // Numbers.
    double value = 0;
    if (from == Kind::String) {
        if (!ParseNumber(src->StringView(), &value))
            return DISP_E_TYPEMISMATCH;
    } else if (from == Kind::Signed && src->vt == VT_I8 && (vt == VT_I8 || vt == VT_UI8)) {
        // Between these two types the 64 bits are copied directly, since a double could lose low
        // digits. A value that is not negative has the same bits in both types.
        if (vt == VT_UI8 && src->llVal < 0)
            return DISP_E_OVERFLOW;
        Variant v;
        v.vt = vt;
        v.llVal = src->llVal;
        *dst = std::move(v);
        return S_OK;
    } else if (from != Kind::Empty) {
        value = ReadReal(*src);
    }
    return StoreNumber(dst, value, vt);
}

bool VariantEquals(const Variant& a, const Variant& b) {
    // Types are not converted for the comparison: a VT_I4 of 5 and a VT_I8 of 5 differ.
    if (a.vt != b.vt)
        return false;
    switch (KindOf(a.vt)) {
    case Kind::Empty:
    case Kind::Null:
        return true;
    case Kind::String:
        return a.StringView() == b.StringView();
    case Kind::Interface:
        // One object can hand out different pointers for different interfaces, so both are reduced
        // to their IUnknown first. Two null pointers are equal.
        return IdentityOf(a.punkVal) == IdentityOf(b.punkVal);
    case Kind::Error:
        return a.scode == b.scode;
    case Kind::Bool:
        return (a.boolVal != 0) == (b.boolVal != 0);
    case Kind::Real:
        return ReadReal(a) == ReadReal(b);
    default:
        // 64-bit integers are compared as whole bits, as two neighbouring large values could round
        // to the same double.
        return a.vt == VT_I8 || a.vt == VT_UI8 ? a.llVal == b.llVal : ReadReal(a) == ReadReal(b);
    }
}
