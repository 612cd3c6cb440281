// Curves as clipped screen polylines: runs, closing, pick windows and the screen subdivision.
#include "display/ViewPolylines.h"
#include "display/ViewCamera.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "mesher/BezierConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 400, kHeight = 300;

ViewCamera TopCamera() {
    ViewCamera camera;
    camera.SetSize(kWidth, kHeight);
    camera.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true);
    return camera;
}

CComClassPtr<Curve> Circle(const Point3d& centre, double radius) {
    ParamPlane plane = MakeWorldFrame();
    plane.origin = centre;
    return CComClassPtr<Curve>(CreateCircleObject(plane, radius, nullptr));
}

bool SamePoint(const Point3d& a, const Point3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST(ViewPolylines, ACurveInsideIsOneRunAndAClosedOneEndsOnItsStart) {
    const ViewCamera camera = TopCamera();
    const CComClassPtr<Curve> circle = Circle({0, 0, 0}, 5);
    Point3dArray points;
    RunArray runs;
    LinearizeCurveObjectForView(*circle, points, runs, 1.0, camera, nullptr, nullptr);
    ASSERT_EQ(runs.GetCount(), 1u);
    EXPECT_EQ(runs[0], 0u);
    ASSERT_GT(points.GetCount(), 8u);
    EXPECT_TRUE(SamePoint(points[0], points[points.GetCount() - 1]));
    // Every point lies on the projected circle (10 pixels a unit) within the pixel tolerance.
    for (std::uint32_t i = 0; i < points.GetCount(); ++i)
        EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 50, 1.0);
}

TEST(ViewPolylines, AClosedCurveCutByTheLeftEdgeIsOneRun) {
    const ViewCamera camera = TopCamera();
    // Starts (at angle 0) inside, crosses the left edge at x = -22 (-220 px) twice.
    const CComClassPtr<Curve> circle = Circle({-18, 0, 0}, 8);
    Point3dArray points;
    RunArray runs;
    LinearizeCurveObjectForView(*circle, points, runs, 1.0, camera, nullptr, nullptr);
    ASSERT_EQ(runs.GetCount(), 1u);
    // The run starts where the curve enters through the edge and ends where it leaves.
    const double edge = -1.1 * kWidth / 2;
    EXPECT_NEAR(points[runs[0]].x, edge, 1e-6);
    EXPECT_NEAR(points[points.GetCount() - 1].x, edge, 1e-6);
    for (std::uint32_t i = 0; i < points.GetCount(); ++i)
        EXPECT_GE(points[i].x, edge - 1e-6);
}

TEST(ViewPolylines, PickWindowsAndCurvesOutOfView) {
    const ViewCamera camera = TopCamera();
    const CComClassPtr<Curve> circle = Circle({0, 0, 0}, 5);
    Point3dArray points;
    RunArray runs;
    WindowTest containing{true, 100, 50, 300, 250};
    LinearizeCurveObjectForView(*circle, points, runs, 1.0, camera, &containing, nullptr);
    EXPECT_FALSE(containing.outside);
    EXPECT_EQ(runs.GetCount(), 1u);
    WindowTest crossing{false, 200, 50, 300, 250};
    LinearizeCurveObjectForView(*circle, points, runs, 1.0, camera, &crossing, nullptr);
    EXPECT_TRUE(crossing.outside);
    EXPECT_GE(runs.GetCount(), 1u);
    for (std::uint32_t i = 0; i < points.GetCount(); ++i)
        EXPECT_GE(points[i].x, -1e-6) << "clipped to the window's right half";
    // Behind a perspective camera: nothing, and the flag.
    ViewCamera perspective;
    perspective.SetSize(kWidth, kHeight);
    perspective.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    const Point3d behind = perspective.GetCameraPoint() - perspective.GetDirection() * 30;
    const CComClassPtr<Curve> hidden = Circle(behind, 2);
    WindowTest window{false, 0, 0, kWidth, kHeight};
    LinearizeCurveObjectForView(*hidden, points, runs, 1.0, perspective, &window, nullptr);
    EXPECT_EQ(points.GetCount(), 0u);
    EXPECT_TRUE(window.outside);
}

TEST(ViewPolylines, AStraightCubicIsFlatInParallelAndSplitInPerspective) {
    // Evenly spaced control points along x, 1000 pixels long in the top view (10 pixels a unit).
    double net[16] = {-50, 0, 0, 1, -50 + 100.0 / 3, 0, 0, 1, -50 + 200.0 / 3, 0, 0, 1, 50, 0, 0, 1};
    const BezierSegment cubic(net, 4, 0);
    Point3dArray points;
    LinearizeBezierSegmentOnScreen(cubic, TopCamera(), 1.0, points, true, nullptr);
    EXPECT_EQ(points.GetCount(), 3u) << "start, middle, end";
    // Seen at a slant in perspective, depth is not linear along the screen: pieces of at most 15 pixels
    // or with their depths in agreement.
    ViewCamera perspective;
    perspective.SetSize(kWidth, kHeight);
    perspective.SetCameraFrame({-60, -20, 5}, Point3d(1, 0.3, -0.05) * (1 / std::sqrt(1.0925)), {0, 0, 1});
    perspective.SetPerspective();
    perspective.SetNearFar(1, 500);
    Point3dArray split;
    LinearizeBezierSegmentOnScreen(cubic, perspective, 1.0, split, true, nullptr);
    EXPECT_GT(split.GetCount(), 3u);
    for (std::uint32_t i = 0; i + 1 < split.GetCount(); ++i) {
        const double dx = split[i + 1].x - split[i].x, dy = split[i + 1].y - split[i].y;
        const bool shortPiece = dx * dx + dy * dy <= 4 * 225;
        const bool depthAgrees = std::fabs(split[i + 1].z - split[i].z) < 0.05;
        EXPECT_TRUE(shortPiece || depthAgrees) << "piece " << i;
    }
}

} // namespace
