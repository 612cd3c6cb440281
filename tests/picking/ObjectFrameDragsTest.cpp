// Frame grip clicks and drags up to the point picker's wait: a corner click toggles scaling from the corner,
// a drag that finds no point on the rectangle's plane changes nothing, which objects a frame transform
// takes, and the wheel's geometry.
#include "PickerTestSupport.h"

#include "display/ObjectFrame.h"
#include "display/ViewDisplaySettings.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "input/ClickSelection.h"
#include "input/ObjectFrameDrags.h"

namespace {

// Drives the object frame's grip handlers, object collection, hover routing and wheel circles
// directly, against a frame, a selection and a geometry database shared by the whole process.
// SetUp and TearDown both reset the frame, so a toggle left by one test does not reach the next.
// Where a test needs the real frame rectangle, it selects a line, sends the selection notice,
// calls Update and only then asks for the rectangle. Button releases are posted before a press
// handler is called, because the handler runs synchronously and nothing else could post them
// meanwhile.
class ObjectFrameDragsTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        GetViewDisplaySettings() = ViewDisplaySettings();
        GetObjectFrame() = ObjectFrame();
    }
    void TearDown() override {
        // The frame keeps smart pointers to its wheel circle curves, so it is emptied before the
        // base fixture is torn down.
        GetObjectFrame() = ObjectFrame();
        PickerTest::TearDown();
    }
    // Drains the posted messages.
    void Drain() {
        platform::MSG msg;
        // Messages posted by a handler during dispatch are taken as well, since the loop runs
        // until a peek finds nothing.
        while (platform::PeekMessage(msg, true))
            platform::DispatchMessage(msg);
    }
};

TEST_F(ObjectFrameDragsTest, ACornerClickTogglesScalingFromTheCornerAndBack) {
    Curve* line = AddLine({-4, -2, 0}, {4, 2, 0});
    line->SetSelected(true);
    NotifySelectionChanged();
    GetObjectFrame().Update();
    FrameRect rect;
    ASSERT_TRUE(GetObjectFrame().GetFrameRect(top, rect));
    // The first click turns the corner mode on and the second turns it off again.
    for (int expected : {1, 0}) {
        PostMouse(top, vynmsg::WM_LBUTTONUP, 100, 100);
        OnCornerGripMouseDown(100, 100, top, rect, 2);
        EXPECT_EQ(GetObjectFrame().fromCorner, expected);
        // The rectangle is a copy of the frame's state, so it is fetched again: the check below
        // needs the new flag, and the second click must start from the current rectangle.
        ASSERT_TRUE(GetObjectFrame().GetFrameRect(top, rect));
        EXPECT_EQ(rect.fromCorner, expected);
    }
    EXPECT_FALSE(GetUndoManager().IsRecording()) << "a click opens no undo record";
    Drain();
}

TEST_F(ObjectFrameDragsTest, ADragWithoutAPointOnTheRectanglesPlaneEndsWithoutChanges) {
    Curve* line = AddLine({-4, -2, 0}, {4, 2, 0});
    line->SetSelected(true);
    NotifySelectionChanged();
    // A rectangle standing upright, seen edge-on from the top.
    FrameRect rect;
    // The plane is spanned by x and z, so its normal lies along y. The top view looks along z,
    // parallel to the plane, and its line of sight gives no single point on it.
    rect.plane = ParamPlane({-4, 0, 0}, {1, 0, 0}, {0, 0, 1});
    rect.width = 8;
    rect.height = 2;
    // Counted after the line was added, so any difference later comes from the drag.
    const std::size_t objects = GetGeometryDatabase()->GetObjects().size();
    // No button release is posted, so the call has to give up before it waits for one.
    RunFrameGripDrag(top, 200, 200, u"objectframescale", false, rect, 0);
    EXPECT_FALSE(GetObjectFrame().dragging);
    EXPECT_FALSE(line->IsHidden());
    EXPECT_FALSE(line->GetGhosted());
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), objects);
}

TEST_F(ObjectFrameDragsTest, FrameObjectsAreTheSelectedOnesAndThoseWithSelectedControlPoints) {
    Curve* selected = AddLine({0, 0, 0}, {1, 0, 0});
    Curve* points = AddLine({0, 1, 0}, {1, 1, 0});
    Curve* hidden = AddLine({0, 2, 0}, {1, 2, 0});
    AddLine({0, 3, 0}, {1, 3, 0});
    points->SetShowPoints(true);
    // This curve itself stays unselected; only its first control point is.
    points->SetControlPointSelected(0, true);
    hidden->SetSelected(true);
    hidden->SetHidden(true);
    // Starts as true so that the false below proves the call wrote it.
    bool whole = true;
    ComPtr<ObjectList> list = CollectFrameObjects(&whole);
    // Only the curve with the selected control point is left: the hidden one is selected but
    // skipped, and the fourth has no selection at all.
    EXPECT_EQ(list->GetLength(), 1u);
    EXPECT_FALSE(whole) << "only control points: no mirror copies";
    selected->SetSelected(true);
    list = CollectFrameObjects(&whole);
    EXPECT_EQ(list->GetLength(), 2u);
    // One wholly selected object is enough, although the other still counts only through its
    // control point.
    EXPECT_TRUE(whole);
}

