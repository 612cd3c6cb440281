// Typed points, distances and angles during a pick (the XYZ field's commit), with and without a
// construction plane and axis labels; the point text the fields show and read back; the axis-label text
// and the construction plane's checks.
#include "PickerTestSupport.h"

#include "objectmodel/AxisLabels.h"
#include "ui/controls/ConstructionPlane.h"
#include "ui/controls/CoordinateInputs.h"

namespace {

// Feeds typed text to the parser and checks both the kind of result it reports and what it leaves
// in the picked-point history, the picker or the selection. The history, the construction plane,
// the axis labels and the active picker are shared by the whole program, so the fixture puts the
// plane and labels back to their defaults before and after a test. It also withdraws its picker in
// TearDown, before the member is destroyed. Tests that run several texts in a loop start a new
// history for each, because an earlier point would change how the next text is read.
class TypedPointTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        ResetConstructionPlane();
        SetAxisLabelCodes({0, 1, 2});
        PointPicker::SetActive(&picker);
    }
    void TearDown() override {
        PointPicker::SetActive(nullptr);
        ResetConstructionPlane();
        SetAxisLabelCodes({0, 1, 2});
        PickerTest::TearDown();
    }
    // The point the typed text picked (the last of the history).
    Point3d Picked() const { return GetPickedPointHistory().points.back(); }

    PointPicker picker;
};

struct TypedCase {
    const char16_t* text;
    bool havePicked; // (1, 2, 3) was picked before
    TypedTextResult result;
    Point3d point; // the picked point for Point results
};

