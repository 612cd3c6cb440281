/*
 * Checks how wheel, zoom, pan and rotation move a viewport's camera and target, both through
 * direct calls and through the mouse loops behind drags and on-screen buttons. A drag call runs
 * its own message loop and returns when that loop ends, so the tests queue the moves and the
 * closing button-up or cancel message first and call the drag afterwards. Loops that act on a
 * timer are fed by LoopDriver, which works with the fixture's clock and calls back on each tick;
 * it has to be started before the blocking call. Results are read from the camera, mostly as
 * differences from a known start.
 */
#include <cmath>

#include "ViewportTestSupport.h"
#include "core/RegisteredNames.h"

namespace {

using ViewportNavigationTest = ViewportTest;

// Turns degrees into radians, the unit the rotation calls take.
constexpr double kDegree = M_PI / 180;

double Distance(Viewport* v) {
    return PointDistance(v->GetCamera().GetCameraPoint(), v->GetTarget());
}

// The 3D viewport looking along +y at the origin from the given distance.
void LookAlongY(Viewport* v, double distance) {
    v->SetTarget({0, 0, 0});
    v->GetCamera().SetCameraFrame({0, -distance, 0}, {0, 1, 0}, {0, 0, 1});
}

} // namespace

TEST_F(ViewportNavigationTest, WheelStepsInPerspective) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    ASSERT_TRUE(v->GetCamera().IsPerspective());
    struct Case {
        double from;
        int delta;
        bool small;
        double to;
    };
    // A step towards the target multiplies the distance by 0.8, or by 0.95 when small, and a step
    // back divides by the same factor. So 10 goes to 8 and 8 returns to 10, and in and out steps
    // cancel.
    const Case cases[] = {
        {10, 120, false, 8},         {8, -120, false, 10}, {10, 120, true, 9.5},
        {10, -120, true, 10 / 0.95}, {10, 480, false, 8}, // one step whatever the delta
    };
    for (const Case& c : cases) {
        LookAlongY(v, c.from);
        // Keeps the steps a second apart so that they do not count as one quick series, which can
        // change the step length.
        clock.Advance(1000);
        // A cursor outside the viewport must not pull the zoom sideways: the target is checked to
        // stay exactly where it was.
        const Point2d outside{-5, -5};
        v->WheelStep(c.delta, c.small, &outside);
        EXPECT_NEAR(Distance(v), c.to, 1e-12) << c.from << " " << c.delta;
        ExpectPointNear(v->GetTarget(), {0, 0, 0}, 0);
    }
}

TEST_F(ViewportNavigationTest, AcceleratedWheelStepsNearTheTarget) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 0.5);
    // At 0.5 from the target a proportional step would move just 0.1. Instead the camera goes a
    // full unit, from y -0.5 to 0.5, past the old target, and the target is pushed ahead of it to
    // 1.5.
    v->WheelStep(120, false, nullptr);
    EXPECT_NEAR(v->GetCamera().GetCameraPoint().y, -0.5 + 1, 1e-12);
    EXPECT_NEAR(v->GetTarget().y, 0.5 + 1, 1e-12);
    clock.Advance(100);
    double before = v->GetCamera().GetCameraPoint().y;
    // The second step comes after 100 ms and grows from 1 to 1.5; the target is again set one step
    // length ahead of the camera.
    v->WheelStep(120, false, nullptr);
    EXPECT_NEAR(v->GetCamera().GetCameraPoint().y - before, 1.5, 1e-12);
    EXPECT_NEAR(Distance(v), 1.5, 1e-12);
    clock.Advance(600);
    before = v->GetCamera().GetCameraPoint().y;
    v->WheelStep(120, false, nullptr);
    EXPECT_NEAR(v->GetCamera().GetCameraPoint().y - before, 1, 1e-12) << "a pause starts again at 1";
    // While something holds the capture the wheel does nothing.
    ViewportSetCapture(v->GetHwnd());
    before = v->GetCamera().GetCameraPoint().y;
    v->WheelStep(120, false, nullptr);
    EXPECT_EQ(v->GetCamera().GetCameraPoint().y, before);
}