TEST_F(ObjectFrameDragsTest, TheIdleMouseHighlightsAGripAndAPressOnItGoesToTheFrameNotTheSelection) {
    InstallSelectionMouseHandling();
    Curve* line = AddLine({-4, -2, 0}, {4, 2, 0});
    line->SetSelected(true);
    NotifySelectionChanged();
    GetObjectFrame().Update();
    FrameRect rect;
    ASSERT_TRUE(GetObjectFrame().GetFrameRect(top, rect));
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, top->GetCamera(), grips, present);
    // The grip's hot point is projected to pixels, so the hover and the press land where the frame
    // expects this grip.
    const Point2d at = Screen(top, FrameGripHotPoint(grips[3], 3));
    const ViewportServices& services = GetViewportServices();
    services.updateHighlightAtPoint(top, int(at.x), int(at.y));
    EXPECT_TRUE(GetObjectFrame().gripHighlight[3]);
    PostMouse(top, vynmsg::WM_LBUTTONUP, at.x, at.y);
    services.selectionMouseDown(top, int(at.x), int(at.y));
    EXPECT_EQ(GetObjectFrame().fromCorner, 1) << "the click went to the corner grip";
    EXPECT_TRUE(line->IsSelected()) << "the selection did not see the click";
    // Away from the grips the highlight goes and a press reaches the selection: a click on empty space
    // clears it.
    services.updateHighlightAtPoint(top, 5, 5);
    EXPECT_FALSE(GetObjectFrame().gripHighlight[3]);
    PostMouse(top, vynmsg::WM_LBUTTONUP, 5, 5);
    services.selectionMouseDown(top, 5, 5);
    EXPECT_FALSE(line->IsSelected());
    Drain();
}

TEST_F(ObjectFrameDragsTest, WheelGeometry) {
    FrameRect rect;
    rect.width = 6;
    rect.height = 8;
    // Half the diagonal: a 6 by 8 rectangle has a diagonal of 10, so the radius is 5.
    EXPECT_DOUBLE_EQ(ComputeWheelRadius(top, rect), 5);
    rect.width = rect.height = 0;
    // A rectangle without size would give a radius of 0, so a sixth of the view size is used
    // instead.
    EXPECT_DOUBLE_EQ(ComputeWheelRadius(top, rect), top->GetCamera().GetViewSize() / 6);
    struct Case {
        ViewportKind kind;
        // A half-open range of circle indices: 0 to 1 is one circle, 3 to 6 is three.
        int first, end;
    } cases[] = {{ViewportKind_Top, 0, 1},
                 {ViewportKind_Front, 1, 2},
                 {ViewportKind_Right, 2, 3},
                 {ViewportKind_3D, 3, 6}};
    for (const Case& c : cases) {
        int first = -1, end = -1;
        WheelCirclesForViewport(panel->GetViewport(c.kind), &first, &end);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
    ObjectFrame& frame = GetObjectFrame();
    // The wheel is turned a quarter about z, so its x axis is the world's y. This lets the checks
    // below tell the wheel's planes from the world's.
    frame.wheelPlane = ParamPlane({1, 2, 3}, {0, 1, 0}, {-1, 0, 0});
    frame.wheelRadius = 2;
    ParamPlane planes[6];
    BuildWheelCircles(planes);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(frame.wheelCircles[i]);
        ParamPlane circle;
        double radius = 0;
        ASSERT_TRUE(frame.wheelCircles[i]->GetCircle(circle, radius));
        EXPECT_NEAR(radius, 2, 1e-9);
        EXPECT_NEAR(PointDistance(circle.origin, {1, 2, 3}), 0, 1e-9);
        EXPECT_TRUE(VectorsParallel(circle.zAxis, planes[i].zAxis));
    }
    // Top, front and right circles lie in the world's planes; the 3D ones in the wheel's.
    EXPECT_TRUE(VectorsParallel(planes[0].zAxis, Point3d(0, 0, 1)));
    EXPECT_TRUE(VectorsParallel(planes[1].zAxis, Point3d(0, 1, 0)));
    EXPECT_TRUE(VectorsParallel(planes[2].zAxis, Point3d(1, 0, 0)));
    // The normal follows the wheel's x axis, here (0, 1, 0), while circle 2 keeps the world's x.
    EXPECT_TRUE(VectorsParallel(planes[5].zAxis, Point3d(0, 1, 0)));
    for (auto& circle : frame.wheelCircles)
        circle = CComClassPtr<Curve>();
}

TEST_F(ObjectFrameDragsTest, MatrixHelpers) {
    Matrix4d a, b;
    EXPECT_TRUE(MatricesEqual(a, b));
    // Far below any usual tolerance, so the comparison has to be exact.
    b.m[13] = 1e-300;
    EXPECT_FALSE(MatricesEqual(a, b));
    // Rounds to the nearest pixel: 2.5 gives 3, where cutting off the fraction would give 2.
    const PixelPoint p = ToPixelPoint(2.5, -1.4);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -1);
}

} // namespace
