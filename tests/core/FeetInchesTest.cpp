/*
 * Checks the conversion between numbers and feet-and-inches text in both directions. Formatting is
 * tested for rounding to binary fractions, signs and extreme values, and parsing for accepted
 * spellings, rejected ones, units and the decimal separator. A final sweep sends formatted text
 * back through the parser and expects the same number. The display settings provider and the
 * separator are shared state, which the fixture resets after each test.
 */
#include <gtest/gtest.h>

#include "core/FeetInches.h"
#include "core/NumberText.h"
#include "core/UnitSystems.h"

namespace {

using platform::WString;

class FeetInchesTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetNumberDisplaySettingsProvider(nullptr);
        SetDecimalSeparator(u'.');
    }
};

// The value is turned into inches, rounded to the nearest fraction, and only then split into feet
// and inches. So 11.99 at eighths is 95.92, rounds to 96 eighths and carries over to 1' 0". A
// value that rounds to zero loses its sign, as -0.01 shows.
TEST_F(FeetInchesTest, FormatRoundsToBinaryFractions) {
    struct Case {
        double value;
        int unitSystem;
        // Power of two of the denominator: 3 means eighths, 4 sixteenths, 0 whole inches. For 5.3,
        // 3 bits give 42.4, so 42/8 or 5¼, and 4 bits give 84.8, so 85/16 or 5-5/16.
        int bits;
        const char16_t* expected;
    } cases[] = {
        {5.5, UnitSystem_Inches, 3, u"5\u00BD\""},
        {17.375, UnitSystem_Inches, 3, u"1' 5\u215C\""},
        {5.3, UnitSystem_Inches, 3, u"5\u00BC\""},
        {24, UnitSystem_Inches, 3, u"2' 0\""},
        {5.3, UnitSystem_Inches, 4, u"5-5/16\""},
        {0.0625, UnitSystem_Inches, 4, u"1/16\""},
        {3.09375, UnitSystem_Inches, 5, u"3-3/32\""},
        {-0.5, UnitSystem_Inches, 3, u"-\u00BD\""},
        {-5.5, UnitSystem_Inches, 3, u"-5\u00BD\""},
        {-17.375, UnitSystem_Inches, 3, u"-1' 5\u215C\""},
        {-12.5, UnitSystem_Inches, 3, u"-1' \u00BD\""},
        {0, UnitSystem_Inches, 3, u"0\""},
        {-0.01, UnitSystem_Inches, 3, u"0\""},
        {11.99, UnitSystem_Inches, 3, u"1' 0\""},
        {5.6, UnitSystem_Inches, 0, u"6\""},
        {2.5, UnitSystem_Inches, 0, u"3\""},
        {1.5, UnitSystem_Feet, 3, u"1' 6\""},
        {25.4, UnitSystem_Millimeters, 3, u"1\""},
        {7, UnitSystem_None, 3, u"7\""},
        {1.0 + 1.0 / 1024, UnitSystem_Inches, 10, u"1-1/1024\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFeetInches(c.value, c.unitSystem, c.bits), c.expected)
            << c.value << " with " << c.bits << " bits";
}

TEST_F(FeetInchesTest, FormatTakesTheUIPrecisionAndSurvivesExtremes) {
    // The last field is the fraction precision that a bits argument of -1 falls back to. With 1
    // bit, 5.3 is 10.6 halves, which rounds to 11 halves, or 5½.
    SetNumberDisplaySettingsProvider([] { return NumberDisplaySettings{2, false, 1}; });
    EXPECT_EQ(FormatFeetInches(5.3, UnitSystem_Inches, -1), u"5\u00BD\"");
    EXPECT_EQ(FormatFeetInches(1.0 / 3, UnitSystem_Inches, 99).back(), u'"'); // clamped, no overflow
    // Huge and non-number input must still yield text ending in the inch mark; the digits before
    // it are left open.
    EXPECT_EQ(FormatFeetInches(1e300, UnitSystem_Inches, 3).back(), u'"');
    EXPECT_EQ(FormatFeetInches(std::numeric_limits<double>::quiet_NaN(), UnitSystem_Inches, 3).back(), u'"');
}

// A lone number needs a mark, so "5" fails, but after a feet part the inch mark may be dropped, as
// in "5'6". A leading sign covers the whole length: "-1' 3"" is -(12 + 3) = -15. Whole and
// fraction need a blank or dash between them, so "51/2"" reads as 51 halves, or 25.5.
TEST_F(FeetInchesTest, ParseReadsFeetInchesAndFractions) {
    struct Case {
        const char16_t* text;
        bool ok;
        double inches;
    } cases[] = {
        {u"5'", true, 60},          {u"6\"", true, 6},
        {u"5'6", true, 66},         {u"5' 6-1/2\"", true, 66.5},
        {u" 5' 6\" ", true, 66},    {u"13/8\"", true, 1.625}, // thirteen eighths, not one and three eighths
        {u"51/2\"", true, 25.5},    {u"1 3/8\"", true, 1.375},
        {u"1-3/8\"", true, 1.375},  {u"5' 1 3/8\"", true, 61.375},
        {u"-1' 3\"", true, -15},    {u"+2'", true, 24},
        {u"-3/8\"", true, -0.375},  {u"5\u00BD\"", true, 5.5},
        {u"\u215E\"", true, 0.875}, {u"1' \u215C\"", true, 12.375},
        {u"6.5\"", true, 6.5},      {u"1.5'", true, 18},
        {u"5''", false, 0},         {u"6\"1", false, 0},
        {u"6\"5'", false, 0},       {u"5' 6\"\"", false, 0},
        {u"'", false, 0},           {u"\"", false, 0},
        {u"-\"", false, 0},         {u"", false, 0},
        {u"5", false, 0},           {u"1/0\"", false, 0},
        {u"1 2 3/4\"", false, 0},   {u"3/4/5\"", false, 0},
        {u"a'", false, 0},          {u"1.5 1/2\"", false, 0},
        {u"x 1/2\"", false, 0},     {u"2 -1/2\"", true, 2.5}, // dashes join whole and fraction
    };
    for (const Case& c : cases) {
        // The marker -99 is not an expected result in the table, so it reveals a failed parse that
        // wrote to the output.
        double value = -99;
        EXPECT_EQ(ParseFeetInches(c.text, UnitSystem_Inches, value), c.ok) << platform::ToUtf8(c.text);
        EXPECT_DOUBLE_EQ(value, c.ok ? c.inches : -99) << platform::ToUtf8(c.text);
    }
}

TEST_F(FeetInchesTest, ParseConvertsToTheUnitSystemAndLocale) {
    // The marks fix the unit of the text, and the unit system fixes the unit of the result: 6
    // inches become 0.5 feet, and one foot becomes 12 * 25.4 = 304.8 millimeters.
    double value = 0;
    ASSERT_TRUE(ParseFeetInches(u"6\"", UnitSystem_Feet, value));
    EXPECT_DOUBLE_EQ(value, 0.5);
    ASSERT_TRUE(ParseFeetInches(u"1'", UnitSystem_Millimeters, value));
    EXPECT_DOUBLE_EQ(value, 304.8);
    SetDecimalSeparator(u',');
    ASSERT_TRUE(ParseFeetInches(u"5,5\"", UnitSystem_Inches, value));
    EXPECT_DOUBLE_EQ(value, 5.5);
}

TEST_F(FeetInchesTest, FormattedTextReadsBack) {
    for (int bits : {3, 5}) {
        // A step of 1/8 or 1/32 is exact in binary, so the repeated addition gathers no error and
        // each value lies on the fraction grid. That is why the text can be expected to read back
        // as the same number.
        const double step = 1.0 / (1 << bits);
        for (double inches = -30; inches <= 30; inches += step) {
            WString text = FormatFeetInches(inches, UnitSystem_Inches, bits);
            double back = 1e9;
            ASSERT_TRUE(ParseFeetInches(text, UnitSystem_Inches, back)) << platform::ToUtf8(text);
            EXPECT_DOUBLE_EQ(back, inches) << platform::ToUtf8(text);
        }
    }
}

} // namespace
