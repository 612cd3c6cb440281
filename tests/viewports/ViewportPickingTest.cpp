#include <cmath>
#include <random>

#include "ViewportTestSupport.h"
#include "display/LineRelations.h"

namespace {

using ViewportPickingTest = ViewportTest;

constexpr double kDegree = M_PI / 180;

} // namespace

TEST_F(ViewportPickingTest, SkyPicksFailOnlyInPerspective) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D); // perspective, looking down at the world plane
    Point3d point;
    // The top of the window looks above the horizon when the camera is tilted up enough.
    // Looking down 11.3 degrees: the top of a 27-degree view rises above the horizon.
    Point3d down(0, 1, -0.2);
    down.Normalize();
    v->GetCamera().SetCameraFrame({0, -50, 5}, down, {0, 0, 1});
    EXPECT_FALSE(v->PickPointOnPlane(200, 10, MakeWorldFrame(), &point)) << "the sky";
    ASSERT_TRUE(v->PickPointOnPlane(200, 290, MakeWorldFrame(), &point));
    EXPECT_EQ(point.z, 0) << "an axis plane's coordinate is exact";
    v->GetCamera().SetParallel();
    ASSERT_TRUE(v->PickPointOnPlane(200, 10, MakeWorldFrame(), &point)) << "a parallel view finds it behind";
    EXPECT_EQ(point.z, 0);
    // A plane holding the view direction: no point.
    EXPECT_FALSE(v->PickPointOnPlane(200, 150, ParamPlane({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), &point));
}

TEST_F(ViewportPickingTest, ConstructionPlanePicksSnapToTheGrid) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    GetViewportServices().snapToGrid = [](const ParamPlane&, Point3d& p) {
        p.x = std::round(p.x);
        p.y = std::round(p.y);
    };
    Point3d point;
    ASSERT_TRUE(top->PickCPlanePoint(213, 141, &point));
    EXPECT_EQ(point.x, std::round(13 * 30.0 / 300));
    EXPECT_EQ(point.z, 0);
}

TEST_F(ViewportPickingTest, ClosestPointOnLineMatchesTheProjection) {
    auto panel = MakePanel();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-10, 10);
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_3D}) {
        Viewport* v = panel->GetViewport(kind);
        for (int trial = 0; trial < 50; ++trial) {
            const Line3d line({u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)});
            const double t = u(rng) / 10;
            const Point3d p = line.PointAt(t);
            Point2d s;
            if (!v->GetCamera().ProjectPointInFront(p, &s))
                continue;
            Point3d found;
            double parameter = 0;
            if (!v->ClosestPointOnLine(s.x, s.y, line, &found, &parameter))
                continue; // a line nearly along the view
            Point2d back;
            v->GetCamera().ProjectPoints(1, &found, &back);
            EXPECT_NEAR(back.x, s.x, 1e-6);
            EXPECT_NEAR(back.y, s.y, 1e-6);
            if (kind == ViewportKind_3D) {
                EXPECT_NEAR(parameter, t, 1e-6 * (1 + std::fabs(t)));
            }
        }
    }
}

TEST_F(ViewportPickingTest, LinePointingAwayAnswersUpToItsVanishingPoint) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    v->GetCamera().SetCameraFrame({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    v->GetCamera().SetNearFar(0.1, 1000);
    // A line on the floor running straight away: its vanishing point is the window centre.
    const Line3d line({0, 5, -2}, {0, 6, -2});
    Point3d point;
    double t = 0;
    const ViewCamera& camera = v->GetCamera();
    ASSERT_TRUE(v->ClosestPointOnLine(camera.GetCentreX(), camera.GetCentreY() + 20, line, &point, &t));
    EXPECT_GT(t, 0);
    EXPECT_NEAR(point.z, -2, 1e-9);
    EXPECT_FALSE(v->ClosestPointOnLine(camera.GetCentreX(), camera.GetCentreY() - 20, line, &point))
        << "above the horizon: beyond the vanishing point";
}

TEST_F(ViewportPickingTest, PlanViewWithinADegree) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    EXPECT_TRUE(top->IsPlanView());
    for (double tilt : {0.5, 2.0}) {
        const Point3d d(0, std::sin(tilt * kDegree), -std::cos(tilt * kDegree));
        top->GetCamera().SetCameraFrame({0, 0, 50}, d, {0, 1, 0});
        EXPECT_EQ(top->IsPlanView(), tilt < 1) << tilt;
    }
    EXPECT_FALSE(panel->GetViewport(ViewportKind_3D)->IsPlanView()) << "perspective";
}

