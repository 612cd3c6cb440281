// Length-prefixed UTF-16 strings of the scripting boundary. A null BSTR is the empty string.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/Text.h"

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new string holding a copy of the units (null when out of memory). The text is NUL-terminated and may
// hold NULs inside.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocString(platform::WStringView text);
void SysFreeString(BSTR text);
// The count of UTF-16 units; 0 for null.
std::uint32_t SysStringLen(const OLECHAR* text);
// The text as a view (empty for null).
platform::WStringView BStrView(const OLECHAR* text);

// Owns one BSTR.
class BStr {
public:
    BStr() = default;
    BStr(platform::WStringView text) : m_str(SysAllocString(text)) {}
    BStr(const char16_t* text) : m_str(SysAllocString(text)) {}
    BStr(const BStr& other) : m_str(other.m_str ? SysAllocStringLen(other.m_str, other.Length()) : nullptr) {}
    BStr(BStr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    BStr& operator=(BStr other) noexcept {
        std::swap(m_str, other.m_str);
        return *this;
    }
    ~BStr() { SysFreeString(m_str); }

    // Takes ownership of a raw string.
    static BStr Attach(BSTR text) {
        BStr s;
        s.m_str = text;
        return s;
    }
    // Gives up ownership.
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    // A fresh copy for an out argument.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, Length()) : nullptr; }
    // Frees the held string and gives its slot for an out argument.
    BSTR* operator&() {
        SysFreeString(std::exchange(m_str, nullptr));
        return &m_str;
    }

    BSTR Get() const { return m_str; }
    operator BSTR() const { return m_str; }
    std::uint32_t Length() const { return SysStringLen(m_str); }
    bool IsEmpty() const { return Length() == 0; }
    platform::WStringView View() const { return BStrView(m_str); }
    platform::WString Str() const { return platform::WString(View()); }

private:
    BSTR m_str = nullptr;
};
