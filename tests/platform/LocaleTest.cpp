/*
 * Checks the decimal separator lookup, then stores and reads data in an in-process clipboard and
 * routes the global clipboard to it.
 */
#include "platform/Locale.h"
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

TEST(LocaleTest, DecimalSeparatorFallsBackToPoint) {
    EXPECT_EQ(platform::GetDecimalSeparatorOfLocale("C"), u'.');
    EXPECT_EQ(platform::GetDecimalSeparatorOfLocale("no_SUCH.locale"), u'.');
    EXPECT_EQ(platform::GetDecimalSeparatorOfLocale(nullptr), u'.');
    platform::WChar user = platform::GetUserDecimalSeparator();
    // The result depends on the machine's settings, so the check accepts a point, a comma or a
    // character outside ASCII.
    EXPECT_TRUE(user == u'.' || user == u',' || user > 0x7F) << int(user);
}

TEST(ClipboardTest, FormatsAndText) {
    platform::InProcessClipboard clipboard;
    clipboard.SetData(0xC001, std::string("\x00\x01\x02", 3));
    clipboard.SetText(u"text \u00e9");
    EXPECT_EQ(clipboard.GetData(0xC001), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(clipboard.GetText(), u"text \u00e9");
    // Six UTF-16 units and a terminating NUL, two bytes each, make 14.
    EXPECT_EQ(clipboard.GetData(platform::kClipboardUnicodeText)->size(), 14u);
    clipboard.Empty();
    EXPECT_FALSE(clipboard.HasFormat(0xC001));
    EXPECT_EQ(clipboard.GetText(), std::nullopt);

    platform::SetClipboard(&clipboard);
    platform::GetClipboard().SetText(u"routed");
    EXPECT_EQ(clipboard.GetText(), u"routed");
    // Must come before the local clipboard is destroyed, or the global pointer would dangle.
    platform::SetClipboard(nullptr);
    EXPECT_NE(&platform::GetClipboard(), &clipboard);
}
