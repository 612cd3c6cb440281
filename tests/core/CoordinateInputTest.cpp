/*
 * Checks how typed text becomes coordinates, distances, polar points and lists of expressions, and
 * how a distance is turned back into text. The results depend on shared state, the document's
 * units and display and the decimal separator, so the fixture puts these back after each test.
 * Most tests run a table of cases through one parser. Outputs are preset to values the cases do
 * not expect, which shows whether a refused text left them alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/CoordinateInput.h"
#include "core/NumberText.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"

namespace {

using platform::WString;

// Sets the document's units for one test and restores them and the separator after it.
class CoordinateInputTest : public ::testing::Test {
protected:
    // Saves the units before changing them, then starts without a unit system, so feet marks and
    // labels are refused until a test picks units.
    void SetUp() override {
        GeometryDatabase* db = GetGeometryDatabase();
        m_units = db->GetUnits();
        m_display = db->GetDistanceDisplay();
        UseUnits(UnitSystem_None);
    }
    // The separator is set back to the point and not to a saved value; a test that changes it
    // relies on this.
    void TearDown() override {
        GetGeometryDatabase()->SetUnits(m_units, m_display);
        SetDecimalSeparator(u'.');
    }
    void UseUnits(int units, int display = DistanceDisplay_Decimal) {
        GetGeometryDatabase()->SetUnits(units, display);
    }

private:
    int m_units = 0;
    int m_display = 0;
};

// The coordinates count only when the text is accepted. A text with two values expects z = 0.
struct PointCase {
    const char16_t* text;
    bool ok;
    double x, y, z;
};

// The outputs start at -1, so a parser that stores the first value of "1 b" before it meets the b
// is caught.
void CheckCoordinates(const PointCase& c) {
    double x = -1, y = -1, z = -1;
    EXPECT_EQ(ParseCoordinates(c.text, x, y, z), c.ok) << platform::ToUtf8(c.text);
    if (c.ok) {
        EXPECT_NEAR(x, c.x, 1e-12) << platform::ToUtf8(c.text);
        EXPECT_NEAR(y, c.y, 1e-12) << platform::ToUtf8(c.text);
        EXPECT_NEAR(z, c.z, 1e-12) << platform::ToUtf8(c.text);
    } else {
        EXPECT_TRUE(x == -1 && y == -1 && z == -1) << platform::ToUtf8(c.text) << ": outputs changed";
    }
}

// A lone 0 means the origin, while any other lone value in the table is refused. Empty fields are
// skipped, so "1,,2" gives 1 and 2; the expression list further down refuses the same text.
TEST_F(CoordinateInputTest, CoordinatesTakeOneToThreeValues) {
    const PointCase cases[] = {
        {u"1 2 3", true, 1, 2, 3},     {u"1,2", true, 1, 2, 0},    {u" 1.5\t-2 ", true, 1.5, -2, 0},
        {u"0", true, 0, 0, 0},         {u"5", false, 0, 0, 0},     {u"1 2 3 4", false, 0, 0, 0},
        {u"", false, 0, 0, 0},         {u"1 b", false, 0, 0, 0},   {u"1,,2", true, 1, 2, 0},
        {u"1\n2\r\n3", true, 1, 2, 3}, {u"5mm 2", false, 0, 0, 0}, // no unit system: no labels
    };
    for (const PointCase& c : cases)
        CheckCoordinates(c);
}

TEST_F(CoordinateInputTest, CommaSeparatorMakesBlanksTheOnlySeparator) {
    // The comma now belongs to the number: "1,5 2" is 1.5 and 2, "1,5,2" is one malformed number,
    // and the point in "1.5 2" no longer reads as a decimal mark.
    SetDecimalSeparator(u',');
    const PointCase cases[] = {
        {u"1,5 2", true, 1.5, 2, 0},
        {u"1,5 2,25 -3", true, 1.5, 2.25, -3},
        {u"1,5,2", false, 0, 0, 0},
        {u"1.5 2", false, 0, 0, 0},
    };
    for (const PointCase& c : cases)
        CheckCoordinates(c);
}

struct DistanceCase {
    int units;
    const char16_t* text;
    bool ok;
    double value;
};

// Changes the document's units for each case and does not restore them, so it may be called only
// from tests of the fixture above.
void CheckDistance(const DistanceCase& c) {
    GetGeometryDatabase()->SetUnits(c.units, DistanceDisplay_Decimal);
    double value = -99;
    EXPECT_EQ(ParseDistance(c.text, value), c.ok) << platform::ToUtf8(c.text);
    if (c.ok)
        EXPECT_NEAR(value, c.value, 1e-9) << platform::ToUtf8(c.text);
    else
        EXPECT_EQ(value, -99) << platform::ToUtf8(c.text);
}

TEST_F(CoordinateInputTest, DistancesReadFeetInchesInTheDocumentUnits) {
    const DistanceCase cases[] = {
        {UnitSystem_None, u"2.5", true, 2.5},         {UnitSystem_None, u"5mm", false, 0},
        {UnitSystem_None, u"5'", false, 0},           {UnitSystem_Inches, u"5' 6\"", true, 66},
        {UnitSystem_Inches, u"5xyz", false, 0},       {UnitSystem_Inches, u"m", false, 0},
        {UnitSystem_Millimeters, u"1'", true, 304.8}, {UnitSystem_Feet, u"-6\"", true, -0.5},
    };
    for (const DistanceCase& c : cases)
        CheckDistance(c);
}

TEST_F(CoordinateInputTest, UnitLabelsScaleDistances) {
    // The labels come from loaded strings, so one known label is probed first and the test is
    // skipped when it is not found.
    if (ParseUnitLabel(u"mm") != UnitSystem_Millimeters)
        GTEST_SKIP() << "the unit labels of the strings files are not loaded";
    // The label's unit is converted to the document's: 25.4mm is 1 inch and 1.5km is 1500 metres.
    // The case of the label does not matter, but an unknown label refuses the whole text.
    const DistanceCase cases[] = {
        {UnitSystem_Inches, u"25.4mm", true, 1},     {UnitSystem_Inches, u"25.4 MM", true, 1},
        {UnitSystem_Inches, u"2ft", true, 24},       {UnitSystem_Inches, u"3 in", true, 3},
        {UnitSystem_Millimeters, u"2cm", true, 20},  {UnitSystem_Meters, u"1.5km", true, 1500},
        {UnitSystem_Meters, u"1.5parsec", false, 0}, {UnitSystem_None, u"5mm", false, 0},
    };
    for (const DistanceCase& c : cases)
        CheckDistance(c);
}

// Inches join the feet before them, and a further foot or inch mark begins the next coordinate. So
// 5' 1 3/8" 2" 1' reads as 60 + 1.375 = 61.375, then 2, then 12. A fourth coordinate refuses the
// text.
TEST_F(CoordinateInputTest, FeetInchCoordinatesGroupTheirTokens) {
    UseUnits(UnitSystem_Inches, DistanceDisplay_FeetInches);
    const PointCase cases[] = {
        {u"5' 6\" 3'", true, 66, 36, 0},
        {u"1', 2', 3'", true, 12, 24, 36},
        {u"5' 6-1/2\", 2\"", true, 66.5, 2, 0},
        {u"5' 1 3/8\" 2\" 1'", true, 61.375, 2, 12},
        {u"1' 2' 3' 4'", false, 0, 0, 0},
        {u"1 2\"", true, 1, 2, 0}, // a plain number as a distance beside marked ones
    };
    for (const PointCase& c : cases)
        CheckCoordinates(c);
    double x = 0, y = 0, z = 0;
    // The unit passed in decides, not the document's, which is still inches here: 6" gives 0.5
    // feet.
    EXPECT_TRUE(ParseFeetInchCoordinates(u"6\" 1'", UnitSystem_Feet, x, y, z));
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 1);
}

// The point is the distance times the cosine and sine of the angle: 2<-45 gives x = 1.414 and y =
// -1.414. Both sides of the one < must be present.
TEST_F(CoordinateInputTest, PolarInputIsDistanceAtDegrees) {
    struct Case {
        const char16_t* text;
        bool ok;
        double x, y;
    } cases[] = {
        {u"10<90", true, 0, 10}, {u"2<0", true, 2, 0},   {u"2<-45", true, std::sqrt(2.0), -std::sqrt(2.0)},
        {u"10<", false, 0, 0},   {u"<45", false, 0, 0},  {u"1<2<3", false, 0, 0},
        {u"10", false, 0, 0},    {u"a<45", false, 0, 0},
    };
    for (const Case& c : cases) {
        double x = -1, y = -1;
        EXPECT_EQ(ParsePolarInput(c.text, x, y), c.ok) << platform::ToUtf8(c.text);
        if (c.ok) {
            EXPECT_NEAR(x, c.x, 1e-12) << platform::ToUtf8(c.text);
            EXPECT_NEAR(y, c.y, 1e-12) << platform::ToUtf8(c.text);
        }
    }
    // The distance part follows the document's units: 1' is 12 inches, and 180 degrees turns it to
    // x = -12.
    UseUnits(UnitSystem_Inches);
    double x = 0, y = 0;
    ASSERT_TRUE(ParsePolarInput(u"1'<180", x, y));
    EXPECT_NEAR(x, -12, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
}

// Values are split either at commas outside parentheses or into groups in parentheses. The comma
// inside max(1,2) therefore does not split, and "(1+1)(2) (sqrt(9))" gives 2, 2 and 3. Other text
// between groups, an empty field or an empty group refuses the list. Angles are in degrees, as
// sin(90) = 1 shows.
TEST_F(CoordinateInputTest, ExpressionListsSplitAtCommasOrGroups) {
    const PointCase cases[] = {
        {u"1+1, 2*3", true, 2, 6, 0},    {u"1, 2, sin(90)", true, 1, 2, 1},
        {u"max(1,2), 3", true, 2, 3, 0}, {u"(1+1)(2) (sqrt(9))", true, 2, 2, 3},
        {u"(1)(2)", true, 1, 2, 0},      {u"(1)x(2)", false, 0, 0, 0},
        {u"(1)()(2)", false, 0, 0, 0},   {u"1,,2", false, 0, 0, 0},
        {u",1,2", false, 0, 0, 0},       {u"1), 2", false, 0, 0, 0},
        {u"1, 2, 3, 4", false, 0, 0, 0}, {u"1, nosuch", false, 0, 0, 0},
        {u"7", false, 0, 0, 0},          {u"", false, 0, 0, 0},
    };
    for (const PointCase& c : cases) {
        double x = -1, y = -1, z = -1;
        EXPECT_EQ(ParseExpressionList(c.text, x, y, z), c.ok) << platform::ToUtf8(c.text);
        if (c.ok) {
            EXPECT_NEAR(x, c.x, 1e-12) << platform::ToUtf8(c.text);
            EXPECT_NEAR(y, c.y, 1e-12) << platform::ToUtf8(c.text);
            EXPECT_NEAR(z, c.z, 1e-12) << platform::ToUtf8(c.text);
        } else if (platform::WStringView(c.text).empty()) {
            // Empty text is refused, yet x is set to 0, so here a failed call does not promise
            // unchanged outputs.
            EXPECT_EQ(x, 0);
        }
    }
    // With the comma as decimal mark, groups still keep the values apart: (1,5) is 1.5. The preset
    // z = 9 shows that a missing third value is written as 0.
    SetDecimalSeparator(u',');
    double x = 0, y = 0, z = 9;
    ASSERT_TRUE(ParseExpressionList(u"(1,5)(2*2)", x, y, z));
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, 4);
    EXPECT_DOUBLE_EQ(z, 0);
}

TEST_F(CoordinateInputTest, FormatDistanceFollowsTheDocumentDisplay) {
    UseUnits(UnitSystem_Inches, DistanceDisplay_FeetInches);
    // 17.375 inches are 1 foot and 5.375 inches; the escape is the single character for three
    // eighths.
    EXPECT_EQ(FormatDistance(17.375, 3), u"1' 5\u215C\"");
    UseUnits(UnitSystem_Feet, DistanceDisplay_FeetInches);
    EXPECT_EQ(FormatDistance(1.5, -1), u"1' 6\"");
    UseUnits(UnitSystem_Millimeters, DistanceDisplay_FeetInches); // not an imperial unit: decimal
    EXPECT_EQ(FormatDistance(1.5, -1), u"1.5");
    UseUnits(UnitSystem_Inches, DistanceDisplay_Decimal);
    // One decimal place rounds 17.375 to 17.4.
    EXPECT_EQ(FormatDistance(17.375, 1), u"17.4");
}

} // namespace