TEST_F(ViewportNavigationTest, ZoomAtACursorKeepsThePointUnderIt) {
    auto panel = MakePanel();
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_3D}) {
        Viewport* v = panel->GetViewport(kind);
        // A reference, so the lines cast after the zoom already come from the changed camera.
        const ViewCamera& camera = v->GetCamera();
        // The model point under (30, 40) on the plane through the target facing the camera.
        const Point2d cursor{30, 40};
        const PlaneEquation plane(v->GetTarget(), camera.GetDirection());
        Point3d before;
        ASSERT_TRUE(plane.IntersectLinePoint(camera.ScreenToWorldLine(cursor.x, cursor.y), &before));
        // In perspective a zoom cannot hold points at all depths under the cursor. The one checked
        // here lies far away, at 100 times the target depth but no nearer than 100 units.
        const double reach = std::max(100 * v->TargetDepth(), 100.0);
        const PlaneEquation reference(camera.GetCameraPoint() + camera.GetDirection() * reach,
                                      camera.GetDirection());
        Point3d refBefore;
        ASSERT_TRUE(reference.IntersectLinePoint(camera.ScreenToWorldLine(cursor.x, cursor.y), &refBefore));
        // A factor of 0.5 halves the view size of the top view, from 30 to 15.
        v->Zoom(0.5, &cursor, false);
        Point3d refAfter;
        ASSERT_TRUE(reference.IntersectLinePoint(camera.ScreenToWorldLine(cursor.x, cursor.y), &refAfter));
        ExpectPointNear(refAfter, refBefore, 1e-9);
        if (kind == ViewportKind_Top) {
            // Parallel: every depth stays under the cursor, and the view is half as wide.
            Point2d s;
            camera.ProjectPoints(1, &before, &s);
            EXPECT_NEAR(s.x, cursor.x, 1e-9);
            EXPECT_NEAR(s.y, cursor.y, 1e-9);
            EXPECT_NEAR(camera.GetViewSize(), 15, 1e-12);
        }
    }
}

TEST_F(ViewportNavigationTest, PanMovesByTenthsOfTheView) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    top->Pan(1, -2, 0);
    // View size 30: a step of 3 along right (+x) and up (+y).
    ExpectPointNear(top->GetCamera().GetCameraPoint(), {3, -6, 50}, 1e-12);
    ExpectPointNear(top->GetTarget(), {3, -6, 0}, 1e-12);
    // Perspective: the width at the target's distance is d v.
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 10);
    v->Pan(1, 0, 1);
    // At distance 10 the view is 10 times the perspective view size across, and a pan unit is a
    // tenth of that. The third argument moves the camera back, away from the target, hence -10 -
    // step below.
    const double step = 0.1 * 10 * kDefaultPerspectiveViewSize;
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {step, -10 - step, 0}, 1e-12);
}

