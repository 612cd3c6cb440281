// The construction plane applied to the four viewports of a panel by its two flags: standard orientations
// keep the ortho views standard at the plane's origin, a tilted plane turns them or leaves them standard,
// and a reset of the world plane changes nothing.
#include "ViewportTestSupport.h"

#include <cmath>

#include "display/Viewport.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

bool SamePlane(const ParamPlane& a, const ParamPlane& b) {
    const auto near = [](const Point3d& p, const Point3d& q) {
        const Point3d d = p - q;
        return d.Dot(d) < 1e-18;
    };
    return near(a.origin, b.origin) && near(a.xAxis, b.xAxis) && near(a.yAxis, b.yAxis) &&
           near(a.zAxis, b.zAxis);
}

::testing::AssertionResult PlaneIs(const Viewport* viewport, const ParamPlane& expected) {
    const ParamPlane& p = viewport->GetConstructionPlane();
    if (SamePlane(p, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "kind " << viewport->GetKind() << ": origin (" << p.origin.x << ", " << p.origin.y << ", "
           << p.origin.z << ") x (" << p.xAxis.x << ", " << p.xAxis.y << ", " << p.xAxis.z << ") y ("
           << p.yAxis.x << ", " << p.yAxis.y << ", " << p.yAxis.z << ")";
}

ParamPlane At(ParamPlane frame, const Point3d& origin) {
    frame.origin = origin;
    return frame;
}

const ParamPlane kFront({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
const ParamPlane kRight({0, 0, 0}, {0, 1, 0}, {0, 0, 1});

class ConstructionPlaneViewsTest : public ViewportTest {
protected:
    void SetUp() override {
        ViewportTest::SetUp();
        GetConstructionPlaneState() = ConstructionPlaneState();
        InstallConstructionPlaneHooks();
        panel = MakePanel();
        top = panel->GetViewport(ViewportKind_Top);
        front = panel->GetViewport(ViewportKind_Front);
        right = panel->GetViewport(ViewportKind_Right);
        view3d = panel->GetViewport(ViewportKind_3D);
    }
    void TearDown() override {
        GetConstructionPlaneState() = ConstructionPlaneState();
        panel.reset();
        ViewportTest::TearDown();
    }
    // A plane turned about the world x axis by the angle (degrees) at the origin.
    static ParamPlane Tilted(double degrees, const Point3d& origin) {
        const double a = degrees * M_PI / 180;
        return ParamPlane(origin, {1, 0, 0}, {0, std::cos(a), std::sin(a)});
    }

    std::unique_ptr<ViewPanel> panel;
    Viewport *top = nullptr, *front = nullptr, *right = nullptr, *view3d = nullptr;
};

TEST_F(ConstructionPlaneViewsTest, ResettingTheWorldPlaneChangesNothing) {
    const Point3d eye = top->GetCamera().GetCameraPoint();
    const std::uint64_t counter = top->GetCamera().GetChangeCounter();
    ResetConstructionPlane();
    EXPECT_FALSE(IsConstructionPlaneSet()) << "flags kept";
    EXPECT_FALSE(GetConstructionPlaneScope());
    EXPECT_EQ(top->GetCamera().GetChangeCounter(), counter) << "no viewport was updated";
    EXPECT_EQ(top->GetCamera().GetCameraPoint(), eye);

    ASSERT_TRUE(SetConstructionPlane(Tilted(30, {1, 2, 3}), false, false));
    ResetConstructionPlane();
    EXPECT_TRUE(IsConstructionPlaneWorld());
    EXPECT_TRUE(IsConstructionPlaneSet());
    EXPECT_TRUE(GetConstructionPlaneScope());
    EXPECT_TRUE(PlaneIs(front, kFront));
}

TEST_F(ConstructionPlaneViewsTest, FrontFrameAxesKeepTheOrthoViewsStandardAtTheOrigin) {
    const Point3d origin{1, 2, 3};
    ASSERT_TRUE(SetConstructionPlane(At(kFront, origin), true, true));
    EXPECT_TRUE(PlaneIs(top, At(MakeWorldFrame(), origin)));
    EXPECT_TRUE(PlaneIs(front, At(kFront, origin)));
    EXPECT_TRUE(PlaneIs(right, At(kRight, origin)));
    EXPECT_TRUE(PlaneIs(view3d, At(kFront, origin))) << "the 3D view takes the plane as it is";
    ExpectPointNear(top->GetCamera().GetDirection(), {0, 0, -1}, 1e-12);
    ExpectPointNear(front->GetCamera().GetDirection(), {0, 1, 0}, 1e-12);
    ExpectPointNear(right->GetCamera().GetDirection(), {-1, 0, 0}, 1e-12);
    for (Viewport* v : {top, front, right})
        EXPECT_FALSE(v->IsReversed()) << v->GetKind();
}

TEST_F(ConstructionPlaneViewsTest, ATiltedPlaneWithOrthoViewsKeptStandard) {
    const ParamPlane tilted = Tilted(30, {0, 0, 5});
    ASSERT_TRUE(SetConstructionPlane(tilted, true, false));
    // Top and Front look across the tilted plane and draw on it; Right looks along it and stays standard.
    EXPECT_TRUE(PlaneIs(top, tilted));
    EXPECT_TRUE(PlaneIs(front, tilted));
    EXPECT_TRUE(PlaneIs(right, kRight));
    EXPECT_TRUE(PlaneIs(view3d, tilted));
    // The cameras stay in world orientation.
    ExpectPointNear(top->GetCamera().GetDirection(), {0, 0, -1}, 1e-12);
    ExpectPointNear(front->GetCamera().GetDirection(), {0, 1, 0}, 1e-12);
    ExpectPointNear(right->GetCamera().GetDirection(), {-1, 0, 0}, 1e-12);
}

TEST_F(ConstructionPlaneViewsTest, ATiltedPlaneTurnsTheOrthoViewsWhenAsked) {
    const ParamPlane tilted = Tilted(30, {0, 0, 5});
    ASSERT_TRUE(SetConstructionPlane(tilted, true, true));
    EXPECT_TRUE(PlaneIs(top, tilted));
    ParamPlane frontPlane;
    frontPlane.Set(tilted.origin, tilted.xAxis, tilted.zAxis, -tilted.yAxis);
    EXPECT_TRUE(PlaneIs(front, frontPlane));
    ParamPlane rightPlane;
    rightPlane.Set(tilted.origin, tilted.yAxis, tilted.zAxis, tilted.xAxis);
    EXPECT_TRUE(PlaneIs(right, rightPlane));
    // Each ortho view looks straight at its own plane from its standard side.
    ExpectPointNear(top->GetCamera().GetDirection(), -tilted.zAxis, 1e-12);
    ExpectPointNear(front->GetCamera().GetDirection(), tilted.yAxis, 1e-12);
    ExpectPointNear(right->GetCamera().GetDirection(), -tilted.xAxis, 1e-12);
    for (Viewport* v : {top, front, right})
        EXPECT_FALSE(v->IsReversed()) << v->GetKind();

    // Only the 3D view: the ortho views go back to the world.
    ASSERT_TRUE(SetConstructionPlane(tilted, false, false));
    EXPECT_TRUE(PlaneIs(top, MakeWorldFrame()));
    EXPECT_TRUE(PlaneIs(front, kFront));
    EXPECT_TRUE(PlaneIs(view3d, tilted));
    ExpectPointNear(front->GetCamera().GetDirection(), {0, 1, 0}, 1e-12);
}

TEST_F(ConstructionPlaneViewsTest, AMovedPlaneKeepsTheOrthoCameraFiftyUnitsOffIt) {
    // The view was sized by the panel: moving the plane keeps the camera straight above the spot it saw.
    ASSERT_TRUE(top->GetCamera().IsSized());
    ASSERT_TRUE(SetConstructionPlane(At(MakeWorldFrame(), {3, 4, 10}), true, true));
    const Point3d eye = top->GetCamera().GetCameraPoint();
    EXPECT_NEAR(eye.z, 10 + 50, 1e-9);
}

} // namespace
