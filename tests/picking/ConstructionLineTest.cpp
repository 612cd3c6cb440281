// Construction lines in the point picker: a press held past the delay and dragged draws one, a quick
// click still picks, a drag released where it began makes nothing and gives the constraints back, and
// the actions on the current line move it, divide it for snapping and pick on it.
#include "PickerTestSupport.h"
#include "geometry/ObjectKinds.h"
#include "input/SnapLocation.h"

namespace {

class ConstructionLineTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        aids.objectSnap = false;
        aids.straightSnap = false;
        picker.SetOwner(nullptr, [this] { ++finished; });
    }

    // A press at a with the button held: the moves and the release come from the queue.
    void Press(const Point2d& a) { picker.OnMouseDown(top, int(std::lround(a.x)), int(std::lround(a.y))); }

    PointPicker picker;
    int finished = 0;
    ClockAdvancer advancer{clock};
};

int CountConstructionLines() {
    int n = 0;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        n += AsConstructionLine(object.Get()) != nullptr;
    return n;
}

TEST_F(ConstructionLineTest, AQuickClickPicksEvenAfterALongMove) {
    const Point2d a = Screen(top, {2, 2, 0});
    PostMouse(top, vynmsg::WM_MOUSEMOVE, a.x + 20, a.y);
    PostMouse(top, vynmsg::WM_LBUTTONUP, a.x + 20, a.y);
    Press(a);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(picker.IsCreatingLine());
    ExpectNear(picker.GetCurrentPoint(), {2, 2, 0}, 0.05);
}

TEST_F(ConstructionLineTest, AHeldDragDrawsALineAndTheWaitGoesOn) {
    const Point2d a = Screen(top, {2, 2, 0}), b = Screen(top, {6, 5, 0});
    advancer.PostAdvance(230);
    PostMouse(top, vynmsg::WM_MOUSEMOVE, a.x + 20, a.y);
    Press(a);
    ASSERT_TRUE(picker.IsCreatingLine());
    EXPECT_EQ(finished, 0);
    Point3d base;
    ASSERT_TRUE(picker.GetBasePoint(&base)) << "the drag's start is the base point";
    picker.OnMouseMove(top, int(b.x), int(b.y));
    Line3d drawn;
    ASSERT_TRUE(picker.DisplayConstructionLine(&drawn));
    picker.OnMouseUp(top, int(b.x), int(b.y));
    EXPECT_FALSE(picker.IsCreatingLine());
    EXPECT_EQ(finished, 0) << "the pick goes on";
    ASSERT_EQ(CountConstructionLines(), 1);
    ConstructionLine* line = GetCurrentConstructionLine();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsTemporary());
    ExpectNear(line->GetLine().start, drawn.start, 0);
    ExpectNear(line->GetLine().end, drawn.end, 0);
    bool tagged = false;
    for (const ViewportTag& tag : top->GetTags())
        tagged = tagged || tag.text == u"ConstructionLineMenu.htm";
    EXPECT_TRUE(tagged) << "the menu tag is placed near the cursor";
}

TEST_F(ConstructionLineTest, ReleasedAtItsStartMakesNothingAndGivesConstraintsBack) {
    picker.SetBasePoint({0, 1, 0});
    picker.SetDistanceConstraint(3);
    const Point2d a = Screen(top, {0, 4, 0});
    ASSERT_TRUE(picker.TrackMouse(top, a.x, a.y));
    const Point3d start = picker.GetCurrentPoint();
    const Point2d s = Screen(top, start);
    advancer.PostAdvance(230);
    PostMouse(top, vynmsg::WM_MOUSEMOVE, s.x, s.y + 30);
    Press(s);
    ASSERT_TRUE(picker.IsCreatingLine());
    EXPECT_FALSE(picker.IsDistanceConstraintOn()) << "parked while the line is drawn";
    picker.SetTypedPoint(start); // ends the drag where it began
    EXPECT_FALSE(picker.IsCreatingLine());
    EXPECT_EQ(CountConstructionLines(), 0);
    EXPECT_TRUE(picker.IsDistanceConstraintOn());
    EXPECT_EQ(finished, 0);
}

TEST_F(ConstructionLineTest, ActionsOnTheCurrentLine) {
    const Point2d a = Screen(top, {2, 2, 0}), b = Screen(top, {6, 2, 0});
    advancer.PostAdvance(230);
    PostMouse(top, vynmsg::WM_MOUSEMOVE, a.x + 20, a.y);
    Press(a);
    picker.OnMouseMove(top, int(b.x), int(b.y));
    picker.OnMouseUp(top, int(b.x), int(b.y));
    ConstructionLine* line = GetCurrentConstructionLine();
    ASSERT_NE(line, nullptr);
    const Line3d original = line->GetLine();
    const Point3d along = original.end - original.start;

    // Divisions: Div snaps at the quarters.
    picker.SetConstructionLineDivSnap(4);
    aids.objectSnap = true;
    ASSERT_TRUE(TrackAt(picker, top, original.PointAt(0.75), 2, 3));
    ASSERT_TRUE(HasKind(picker, ObjectSnap_Div));
    ExpectNear(picker.GetCurrentPoint(), original.PointAt(0.75), 1e-9);
    aids.objectSnap = false;

    // Reposition: the line follows the cursor keeping direction and length, and the next click ends it.
    picker.RepositionConstructionLine(false);
    ASSERT_TRUE(picker.IsMovingLine());
    const Point2d c = Screen(top, {-3, 6, 0});
    picker.OnMouseMove(top, int(c.x), int(c.y));
    const Point3d at = picker.GetCurrentPoint();
    ExpectNear(line->GetLine().start, at, 1e-12);
    ExpectNear(line->GetLine().end - line->GetLine().start, along, 1e-12);
    picker.PickPoint();
    EXPECT_FALSE(picker.IsMovingLine());
    EXPECT_EQ(finished, 0);

    // Picking on the line: tracked points stay on it.
    picker.ProjectConstructionLine();
    const Line3d moved = line->GetLine();
    ASSERT_TRUE(TrackAt(picker, top, {0, 0, 0}));
    const Point3d p = picker.GetCurrentPoint();
    const Point3d d = moved.end - moved.start;
    EXPECT_NEAR(CrossProduct(p - moved.start, d).Length(), 0, 1e-9);
}

} // namespace