TEST_F(TypedPointTest, TypedTextsInWorldCoordinates) {
    // With (1, 2, 3) picked, "r5,0" adds (5, 0, 0) and gives (6, 2, 3), and "@5<90" goes 5 along y
    // to (1, 7, 3). "3<0" is relative even without the @. A lone "0" is the origin, whereas a lone
    // "5" is a distance. A relative offset with nothing picked is reported as stored, not as a
    // point.
    const TypedCase cases[] = {
        {u"3 4", false, TypedTextResult::Point, {3, 4, 0}},
        {u"1,2,3", false, TypedTextResult::Point, {1, 2, 3}},
        {u"0", false, TypedTextResult::Point, {0, 0, 0}},
        {u"r5,0", true, TypedTextResult::Point, {6, 2, 3}},
        {u"R0 0 -3", true, TypedTextResult::Point, {1, 2, 0}},
        {u"@5<90", true, TypedTextResult::Point, {1, 7, 3}},
        {u"w1,2,3", true, TypedTextResult::Point, {1, 2, 3}},
        {u"3<0", true, TypedTextResult::Point, {4, 2, 3}},
        {u"r5,0", false, TypedTextResult::StoredOffset, {}},
        {u"5", false, TypedTextResult::Distance, {}},
        {u"round(2.6)", false, TypedTextResult::Distance, {}},
        {u"<45", false, TypedTextResult::Angle, {}},
        {u"<30+15", false, TypedTextResult::Angle, {}},
        {u"", false, TypedTextResult::Nothing, {}},
        {u"r5<", true, TypedTextResult::Nothing, {}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        // Replacing the whole history also drops any distance or angle left waiting by the case
        // before.
        GetPickedPointHistory() = PickedPointHistory();
        if (c.havePicked)
            GetPickedPointHistory().Append({1, 2, 3}, {});
        const std::size_t before = GetPickedPointHistory().points.size();
        EXPECT_EQ(ParsePointText(c.text), c.result);
        if (c.result == TypedTextResult::Point) {
            // An assertion rather than an expectation, because Picked() must not run if nothing
            // was added.
            ASSERT_EQ(GetPickedPointHistory().points.size(), before + 1);
            ExpectNear(Picked(), c.point, 1e-9);
        } else {
            EXPECT_EQ(GetPickedPointHistory().points.size(), before) << "nothing is picked";
        }
    }
}

TEST_F(TypedPointTest, DistancesAndAnglesWaitForTheNextPointWithoutABase) {
    // The text is evaluated before it is classified, so round(2.6) waits as the distance 3.
    EXPECT_EQ(ParsePointText(u"round(2.6)"), TypedTextResult::Distance);
    EXPECT_EQ(ParsePointText(u"<45"), TypedTextResult::Angle);
    const PickedPointHistory& history = GetPickedPointHistory();
    ASSERT_TRUE(history.hasPendingDistance);
    EXPECT_DOUBLE_EQ(history.pendingDistance, 3);
    // The angle waits beside the distance without replacing it, and is kept in degrees as typed.
    ASSERT_TRUE(history.hasPendingAngle);
    EXPECT_DOUBLE_EQ(history.pendingAngle, 45);

    // With a picked point they constrain the picker at once.
    GetPickedPointHistory() = PickedPointHistory();
    GetPickedPointHistory().Append({0, 0, 0}, {});
    EXPECT_EQ(ParsePointText(u"25"), TypedTextResult::Distance);
    EXPECT_TRUE(picker.IsDistanceConstraintOn());
    // The distance went straight to the picker, so nothing may be left over for a later point.
    EXPECT_FALSE(GetPickedPointHistory().hasPendingDistance);
}

TEST_F(TypedPointTest, ADistanceNeverSelectsObjectsOfThatNameButAnUnknownWordDoes) {
    Curve* named = AddLine({0, 0, 0}, {1, 0, 0});
    // The name is a valid number on purpose: the text has to be read as a distance before names
    // are looked up.
    named->SetName(u"25");
    Curve* bolt = AddLine({0, 1, 0}, {1, 1, 0});
    bolt->SetName(u"Bolt");
    EXPECT_EQ(ParsePointText(u"25"), TypedTextResult::Distance);
    EXPECT_FALSE(named->IsSelected());
    // The match ignores case and ? stands for one character, so "bol?" finds "Bolt".
    EXPECT_EQ(ParsePointText(u"bol?"), TypedTextResult::Selection);
    EXPECT_TRUE(bolt->IsSelected());
    EXPECT_FALSE(named->IsSelected());
}

TEST_F(TypedPointTest, APointWithoutAPickerIsDropped) {
    PointPicker::SetActive(nullptr);
    // Unlike a distance or an angle, a point is not kept until a picker appears.
    EXPECT_EQ(ParsePointText(u"1,2,3"), TypedTextResult::NoPicker);
    EXPECT_TRUE(GetPickedPointHistory().points.empty());
}

TEST_F(TypedPointTest, TypedPointsFollowTheConstructionPlaneUnlessWorld) {
    // Origin (10, 0, 0); x along world y, y along world -x.
    ASSERT_TRUE(SetConstructionPlane(ParamPlane({10, 0, 0}, {0, 1, 0}, {-1, 0, 0})));
    // A plane point (a, b, c) is (10 - b, a, c) in the world, so "1,2,3" gives (8, 1, 3). Relative
    // texts use the plane's directions but not its origin: "@5<90" runs along the plane's y, which
    // is world -x, and takes (1, 2, 3) to (-4, 2, 3). The w prefix in either case skips the plane
    // and the picked point.
    const TypedCase cases[] = {
        {u"1,2,3", false, TypedTextResult::Point, {8, 1, 3}},
        {u"w1,2,3", false, TypedTextResult::Point, {1, 2, 3}},
        {u"r5,0", true, TypedTextResult::Point, {1, 7, 3}},
        {u"@5<90", true, TypedTextResult::Point, {-4, 2, 3}},
        {u"W0,0,1", true, TypedTextResult::Point, {0, 0, 1}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        GetPickedPointHistory() = PickedPointHistory();
        if (c.havePicked)
            GetPickedPointHistory().Append({1, 2, 3}, {});
        // Every case here is a point, so a wrong result stops the test before Picked() is read.
        ASSERT_EQ(ParsePointText(c.text), c.result);
        ExpectNear(Picked(), c.point, 1e-9);
    }
}

TEST_F(TypedPointTest, AxisLabelsRearrangeTypedAndShownPoints) {
    AxisLabelCodes codes{};
    ASSERT_TRUE(ParseAxisLabels(u"x,z,-y", codes));
    SetAxisLabelCodes(codes);
    EXPECT_EQ(FormatAxisLabels(GetAxisLabelCodes()), u"x,z,-y");
    // The labels say which world axis each typed value belongs to: the first is x = 1, the second
    // z = 2 and the third -y = 3, so y = -3.
    ExpectNear(AxisLabelToWorld({1, 2, 3}), {1, -3, 2}, 0);
    // The inverse mapping. The tolerance can be 0 because values are only reordered and negated,
    // which is exact.
    ExpectNear(WorldToAxisLabel({1, -3, 2}), {1, 2, 3}, 0);
    ASSERT_EQ(ParsePointText(u"1,2,3"), TypedTextResult::Point);
    ExpectNear(Picked(), {1, -3, 2}, 1e-12);
    Point3d read;
    // World (4, -5, 6) is shown as 4, 6, 5 under these labels, and reading has to undo the same
    // rearrangement.
    ASSERT_TRUE(ReadPointText(FormatPointText({4, -5, 6}), read));
    ExpectNear(read, {4, -5, 6}, 1e-9);
}

TEST_F(TypedPointTest, AxisLabelTextsThatDoNotNameEachAxisOnceAreRefused) {
    struct Case {
        const char16_t* text;
        bool ok;
    } cases[] = {{u"x,z,-y", true},   {u"X,-Y,Z", true}, {u"-z,x,y", true},   {u"x,x,z", false},
                 {u"x,-x,z", false},  {u"x,y", false},   {u"x, y, z", false}, {u"", false},
                 {u"x,y,z,x", false}, {u"a,b,c", false}};
    for (const Case& c : cases) {
        // The marker values make even a partial write by a refused text visible.
        AxisLabelCodes codes{7, 7, 7};
        // Upper case and a leading minus are accepted. A repeated axis is refused even with
        // opposite signs, as are spaces, a missing or fourth axis and unknown letters.
        EXPECT_EQ(ParseAxisLabels(c.text, codes), c.ok) << platform::ToUtf8(c.text);
        if (!c.ok) {
            EXPECT_EQ(codes, (AxisLabelCodes{7, 7, 7})) << "unchanged";
        }
    }
}

TEST_F(TypedPointTest, ShownPointsLineUpInColumnsAndReadBackAsTheSameWorldPoint) {
    const platform::WString shortText = FormatPointText({1, 2, 3});
    // Columns are 11 characters wide, so the second value starts at index 11 and the third at 22.
    // One-digit values let a search for the digit find the column.
    EXPECT_EQ(shortText.find(u'2'), 11u) << platform::ToUtf8(shortText);
    EXPECT_EQ(shortText.find(u'3'), 22u) << platform::ToUtf8(shortText);
    // Written in full, 123456789.25 takes 12 characters and so overflows a column; the values must
    // still be kept apart.
    const platform::WString longText = FormatPointText({123456789.25, -987654321.5, 555555555.75});
    EXPECT_EQ(longText.find(u"   "), platform::WString::npos) << "long values are not padded further";

    ASSERT_TRUE(SetConstructionPlane(ParamPlane({10, 0, 0}, {0, 1, 0}, {-1, 0, 0})));
    const platform::WString planeText = FormatPointText({8, 1, 3});
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(planeText.rfind(u"CPlane ", 0), 0u) << platform::ToUtf8(planeText);
    Point3d read;
    ASSERT_TRUE(ReadPointText(planeText, read));
    // The text holds the plane coordinates 1, 2, 3, and reading turns them back into the world
    // point (10 - 2, 1, 3).
    ExpectNear(read, {8, 1, 3}, 1e-9);
    // A typed text without the prefix is in plane coordinates too.
    ASSERT_TRUE(ReadPointText(u"1 2 3", read));
    ExpectNear(read, {8, 1, 3}, 1e-9);
    EXPECT_FALSE(ReadPointText(u"CPlane", read));
    EXPECT_FALSE(ReadPointText(u"5", read)) << "one value that is not 0 is no point";
}

TEST_F(TypedPointTest, TheConstructionPlaneRefusesBadFramesAndResetsToTheWorld) {
    // A valid frame, though turned away from the world axes: both axes are unit length and at
    // right angles.
    const ParamPlane tilted({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
    ASSERT_TRUE(SetConstructionPlane(tilted, false, false));
    EXPECT_FALSE(IsCustomConstructionPlane()) << "a plane of the 3D view alone is not the custom plane";
    // Accepting the plane for all views makes it the custom plane that the refused calls below
    // must leave in place.
    ASSERT_TRUE(SetConstructionPlane(tilted, true, false));
    EXPECT_FALSE(SetConstructionPlane(ParamPlane({0, 0, 0}, {2, 0, 0}, {0, 1, 0}))) << "not unit";
    EXPECT_FALSE(SetConstructionPlane(ParamPlane({0, 0, 0}, {1, 0, 0}, {1, 0, 0}))) << "not perpendicular";
    // Its x and y axes are valid and their cross product is (0, 0, 1), so the flipped z axis set
    // next is the only reason to refuse it.
    ParamPlane leftHanded({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    leftHanded.zAxis = {0, 0, -1};
    EXPECT_FALSE(SetConstructionPlane(leftHanded));
    // The axes are good here, so the refusal has to come from checking the origin for a value that
    // is not a number.
    EXPECT_FALSE(SetConstructionPlane(ParamPlane({NAN, 0, 0}, {1, 0, 0}, {0, 1, 0})));
    EXPECT_TRUE(GetConstructionPlane() == tilted) << "a refused frame leaves the plane";
    EXPECT_TRUE(IsCustomConstructionPlane());
    ResetConstructionPlane();
    EXPECT_FALSE(IsCustomConstructionPlane());
    // Resetting restores the two view options as well as the frame; the last accepted plane was
    // set with false as its final argument.
    EXPECT_TRUE(GetConstructionPlaneState().applyToAllViews);
    EXPECT_TRUE(GetConstructionPlaneState().orientOrthoViews);
}

} // namespace