TEST_F(ViewportNavigationTest, RotateRules) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    // Pitch 90 degrees from a front view (World): below the target, looking up.
    LookAlongY(v, 10);
    // The camera swings from (0, -10, 0) down to (0, 0, -10), keeping its distance of 10.
    v->Rotate(0, 90 * kDegree, 0, false);
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {0, 0, -10}, 1e-12);
    ExpectPointNear(v->GetCamera().GetDirection(), {0, 0, 1}, 1e-12);
    // Yaw turns about the world z through the target.
    LookAlongY(v, 10);
    // Moves the target off the origin so that turning about the target differs from turning about
    // the world axis. The camera offset (0, -10, 0) turned by 90 degrees is (10, 0, 0), which
    // added to the target gives (11, 0, 0).
    v->SetTarget({1, 0, 0});
    v->GetCamera().SetCameraFrame({1, -10, 0}, {0, 1, 0}, {0, 0, 1});
    v->Rotate(90 * kDegree, 0, 0, false);
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {11, 0, 0}, 1e-12);
    ExpectPointNear(v->GetCamera().GetDirection(), {-1, 0, 0}, 1e-12);
    // First person: the camera stays and the target turns.
    GetViewNavigationSettings().RotationStyle = 2;
    LookAlongY(v, 10);
    // The offset from camera to target, (0, 10, 0), turns to (-10, 0, 0), so the target ends at
    // (-10, -10, 0) at the same distance.
    v->Rotate(90 * kDegree, 0, 0, false);
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {0, -10, 0}, 1e-12);
    ExpectPointNear(v->GetTarget(), {-10, -10, 0}, 1e-12);
    // Non-finite angles change nothing.
    const std::uint64_t counter = v->GetCamera().GetChangeCounter();
    v->Rotate(NAN, 0, 0, false);
    EXPECT_EQ(v->GetCamera().GetChangeCounter(), counter);
    // Every rotation announces the three angles.
    std::vector<int> notices;
    v->SetPropertyChangeListener([&](int id) { notices.push_back(id); });
    // Yaw alone is changed, yet the notices for the three angles are expected, in this order.
    v->Rotate(0.1, 0, 0, true);
    EXPECT_EQ(notices, (std::vector<int>{11, 12, 13}));
}

TEST_F(ViewportNavigationTest, RotateDragYawsThirtyFiveDegreesPerHundredPixels) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 10);
    // Queued in advance: RotateDrag takes both messages from its own loop and returns on the
    // button-up.
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 150, 100);
    PostMouse(v, vynmsg::WM_RBUTTONUP, 150, 100);
    v->RotateDrag(50, 100);
    const Point3d p = v->GetCamera().GetCameraPoint();
    // The cursor goes from x 50 to 150, 100 pixels to the right, which turns the camera by -35
    // degrees about z. It ends at -125 degrees, short of the jump that atan2 makes at -180.
    EXPECT_NEAR(std::atan2(p.y, p.x) - std::atan2(-10.0, 0.0), -35 * kDegree, 1e-12);
    EXPECT_EQ(ViewportGetCapture(), nullptr) << "the loop released the capture";
}

TEST_F(ViewportNavigationTest, RotateButtonYawsPerTick) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 10);
    SetHeadlessCursorPos(100, 100);
    v->SetViewControlsPageSize(200, 40);
    std::vector<double> yaws;
    double last = std::atan2(-10.0, 0.0);
    // Records how far the camera turned since the last tick. On the third tick it posts the
    // button-up that ends the loop under test and returns false to stop ticking.
    LoopDriver driver(clock, [&](int tick) {
        const Point3d p = v->GetCamera().GetCameraPoint();
        yaws.push_back(std::atan2(p.y, p.x) - last);
        last = std::atan2(p.y, p.x);
        if (tick < 3)
            return true;
        PostMouse(v, vynmsg::WM_LBUTTONUP, 0, 0);
        return false;
    });
    // 10 pixels right of where the button was pressed (the panel sits at the screen's origin).
    const PixelRect r = v->GetScreenRect();
    // Mouse messages carry client coordinates while the press was given in screen coordinates.
    // With the 3D view at x 400, screen x 110 becomes -290.
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 100 + 10 - r.left, 100 - r.top);
    // Has to come before RotateButtonDrag, which does not return until its loop ends.
    driver.PostStart();
    v->RotateButtonDrag();
    ASSERT_EQ(yaws.size(), 3u);
    // The cursor rests 10 pixels from the press, yet each tick turns the view by the same 0.005:
    // the offset sets a speed. To the right is positive here, whereas RotateDrag turns the other
    // way.
    for (double yaw : yaws)
        EXPECT_NEAR(yaw, 0.005, 1e-12);
    // One entry for the press and one for the release, so the button cannot be left looking
    // pressed.
    const auto& log = v->GetViewControlButtonLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].first == u"rotatebtn" && log[0].second);
    EXPECT_FALSE(log[1].second);
}