TEST_F(ViewportPickingTest, BestPlaneForDirection) {
    // A construction plane turned a little about x: its normal is within a degree of z.
    const double a = 0.5 * kDegree;
    const ParamPlane cplane({1, 2, 3}, {1, 0, 0}, {0, std::cos(a), std::sin(a)});
    const ParamPlane either = BestPlaneForDirection(cplane, {0, 0, -1}, true);
    EXPECT_TRUE(either == cplane);
    const ParamPlane same = BestPlaneForDirection(cplane, {0, 0, -1}, false);
    ExpectPointNear(same.zAxis, {0, 0, -1}, 0);
    ExpectPointNear(same.origin, {0, 0, 0}, 0);
    // Along y: the construction plane's xz plane first.
    const ParamPlane xz = BestPlaneForDirection(MakeWorldFrame(), {0, -1, 0}, false);
    ExpectPointNear(xz.zAxis, {0, -1, 0}, 0);
    ExpectPointNear(xz.yAxis, {0, 0, 1}, 0);
}

TEST_F(ViewportPickingTest, ActiveConstructionPlane) {
    ExpectPointNear(GetActiveConstructionPlane().zAxis, {0, 0, 1}, 0); // no viewport: world
    auto panel = MakePanel();
    Viewport* front = panel->GetViewport(ViewportKind_Front);
    GetViewportManager().SetLastActiveViewport(front);
    ExpectPointNear(GetActiveConstructionPlane().zAxis, front->GetConstructionPlane().zAxis, 0);
    GetViewportManager().SetLastActiveViewport(nullptr);
}

TEST(LineRelations, CollinearContinuation) {
    struct Case {
        Line3d first, second;
        bool expected;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, true},
        {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0.5, 0, 0}}, false}, // goes back
        {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 1, 0}}, false},   // turns
        {{{0, 0, 0}, {1, 0, 0}}, {{1.5, 0, 0}, {2, 0, 0}}, false}, // a gap
        {{{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, false},   // degenerate first
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCollinearContinuation(c.first, c.second), c.expected);
}

TEST(LineRelations, CuttingAxisTable) {
    const ParamPlane world;
    const double s = std::sqrt(0.5);
    const ParamPlane turned({0, 0, 0}, {s, s, 0}, {0, 0, 1}); // a vertical plane with normal (s, -s, 0)
    struct Case {
        const char* name;
        ParamPlane frame;
        Line3d line;
        bool withBox;
        bool found;
        Point3d axis;
    };
    const Case cases[] = {
        // Along x in the xy plane: z and y qualify; the box across the xz plane picks z.
        {"x line, box across xz", world, {{0, 0, 0}, {5, 0, 0}}, true, true, {0, 0, 1}},
        {"x line, no box: the first", world, {{0, 0, 0}, {5, 0, 0}}, false, true, {0, 0, 1}},
        {"z line: x and y, the first", world, {{1, 1, 0}, {1, 1, 5}}, false, true, {1, 0, 0}},
        {"one candidate", world, {{0, 0, 0}, {1, 1, 0}}, false, true, {0, 0, 1}},
        {"general line in a turned frame: world planes, none",
         turned,
         {{0, 0, 0}, {1, 2, 3}},
         false,
         false,
         {}},
        {"degenerate: all three", world, {{1, 1, 1}, {1, 1, 1}}, false, false, {}},
    };
    const BoundingBox3d box({-1, -1, 0.5}, {1, 1, 2}); // across the xz plane only
    for (const Case& c : cases) {
        Point3d axis(9, 9, 9);
        EXPECT_EQ(ChooseFrameAxisForLine(c.frame, c.line, &axis, c.withBox ? &box : nullptr), c.found)
            << c.name;
        ExpectPointNear(axis, c.found ? c.axis : Point3d(9, 9, 9), 1e-15);
    }
    // A box across the xy plane instead picks y for the x line.
    const BoundingBox3d flat({-1, 0.5, -1}, {1, 2, 1});
    Point3d axis;
    ASSERT_TRUE(ChooseFrameAxisForLine(world, {{0, 0, 0}, {5, 0, 0}}, &axis, &flat));
    ExpectPointNear(axis, {0, 1, 0}, 0);
}
