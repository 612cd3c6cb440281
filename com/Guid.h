// 16-byte globally unique ids: interface ids, class ids, object ids.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"

// The default value is all zeros and so equals GUID_NULL.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    // Compares the fields in declaration order, Data1 first, which gives a total order fit for
    // sorted containers.
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional, hex digits of either case).
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(platform::WStringView text);
// The braced, lower-case form.
std::string FormatGuid(const GUID& guid);
platform::WString FormatGuidW(const GUID& guid);

// A compile-time GUID from its braced text, for tables of constants.
constexpr GUID MakeGuid(const char (&text)[39]) {
    auto hex = [](char c) -> std::uint32_t {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // A throw cannot be part of a constant expression, so a bad digit in a constexpr
        // initialiser stops the build.
        throw "bad hex digit in GUID";
    };
    // Reads a run of digits as one number, most significant first: "c0" gives 12 * 16 + 0 = 192.
    auto read = [&](int pos, int digits) {
        std::uint32_t v = 0;
        for (int i = 0; i < digits; ++i)
            v = v * 16 + hex(text[pos + i]);
        return v;
    };
    // The array type already fixes the length at 38 characters plus the NUL, so only the
    // punctuation needs checking.
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "bad GUID text";
    GUID g;
    g.Data1 = read(1, 8);
    g.Data2 = static_cast<std::uint16_t>(read(10, 4));
    g.Data3 = static_cast<std::uint16_t>(read(15, 4));
    g.Data4[0] = static_cast<std::uint8_t>(read(20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(read(22, 2));
    // The last group starts at 25; i = 5 reads positions 35 and 36, just before the closing brace.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(read(25 + 2 * i, 2));
    return g;
}
