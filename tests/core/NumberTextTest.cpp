/*
 * Tests the conversions between numbers and the text shown to or typed by a user: formatting,
 * parsing, operator prefixes, unit marks and positional placeholders. Formatting depends on two
 * process-wide settings, the display settings provider and the decimal separator, and ParseDouble
 * follows the separator as well. A test sets what it needs before converting, and the fixture puts
 * the defaults back afterwards. Most tests run a table of cases, and several start the output with
 * a marker value to show that a failed call leaves it alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/NumberText.h"

namespace {

using platform::WString;

// Installs display settings and a decimal separator for one test and restores the defaults after it.
class NumberTextTest : public ::testing::Test {
protected:
    // Both settings outlive the test object. Without this reset a comma set in one test would
    // change what the next one formats and parses.
    void TearDown() override {
        SetNumberDisplaySettingsProvider(nullptr);
        SetDecimalSeparator(u'.');
    }
    // The settings are captured by copy because the provider is called later, when this parameter
    // is gone.
    void UseSettings(NumberDisplaySettings settings) {
        SetNumberDisplaySettingsProvider([settings] { return settings; });
    }
};

TEST_F(NumberTextTest, FormatNumberTrimsAndSignsLikeTheUI) {
    struct Case {
        double value;
        int decimals;
        bool trailingZeros;
        const char16_t* expected;
    } cases[] = {
        {-0.001, 2, false, u"0"},
        {-0.001, 2, true, u"-0.00"},
        {3, 0, false, u"3"},
        {1.5, -1, false, u"1.5"},   // the UI's 2 places, zero trimmed
        {1.5, -1, true, u"1.50"},   // kept
        {100, 2, false, u"100"},    // zeros of the fraction only, then the point
        {100, 0, false, u"100"},    // no fraction: the integer's zeros stay
        {2.345, 1, false, u"2.3"},  // rounded
        {-2.75, 1, false, u"-2.8"}, // rounded away from zero
        {-0.4, 0, false, u"0"},     // "-0" from rounding
        {1234567.125, 3, false, u"1234567.125"},
    };
    for (const Case& c : cases) {
        // The first setting is the number of places used when a case passes -1, so 1.5 is
        // formatted as "1.50" and then trimmed to "1.5" unless trailing zeros are kept. Cases with
        // their own count ignore it.
        UseSettings({2, c.trailingZeros, 3});
        EXPECT_EQ(FormatNumber(c.value, c.decimals), c.expected)
            << c.value << " with " << c.decimals << " decimals";
    }
}

TEST_F(NumberTextTest, FormatNumberUsesTheUIPlacesAndTheLocaleSeparator) {
    UseSettings({4, false, 3});
    EXPECT_EQ(FormatNumber(1.23456, -1), u"1.2346");
    UseSettings({-3, false, 3}); // a negative setting counts as 0 places
    EXPECT_EQ(FormatNumber(1.6, -1), u"2");
    SetDecimalSeparator(u',');
    UseSettings({2, false, 3});
    EXPECT_EQ(FormatNumber(2.5, 2), u"2,5");
    // Three places give "-1234,500", and trimming leaves "-1234,5". No thousands separator is put
    // in.
    EXPECT_EQ(FormatNumber(-1234.5, 3), u"-1234,5");
    EXPECT_EQ(FormatNumber(7, 2), u"7");
}

// Blanks around the number are accepted, blanks inside it are not. A text that only starts like a
// number, such as "1e" or "12abc", fails as a whole instead of giving its leading part.
TEST_F(NumberTextTest, ParseDoubleReadsTheLocaleNotationOnly) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    } dotCases[] = {
        {u"2.5", true, 2.5},  {u"  -3 ", true, -3},       {u"+.5", true, 0.5}, {u"5.", true, 5},
        {u"1e3", true, 1000}, {u"-2.5E-2", true, -0.025}, {u"", false, 0},     {u"   ", false, 0},
        {u"2,5", false, 0},   {u"1e", false, 0},          {u".", false, 0},    {u"3 4", false, 0},
        {u"12abc", false, 0}, {u"0x10", false, 0},        {u"--3", false, 0},  {u"\u0665", false, 0},
    };
    for (const Case& c : dotCases) {
        // No case parses to -99, so finding it afterwards proves that a failed parse did not touch
        // the output.
        double value = -99;
        EXPECT_EQ(ParseDouble(c.text, value), c.ok) << platform::ToUtf8(c.text);
        EXPECT_EQ(value, c.ok ? c.value : -99) << platform::ToUtf8(c.text);
    }
    SetDecimalSeparator(u',');
    double value = 0;
    EXPECT_TRUE(ParseDouble(u"2,5", value));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(ParseDouble(u"2.5", value));
}

// Unlike ParseDouble, these accept no blanks at the ends: "1.25 " fails here. The unsigned form
// refuses signs as well, and a number too large for the type fails instead of wrapping.
TEST_F(NumberTextTest, LexicalConversionsTakeTheWholeText) {
    double d = 0;
    EXPECT_TRUE(TryLexicalDouble(u"-1.25", d));
    EXPECT_EQ(d, -1.25);
    EXPECT_FALSE(TryLexicalDouble(u"1.25 ", d));
    EXPECT_FALSE(TryLexicalDouble(u"", d));
    unsigned u = 7;
    EXPECT_TRUE(TryLexicalUnsigned(u"42", u));
    EXPECT_EQ(u, 42u);
    for (const char16_t* bad : {u"-1", u"+1", u" 4", u"4.0", u"", u"99999999999"})
        EXPECT_FALSE(TryLexicalUnsigned(bad, u)) << platform::ToUtf8(bad);
    EXPECT_EQ(u, 42u);
}

// The doubled signs have to be tried before the single plus, or "++2" would give length 1. A
// single minus is no operator, since "-2" is a plain negative number, so subtracting takes "--2".
TEST_F(NumberTextTest, OperatorPrefixesInTheirOrder) {
    struct Case {
        const char16_t* text;
        int code;
        int length;
    } cases[] = {
        {u"++2", OperatorPrefix_Add, 2},      {u"+2", OperatorPrefix_Add, 1},
        {u"--2", OperatorPrefix_Subtract, 2}, {u"-2", OperatorPrefix_None, 0},
        {u"*2", OperatorPrefix_Multiply, 1},  {u"/2", OperatorPrefix_Divide, 1},
        {u"2+3", OperatorPrefix_None, 0},     {u"", OperatorPrefix_None, 0},
        {u" +2", OperatorPrefix_None, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 to show that the length is also set, to 0, when no prefix is found.
        int length = -1;
        EXPECT_EQ(ParseOperatorPrefix(c.text, length), c.code) << platform::ToUtf8(c.text);
        EXPECT_EQ(length, c.length) << platform::ToUtf8(c.text);
        EXPECT_EQ(HasOperatorPrefix(c.text), c.code != OperatorPrefix_None);
    }
    double v = 5;
    // Division by zero is refused and the value keeps its 5.
    EXPECT_FALSE(ApplyOperatorPrefix(OperatorPrefix_Divide, 0, v));
    EXPECT_EQ(v, 5);
}

TEST_F(NumberTextTest, MarksAreFound) {
    EXPECT_TRUE(HasFeetInchMarks(u"5'"));
    EXPECT_TRUE(HasFeetInchMarks(u"6\""));
    EXPECT_FALSE(HasFeetInchMarks(u"5 6"));
    EXPECT_TRUE(HasAngleMark(u"10<45"));
    EXPECT_FALSE(HasAngleMark(u"10,45"));
}

// The numbers in the placeholders pick the argument, so a text may use them in another order.
// FormatString takes the argument count first, and that count must match the arguments that
// follow.
TEST_F(NumberTextTest, FormatStringFillsPositionalPlaceholders) {
    EXPECT_EQ(FormatStringV(u"%1% objects", {u"3"}), u"3 objects");
    EXPECT_EQ(FormatStringV(u"%2% of %1%", {u"a", u"b"}), u"b of a");
    EXPECT_EQ(FormatStringV(u"%1%-%2%!", {u"x"}), u"x-!");                  // missing prints nothing
    EXPECT_EQ(FormatStringV(u"%1%", {u"x", u"y", u"z"}), u"x");             // extras ignored
    EXPECT_EQ(FormatStringV(u"%1% \u00BD", {u"\u215B"}), u"\u215B \u00BD"); // beyond ASCII
    EXPECT_EQ(FormatStringV(u"50% off %1", {u"x"}), u"");                   // malformed
    EXPECT_EQ(FormatString(u"%1% and %2%", 2, u"p", u"q"), u"p and q");
    EXPECT_EQ(FormatString(u"none", 0), u"none");
}

} // namespace
