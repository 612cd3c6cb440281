/*
 * Converts GUIDs between text and the struct. Both parsers end in the narrow one, which collects
 * 16 bytes in text order and then builds the fields; any malformed input gives nullopt. FormatGuid
 * writes the braced form, which ParseGuid reads back to the same value.
 */
#include "com/Guid.h"

#include <cstdio>

std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        // 38 characters are the 36 of the bare form plus two braces, so one brace alone fails the
        // length check below.
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // The digit groups (8, 4, 4, 4, 12) are all even, so a pair never straddles a dash and the
        // last one reads indexes 34 and 35.
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // Shifting puts the first byte highest whatever the machine's byte order: "00020400" becomes
    // 0x00020400.
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

std::optional<GUID> ParseGuid(platform::WStringView text) {
    std::string narrow;
    for (char16_t c : text) {
        // Without this check the narrowing cast could turn U+0130 into '0' and accept a wrong
        // text.
        if (c > 0x7f)
            return std::nullopt;
        narrow += static_cast<char>(c);
    }
    return ParseGuid(std::string_view(narrow));
}

std::string FormatGuid(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return buf;
}

platform::WString FormatGuidW(const GUID& guid) {
    return platform::FromUtf8(FormatGuid(guid));
}
