/*
 * Checks conversion between UTF-8 and UTF-16, comparison without case, and trimming.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Text, Utf8RoundTripKeepsEveryUnit) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.wide), c.narrow);
        EXPECT_EQ(FromUtf8(c.narrow), c.wide);
    }
}

// E9 would start a three-byte sequence, but z cannot continue it, so the byte alone becomes
// U+00E9. In the other direction a lone surrogate has no UTF-8 form and turns into U+FFFD.
TEST(Text, InvalidUtf8BytesAreKeptAsLatin1) {
    EXPECT_EQ(FromUtf8("a\xe9z"), u"a\u00e9z");
    EXPECT_EQ(FromUtf8("\xc3"), u"\u00c3");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(Text, CaseInsensitiveComparison) {
    EXPECT_TRUE(EqualsNoCase(u"Mesh Export", u"MESH export"));
    EXPECT_TRUE(EqualsNoCase(u"\u00c9t\u00e9", u"\u00e9T\u00c9"));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abd"));
    // Unfolded, a (0x61) would sort after A (0x41) and the sign would flip.
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_EQ(CompareNoCase(u"ab", u"AB"), 0);
    EXPECT_GT(CompareNoCase(u"abc", u"AB"), 0);
    EXPECT_EQ(Trim(u" \t x y \r\n"), u"x y");
}