TEST_F(ViewportNavigationTest, PanButtonPansPerTick) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    top->SetViewControlsPageSize(200, 40);
    // 10 pixels right and 20 down of the press, sensitivity 1: 0.05 and -0.1 tenths of the view size 30
    // along right (+x) and up (+y) a tick; reversed, the other way.
    for (bool reversed : {false, true}) {
        GetViewNavigationSettings().ReversePanButton = reversed;
        SetHeadlessCursorPos(100, 100);
        const double sign = reversed ? -1 : 1;
        std::vector<Point3d> steps;
        Point3d last = top->GetCamera().GetCameraPoint();
        LoopDriver driver(clock, [&](int tick) {
            const Point3d p = top->GetCamera().GetCameraPoint();
            steps.push_back(p - last);
            last = p;
            if (tick < 3)
                return true;
            PostMouse(top, vynmsg::WM_LBUTTONUP, 0, 0);
            return false;
        });
        const PixelRect r = top->GetScreenRect();
        PostMouse(top, vynmsg::WM_MOUSEMOVE, 110 - r.left, 120 - r.top);
        driver.PostStart();
        // Command 2 runs the pan button's loop inside the SendMessage call, which returns after
        // the button-up posted on the third tick.
        platform::SendMessage(top->GetHwnd(), core::g_msgViewportCommand, 0, 2);
        ASSERT_EQ(steps.size(), 3u) << reversed;
        // A pan unit is 3 at view size 30: 0.05 of it is 0.15 and -0.1 of it is -0.3.
        for (const Point3d& step : steps)
            ExpectPointNear(step, Point3d(0.15, -0.3, 0) * sign, 1e-12);
        EXPECT_EQ(ViewportGetCapture(), nullptr);
    }
    const auto& log = top->GetViewControlButtonLog();
    // Two passes, each logging a press and a release.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].first == u"panbtn" && log[0].second);
    EXPECT_TRUE(log[1].first == u"panbtn" && !log[1].second);
}

TEST_F(ViewportNavigationTest, ZoomButtonZoomsPerTick) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    SetHeadlessCursorPos(100, 100);
    std::vector<double> sizes;
    LoopDriver driver(clock, [&](int tick) {
        sizes.push_back(top->GetCamera().GetViewSize());
        if (tick < 2)
            return true;
        PostMouse(top, vynmsg::WM_LBUTTONUP, 0, 0);
        return false;
    });
    PostMouse(top, vynmsg::WM_MOUSEMOVE, 100, 80); // 20 pixels up
    driver.PostStart();
    // Command 0 runs the zoom button's loop until the button-up.
    platform::SendMessage(top->GetHwnd(), core::g_msgViewportCommand, 0, 0);
    ASSERT_EQ(sizes.size(), 2u);
    // Each tick multiplies the size by 0.9985 for each pixel of offset, so the exponent grows by
    // 20 a tick: about 29.11 after the first and 28.25 after the second.
    EXPECT_NEAR(sizes[0], 30 * std::pow(0.9985, 20), 1e-12);
    EXPECT_NEAR(sizes[1], 30 * std::pow(0.9985, 40), 1e-12);
}

