/*
 * Pins down the COM value types: GUID text conversion, counted strings, and variants with their
 * copies and type conversions. GUID parsing and variant conversion run through tables of inputs
 * and expected results, so a new case is one more row. The string and variant tests compare buffer
 * pointers as well as contents, because a copy must own its own memory.
 */
#include <gtest/gtest.h>

#include "com/BStr.h"
#include "com/Guid.h"
#include "com/HResult.h"
#include "com/Variant.h"

TEST(GuidTest, ParsesAndFormatsRoundTrip) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"{a6bb105d-a1df-4654-8593-369ece622b8b}", true},
        {"A6BB105D-A1DF-4654-8593-369ECE622B8B", true},
        {"{a6bb105d-a1df-4654-8593-369ece622b8}", false},
        {"{a6bb105d-a1df-4654-8593-369ece622b8bx", false},
        {"{a6bb105d_a1df-4654-8593-369ece622b8b}", false},
        {"{g6bb105d-a1df-4654-8593-369ece622b8b}", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto g = ParseGuid(std::string_view(c.text));
        EXPECT_EQ(g.has_value(), c.valid) << c.text;
        // Both accepted spellings, with braces in lower case and without braces in upper case,
        // must come out in the one braced lower-case form.
        if (g) {
            EXPECT_EQ(FormatGuid(*g), "{a6bb105d-a1df-4654-8593-369ece622b8b}");
        }
    }
    // Being constexpr, the text is parsed at compile time.
    constexpr GUID lib = MakeGuid("{a6bb105d-a1df-4654-8593-369ece622b8b}");
    EXPECT_EQ(lib.Data1, 0xa6bb105du);
    EXPECT_EQ(lib.Data4[7], 0x8b);
    EXPECT_EQ(ParseGuid(FormatGuidW(lib)), lib);
    EXPECT_EQ(FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_NE(lib, GUID_NULL);
}

TEST(BStrTest, KeepsLengthAndEmbeddedNul) {
    const char16_t text[] = {u'a', 0, u'b'};
    // The length is passed explicitly, so the zero in the middle counts as a character; a scan for
    // the terminator would stop after one.
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(BStrView(s), platform::WStringView(text, 3));
    // The terminator sits just past the three counted characters.
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BStr a(u"hello");
    BStr b = a;
    // With a shared buffer, both destructors would free the same string.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(b.Str(), u"hello");
    BStr empty;
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(VariantTest, CopiesOwnStrings) {
    Variant a = Variant::String(u"text");
    Variant b = a;
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_TRUE(VariantEquals(a, b));
    Variant c = std::move(a);
    // The move must empty the source, or a and c would both own the string.
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(c.StringView(), u"text");
}

TEST(VariantTest, ChangeTypeTable) {
    struct Case {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        Variant expected;
    };
    // Rows worth knowing: 2.5 gives 2 but 3.5 gives 4, since ties go to the even number; 3e9 is
    // above the VT_I4 maximum of 2147483647; true becomes -1 because VARIANT_TRUE is -1. An empty
    // variant converts to 0, while a null one is refused.
    const Case cases[] = {
        {Variant::Int(3), VT_R8, S_OK, Variant::Double(3)},
        {Variant::Double(2.5), VT_I4, S_OK, Variant::Int(2)}, // to nearest, ties to even
        {Variant::Double(3.5), VT_I4, S_OK, Variant::Int(4)},
        {Variant::Double(-1), VT_UI4, DISP_E_OVERFLOW, Variant()},
        {Variant::Double(3e9), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant::String(u" 12.5 "), VT_R8, S_OK, Variant::Double(12.5)},
        {Variant::String(u"12x"), VT_R8, DISP_E_TYPEMISMATCH, Variant()},
        {Variant::String(u"true"), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::String(u"0"), VT_BOOL, S_OK, Variant::Bool(false)},
        {Variant::Bool(true), VT_I4, S_OK, Variant::Int(-1)},
        {Variant::Double(0.1), VT_BSTR, S_OK, Variant::String(u"0.1")},
        {Variant::Double(-0.0), VT_BSTR, S_OK, Variant::String(u"0")},
        {Variant(), VT_R8, S_OK, Variant::Double(0)},
        {Variant::Null(), VT_R8, DISP_E_TYPEMISMATCH, Variant()},
        {Variant::Int(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, Variant()},
        {Variant::Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
    };
    int row = 0;
    for (const auto& c : cases) {
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &c.from, c.to), c.hr) << "row " << row;
        // Rows that fail check only the HRESULT; their expected value is a filler.
        if (SUCCEEDED(c.hr)) {
            EXPECT_TRUE(VariantEquals(out, c.expected)) << "row " << row;
        }
        ++row;
    }
}
