/*
 * Checks the axis-aligned box and the screen rectangle against values worked out by hand. The box
 * tests grow, inflate or rotate boxes and read back min, max, corners and valid. Adding points to
 * a started box moves min and max but leaves the corners behind until UpdateCorners, and frustum
 * classification reads the corners, so the order of these calls decides its result. MakeCamera
 * supplies the view for the frustum, clipping and ScreenRect tests, and its plane and pixel
 * formulas give their expected numbers. ScreenRect gathers projected points over several calls and
 * keeps a state that tells whether its limits cover everything added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/BoundingBox3d.h"
#include "geometry/ScreenRect.h"

namespace {

void ExpectPoint(const Point3d& a, const Point3d& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Bit 2 of the index picks max x, bit 1 max y and bit 0 max z, so corner 4 is (1, 0, 0) and corner
// 1 is (0, 0, 3).
TEST(BoundingBox3dTest, CornersFollowTheBitOrder) {
    BoundingBox3d box({0, 0, 0}, {1, 2, 3});
    ExpectPoint(box.corners[0], {0, 0, 0});
    ExpectPoint(box.corners[1], {0, 0, 3});
    ExpectPoint(box.corners[2], {0, 2, 0});
    ExpectPoint(box.corners[4], {1, 0, 0});
    ExpectPoint(box.corners[7], {1, 2, 3});
    EXPECT_TRUE(box.valid);
    EXPECT_FALSE(BoundingBox3d().valid);
}

TEST(BoundingBox3dTest, GrowingLeavesCornersStaleUntilUpdated) {
    BoundingBox3d box({0, 0, 0}, {1, 1, 1});
    Point3d far(5, 5, 5);
    box.AddPoints(&far, 1);
    ExpectPoint(box.max, far);
    ExpectPoint(box.corners[7], {1, 1, 1});
    box.UpdateCorners();
    ExpectPoint(box.corners[7], far);

    BoundingBox3d empty;
    empty.AddBox(BoundingBox3d({-1, -2, -3}, {1, 2, 3}));
    EXPECT_TRUE(empty.valid);
    ExpectPoint(empty.min, {-1, -2, -3});
    ExpectPoint(empty.corners[7], {0, 0, 0}); // corners not copied

    BoundingBox3d started;
    started.AddPoints(&far, 1);
    EXPECT_TRUE(started.valid);
    ExpectPoint(started.corners[0], far); // on an empty box AddPoints sets from scratch
    BoundingBox3d untouched({1, 1, 1}, {2, 2, 2});
    // A count of zero leaves the box as it was, rather than emptying it.
    untouched.SetFromPoints(nullptr, 0);
    ExpectPoint(untouched.min, {1, 1, 1});
}

TEST(BoundingBox3dTest, FloatVerticesGrowTheBox) {
    DisplayMeshChunk chunk;
    chunk.SetVertexCount(2);
    chunk.vertices[0] = {-1.5f, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0};
    chunk.vertices[1] = {0, 0, 2.25f, 0, 0, 1, 0xFFFFFFFF, 0, 0};
    BoundingBox3d box;
    // A chunk without vertices must not start the box, or it would turn valid with limits that
    // come from no data.
    box.AddFloatVertices(DisplayMeshChunk());
    EXPECT_FALSE(box.valid);
    box.AddFloatVertices(chunk);
    EXPECT_TRUE(box.valid);
    ExpectPoint(box.min, {-1.5, 0, 0});
    ExpectPoint(box.max, {0, 0, 2.25});
}

TEST(BoundingBox3dTest, ToleranceOfMeanOrLongestEdge) {
    struct Case {
        Point3d max;
        bool longest;
        double expected;
    };
    // The false form gives 0.01 times the mean edge, the true form 0.015 times the longest. Edges
    // 3, 0, 0 have mean 1, hence 0.01, and longest 3, hence 0.045.
    const Case cases[] = {
        {{1, 1, 1}, false, 0.01},
        {{1, 1, 1}, true, 0.015},
        {{3, 0, 0}, false, 0.01},
        {{3, 0, 0}, true, 0.045},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BoundingBox3d({0, 0, 0}, c.max).GetTolerance(c.longest), c.expected, 1e-15);
    EXPECT_EQ(BoundingBox3d().GetTolerance(false), 0);
    EXPECT_EQ(BoundingBox3d().GetTolerance(true), 0);
}

TEST(BoundingBox3dTest, InflateAndDisjoint) {
    BoundingBox3d box({0, 0, 0}, {3, 4, 0});
    // The margin is the factor times the diagonal: edges 3, 4, 0 give 5, so each side moves by
    // 0.5, even on the flat z axis. The corners follow without an UpdateCorners call.
    box.Inflate(0.1);
    ExpectPoint(box.min, {-0.5, -0.5, -0.5});
    ExpectPoint(box.corners[7], {3.5, 4.5, 0.5});

    BoundingBox3d a({0, 0, 0}, {1, 1, 1});
    // Boxes sharing just the point (1, 1, 1) are not disjoint, while a gap on one axis is enough
    // to separate them.
    EXPECT_FALSE(a.IsDisjoint(BoundingBox3d({1, 1, 1}, {2, 2, 2})));
    EXPECT_TRUE(a.IsDisjoint(BoundingBox3d({0, 0, 1.5}, {1, 1, 2})));
    EXPECT_TRUE(a.IsDisjoint(BoundingBox3d({-2, 0, 0}, {-1, 1, 1})));
}

TEST(BoundingBox3dTest, RotationGrowsTheBoxToBoundTheRotatedCorners) {
    const double c = std::sqrt(0.5);
    Matrix4d rotation(c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    BoundingBox3d box({-1, -1, 0}, {1, 1, 2});
    box.Transform(rotation);
    ExpectPoint(box.min, {-std::sqrt(2.0), -std::sqrt(2.0), 0});
    ExpectPoint(box.max, {std::sqrt(2.0), std::sqrt(2.0), 2});
    // Corners are rebuilt from the new limits, so corner 7 is the new max and not the turned
    // position of the old corner (1, 1, 2).
    ExpectPoint(box.corners[7], box.max);

    BoundingBox3d empty;
    empty.Transform(rotation);
    EXPECT_FALSE(empty.valid);
}

// A 200 x 200 camera at the origin looking down -z with near 0.5 and far 100. Perspective: half-size 1 at
// unit distance, so the side planes are |x| < -z, |y| < -z and a point maps to (100 - 100 x / z,
// 100 + 100 y / z). Parallel: view size 2, side planes |x| < 1, |y| < 1, pixels (100 + 100 x, 100 - 100 y).
ViewCamera MakeCamera(bool perspective) {
    ViewCamera camera;
    if (perspective)
        camera.SetPerspective();
    camera.SetCameraFrame({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    camera.SetNearFar(0.5, 100);
    camera.SetViewSize(2);
    camera.SetSize(200, 200);
    return camera;
}

TEST(BoundingBox3dTest, FrustumClassification) {
    ViewCamera camera = MakeCamera(true);
    struct Case {
        Point3d min, max;
        int expected;
    };
    // The side planes stand at |x| = -z. A box from x = 12 to 13 lies beyond 10, the widest limit
    // at z = -10, so it is outside; one from 4 to 6 straddles 5, the limit at z = -5, so it
    // crosses.
    const Case cases[] = {
        {{-0.5, -0.5, -10}, {0.5, 0.5, -5}, FrustumClass_Inside},
        {{12, -0.5, -10}, {13, 0.5, -5}, FrustumClass_Outside},
        {{-0.5, 12, -10}, {0.5, 13, -5}, FrustumClass_Outside},
        {{4, -0.5, -10}, {6, 0.5, -5}, FrustumClass_Crossing},
        {{-0.5, -0.5, -2}, {0.5, 0.5, 1}, FrustumClass_Crossing},
        {{-0.5, -0.5, 1}, {0.5, 0.5, 2}, FrustumClass_Outside},
    };
    for (const Case& c : cases) {
        BoundingBox3d box(c.min, c.max);
        EXPECT_EQ(box.ClassifyAgainstFrustum(camera), c.expected);
        EXPECT_EQ(box.IsOutsideFrustum(camera), c.expected == FrustumClass_Outside);
    }
}

TEST(BoundingBox3dTest, ClassificationUsesTheCornersItHas) {
    ViewCamera camera = MakeCamera(true);
    BoundingBox3d box({-0.5, -0.5, -10}, {0.5, 0.5, -5});
    Point3d outside(8, 0, -6);
    box.AddPoints(&outside, 1);
    // Max x is already 8, but the stale corners still end at 0.5. Once refreshed, the corner at x
    // = 8, z = -5 is past the limit of 5 while others stay inside.
    EXPECT_EQ(box.ClassifyAgainstFrustum(camera), FrustumClass_Inside);
    box.UpdateCorners();
    EXPECT_EQ(box.ClassifyAgainstFrustum(camera), FrustumClass_Crossing);
}

TEST(BoundingBox3dTest, ClippedOnlyWhenAllCornersLeaveOnePlane) {
    ViewCamera camera = MakeCamera(false);
    Matrix4d identity;
    EXPECT_TRUE(BoundingBox3d({2, -3, -3}, {3, 3, -2}).IsClipped(camera, identity));
    // Corners lie beyond the left and right planes, but no single plane has all eight outside, so
    // the box may still cover the view.
    EXPECT_FALSE(BoundingBox3d({-3, -3, -3}, {3, 3, -2}).IsClipped(camera, identity));
    EXPECT_TRUE(BoundingBox3d({-3, -3, 1}, {3, 3, 2}).IsClipped(camera, identity)) << "behind the near plane";
    // The matrix is applied before the test: x from 2 to 3 becomes -0.5 to 0.5, back between the
    // side planes.
    EXPECT_FALSE(
        BoundingBox3d({2, -3, -3}, {3, 3, -2}).IsClipped(camera, Matrix4d::Translation({-2.5, 0, 0})));
    EXPECT_FALSE(BoundingBox3d().IsClipped(camera, identity));
}

TEST(ScreenRectTest, PerspectiveBoxPartlyBehindTheEyeIsPartial) {
    ViewCamera camera = MakeCamera(true);
    BoundingBox3d box({-0.5, -0.5, -4}, {0.5, 0.5, 2});
    ScreenRect rect;
    rect.AddBox(camera, box);
    EXPECT_TRUE(rect.started);
    EXPECT_EQ(rect.state, ScreenRectState_Partial);
    // Corners behind the eye have no usable projection, so a partial rectangle can prove neither
    // that the box misses a window nor that it fits in one, whatever the window's size.
    EXPECT_FALSE(rect.IsOutside({1000, 1000}, {2000, 2000}));
    EXPECT_FALSE(rect.ContainedIn({-1e9, -1e9}, {1e9, 1e9}));
}

TEST(ScreenRectTest, AllBehindTheEyeIsOutside) {
    ViewCamera camera = MakeCamera(true);
    ScreenRect rect;
    rect.AddBox(camera, BoundingBox3d({-0.5, -0.5, 1}, {0.5, 0.5, 2}));
    EXPECT_EQ(rect.state, ScreenRectState_None);
    EXPECT_TRUE(rect.IsOutside({-1e9, -1e9}, {1e9, 1e9}));
    // A point in front after only points behind: the rectangle restarts at it, partial.
    Point3d front(0, 0, -2);
    rect.AddPoints(camera, &front, 1);
    EXPECT_EQ(rect.state, ScreenRectState_Partial);
    // The point (0, 0, -2) lies on the view axis and maps to pixel (100, 100).
    EXPECT_DOUBLE_EQ(rect.xmin, 100);
    EXPECT_DOUBLE_EQ(rect.ymax, 100);
}

TEST(ScreenRectTest, ParallelViewIsExact) {
    ViewCamera camera = MakeCamera(false);
    ScreenRect rect;
    // Depth plays no part in a parallel view: the point at z = 10 is behind the camera and still
    // counts. The two points map to (50, 50) and (125, 125).
    Point3d points[2] = {{-0.5, 0.5, 10}, {0.25, -0.25, -10}};
    rect.AddPoints(camera, points, 1);
    EXPECT_EQ(rect.state, ScreenRectState_Finite);
    rect.AddPoints(camera, points + 1, 1);
    EXPECT_DOUBLE_EQ(rect.xmin, 50);
    EXPECT_DOUBLE_EQ(rect.xmax, 125);
    EXPECT_DOUBLE_EQ(rect.ymin, 50);
    EXPECT_DOUBLE_EQ(rect.ymax, 125);
    EXPECT_TRUE(rect.ContainedIn({50, 50}, {125, 125}));
    EXPECT_FALSE(rect.ContainedIn({51, 50}, {125, 125}));
    // Touching edges count as overlap: a window starting at 126 is outside, one starting at 125 is
    // not.
    EXPECT_TRUE(rect.IsOutside({126, 0}, {200, 200}));
    EXPECT_FALSE(rect.IsOutside({125, 0}, {200, 200}));
}

TEST(ScreenRectTest, ViewPlanePointsAndMeshes) {
    ViewCamera camera = MakeCamera(false);
    ScreenRect rect;
    // View plane points are pixel offsets from the centre (100, 100) with y upwards, so (-10, 20)
    // gives x = 90, y = 80.
    Point2d points[2] = {{-10, 20}, {30, -5}};
    rect.SetFromPoints(camera, points, 2);
    EXPECT_EQ(rect.state, ScreenRectState_Finite);
    EXPECT_DOUBLE_EQ(rect.xmin, 90);
    EXPECT_DOUBLE_EQ(rect.ymin, 80);
    EXPECT_DOUBLE_EQ(rect.xmax, 130);
    EXPECT_DOUBLE_EQ(rect.ymax, 105);

    ScreenRect inverted;
    inverted.SetFromPoints(camera, nullptr, 0);
    // Setting from no points leaves min above max, which marks the rectangle as empty.
    EXPECT_GT(inverted.xmin, inverted.xmax);

    DisplayMeshList list;
    // One vertex per chunk shows that limits are merged over the whole list: x = 0 gives 100 and x
    // = 0.5 gives 150.
    for (float x : {0.0f, 0.5f}) {
        list.emplace_back().SetVertexCount(1);
        list.back().vertices[0] = {x, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0};
    }
    ScreenRect meshRect;
    meshRect.AddVertexLists(camera, nullptr);
    EXPECT_FALSE(meshRect.started);
    meshRect.AddVertexLists(camera, &list);
    EXPECT_DOUBLE_EQ(meshRect.xmin, 100);
    EXPECT_DOUBLE_EQ(meshRect.xmax, 150);
}

} // namespace