TEST_F(ViewportNavigationTest, PanDragFollowsTheCursorAndPansAutomaticallyAtTheEdge) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top); // 400 x 300 at (0, 0)
    const ViewCamera& camera = top->GetCamera();
    // A model point under (200, 150) stays under the cursor as it moves to (230, 170).
    Point3d under;
    // The world plane holds the target of the top view, and the picked point is later projected
    // again to see where it went on the screen.
    ASSERT_TRUE(top->PickPointOnPlane(200, 150, MakeWorldFrame(), &under));
    PostMouse(top, vynmsg::WM_MOUSEMOVE, 230, 170);
    PostMouse(top, vynmsg::WM_MBUTTONUP, 230, 170);
    top->PanDrag(200, 150);
    Point2d s;
    camera.ProjectPoints(1, &under, &s);
    EXPECT_NEAR(s.x, 230, 1e-9);
    EXPECT_NEAR(s.y, 170, 1e-9);

    // Out past the 85-pixel border: panning goes on every tick while the cursor rests there.
    for (bool disabled : {false, true}) {
        GetViewNavigationSettings().DisableAutoPan = disabled;
        // The camera has been moved already, by the first drag and then by the first pass, so each
        // pass measures from its own start.
        const Point3d start = camera.GetCameraPoint();
        int ticks = 0;
        LoopDriver driver(clock, [&](int tick) {
            ticks = tick;
            if (tick < 4)
                return true;
            // Released where the cursor rests, so that the button-up adds no movement of its own.
            PostMouse(top, vynmsg::WM_MBUTTONUP, 390, 150);
            return false;
        });
        PostMouse(top, vynmsg::WM_MOUSEMOVE, 300, 150); // crosses the border at x 315 ... inside still
        PostMouse(top, vynmsg::WM_MOUSEMOVE, 330, 150); // outside: the anchor
        PostMouse(top, vynmsg::WM_MOUSEMOVE, 390, 150); // rests 60 pixels beyond the anchor
        // Queued after the three moves, so the anchor and the resting place are set before the
        // first tick is handled.
        driver.PostStart();
        if (disabled) {
            // No timer runs: the driver's own ticks end it.
            top->PanDrag(200, 150);
            const double moved = camera.GetCameraPoint().x - start.x;
            // Without automatic panning the view follows the cursor the whole way from 200 to 390:
            // 190 pixels of 0.1 units, so -19.
            EXPECT_NEAR(moved, -(190.0) * camera.GetPixelSize(), 1e-9) << "only as the cursor moved";
        } else {
            top->PanDrag(200, 150);
            const double moved = camera.GetCameraPoint().x - start.x;
            // The grab part up to x 300, then 60 / 280 of a tenth of the view size per tick.
            const double grab = -100 * camera.GetPixelSize();
            // 60 / 280 of 3 units is about 0.643 a tick. With the grab part of -10, four ticks end
            // near -12.57. The real tick count is used because the loop may see more than four.
            const double perTick = -(60.0 / 280) * 0.1 * camera.GetViewSize();
            EXPECT_NEAR(moved, grab + ticks * perTick, 1e-9);
            EXPECT_GE(ticks, 4);
        }
    }
}

TEST_F(ViewportNavigationTest, ADragWhoseMovesWereMergedStillMovesAllTheWay) {
    // The toolkit may hand a fast drag over as one move: the move that ends the drag detection also moves
    // the view, for the pan of the middle button and for the rotation of the right one.
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    Point3d under;
    ASSERT_TRUE(top->PickPointOnPlane(200, 150, MakeWorldFrame(), &under));
    PostMouse(top, vynmsg::WM_MOUSEMOVE, 250, 185);
    PostMouse(top, vynmsg::WM_MBUTTONUP, 250, 185);
    // Drag detection and panning read the same queue, and it holds a single move. If detection
    // merely swallowed it, the pan would see nothing but the button-up and the point would stay at
    // (200, 150).
    top->OnMButtonDown(200, 150);
    Point2d s;
    top->GetCamera().ProjectPoints(1, &under, &s);
    EXPECT_NEAR(s.x, 250, 1e-9);
    EXPECT_NEAR(s.y, 185, 1e-9);

    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 10);
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 150, 100);
    PostMouse(v, vynmsg::WM_RBUTTONUP, 150, 100);
    // The same 100 pixels as when RotateDrag is called directly, so the same -35 degrees are
    // expected although detection took the move first.
    v->OnRButtonDown(0, 50, 100);
    const Point3d p = v->GetCamera().GetCameraPoint();
    EXPECT_NEAR(std::atan2(p.y, p.x) - std::atan2(-10.0, 0.0), -35 * kDegree, 1e-12);
    EXPECT_EQ(ViewportGetCapture(), nullptr);
}

