/*
 * Allocates, frees and measures length-prefixed strings. The pointer handed out lies four bytes
 * into the malloc block, so SysFreeString and SysStringLen step back over the prefix and must only
 * get pointers made here.
 */
#include "com/BStr.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Layout: a 32-bit byte count, the units, a NUL unit. The BSTR points at the first unit.

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
    // With two-byte units the limit is 0x3ffffff8 units, so the byte count, the prefix and the NUL
    // together stay below 2^31.
    if (length > (0x7ffffff0u / sizeof(OLECHAR)))
        return nullptr;
    auto* block =
        static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    // The count leaves out the NUL: "abc" stores 6, and SysStringLen divides that back to 3.
    block[0] = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
    auto* units = reinterpret_cast<OLECHAR*>(block + 1);
    if (text)
        std::memcpy(units, text, length * sizeof(OLECHAR));
    else
        std::memset(units, 0, length * sizeof(OLECHAR));
    units[length] = 0;
    return units;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
}

// An empty view gives a non-null string of length 0, unlike a null pointer in the overload above.
BSTR SysAllocString(platform::WStringView text) {
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
}

std::uint32_t SysStringLen(const OLECHAR* text) {
    if (!text)
        return 0;
    return reinterpret_cast<const std::uint32_t*>(text)[-1] / static_cast<std::uint32_t>(sizeof(OLECHAR));
}

platform::WStringView BStrView(const OLECHAR* text) {
    return text ? platform::WStringView(text, SysStringLen(text)) : platform::WStringView();
}