TEST_F(ViewportNavigationTest, DragDetectWaitsForTheDelayAndTheRadius) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_Top);
    struct Case {
        const char* name;
        int x, y;
        int result;
    };
    // Result 1 means the button came up without a drag, 0 means a drag. The radius given as 0 acts
    // as 15: (15, 0) lies exactly on it and is no drag, (15, 1) is about 15.03 away and is one.
    const Case cases[] = {{"on the circle", 15, 0, 1}, {"just outside", 15, 1, 0}};
    for (const Case& c : cases) {
        PostMouse(v, vynmsg::WM_MOUSEMOVE, 100 + c.x, 100 + c.y);
        PostMouse(v, vynmsg::WM_RBUTTONUP, 100 + c.x, 100 + c.y);
        EXPECT_EQ(v->DragDetect(100, 100, 0, 0, false), c.result) << c.name;
        platform::MSG msg;
        // Empties the queue between cases, since a button-up left over after a detected drag would
        // end the next detection at once.
        while (platform::PeekMessage(msg)) {
        }
    }
    // A 300 ms delay ignores a 40-pixel move made early; later the same move drags.
    LoopDriver time(clock, [](int) { return false; });
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 140, 100);
    platform::PostMessage(time.GetHwnd(), LoopDriver::kAdvance, 20, 0);
    PostMouse(v, vynmsg::WM_LBUTTONUP, 140, 100);
    // Only 20 ms have passed when the button comes up, less than the 300 ms delay, so the move of
    // 40 pixels does not count although it is well outside the radius.
    EXPECT_EQ(v->DragDetect(100, 100, 15, 300, true), 1);
    platform::MSG reposted;
    ASSERT_TRUE(platform::PeekMessage(reposted));
    EXPECT_EQ(reposted.message, vynmsg::WM_LBUTTONUP) << "the button-up is posted again";
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 140, 100);
    // The clock reaches the full delay between two identical moves: the first is too early, the
    // second is taken as a drag.
    platform::PostMessage(time.GetHwnd(), LoopDriver::kAdvance, 300, 0);
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 140, 100);
    PostMouse(v, vynmsg::WM_LBUTTONUP, 140, 100);
    EXPECT_EQ(v->DragDetect(100, 100, 15, 300, false), 0);
}

TEST_F(ViewportNavigationTest, EscapeAndLostCaptureEndLoops) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    LookAlongY(v, 10);
    // Queued ahead of the move, so the loop has to end before the move can turn the view. The
    // tolerance of 0 below checks that the camera did not stir.
    platform::PostMessage(v->GetHwnd(), platform::WM_KEYDOWN, vynmsg::VK_ESCAPE, 0);
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 150, 100);
    v->RotateDrag(50, 100);
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {0, -10, 0}, 0);
    platform::MSG msg;
    // The move behind the Escape may still be queued and would otherwise rotate the view in the
    // second loop.
    while (platform::PeekMessage(msg)) {
    }
    // Losing the capture ends the loop as Escape does, and is also remembered in a flag that can
    // be read afterwards.
    platform::PostMessage(v->GetHwnd(), vynmsg::WM_CAPTURECHANGED, 0, 0);
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 150, 100);
    v->RotateDrag(50, 100);
    EXPECT_TRUE(v->IsCaptureCancelled());
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {0, -10, 0}, 0);
}

TEST_F(ViewportNavigationTest, CentredRubberBand) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_Top);
    PostMouse(v, vynmsg::WM_MOUSEMOVE, 60, 45);
    PostMouse(v, vynmsg::WM_LBUTTONUP, 60, 45);
    Point2d start{50, 50}, end;
    // The start point is the centre and the cursor a corner. From (50, 50) to (60, 45) is 10
    // across and 5 up, mirrored to the other side: left 40, top 45, right 60, bottom 55.
    ASSERT_TRUE(v->TrackRubberBand(true, true, &start, &end));
    const int* band = v->GetRubberBand();
    EXPECT_EQ(band[0], 40);
    EXPECT_EQ(band[1], 45);
    EXPECT_EQ(band[2], 60);
    EXPECT_EQ(band[3], 55);
    // The band is taken off the screen when tracking ends, but its last rectangle can still be
    // read.
    EXPECT_FALSE(v->IsRubberBandShown());
}
