/*
 * Checks ViewCamera against numbers worked by hand and against a second formula built from the
 * camera's own frame. Tests that need a window size and a known depth range start from MakeCamera,
 * while those on the frame, the change counter and the standard views mostly drive a default
 * camera. The setters are exercised first for what they store, reject and count; the projection
 * tests then send points to pixels and back and compare the result with the frustum planes. Random
 * cameras come from fixed seeds, so a failing trial can be run again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "display/ViewCamera.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each coordinate is compared by itself, so the tolerance bounds a box about the expected point,
// not a distance. A tolerance of 0 asks for equal values, and a NaN coordinate fails at every
// tolerance.
void ExpectNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Three independent normal draws favour no direction, whereas three uniform ones would crowd
// towards the corners of a cube.
Point3d RandomUnit(std::mt19937& rng) {
    std::normal_distribution<double> n(0, 1);
    for (;;) {
        Point3d v(n(rng), n(rng), n(rng));
        // A draw too close to zero has no reliable direction and is replaced by a new one, so the
        // number of values taken from rng may vary.
        if (v.Normalize() > 1e-3)
            return v;
    }
}

// The projection is chosen before the view size because it decides what viewSize means: the world
// width across the smaller window dimension in a parallel view, the same width at unit distance in
// perspective.
ViewCamera MakeCamera(bool perspective, const Point3d& point, const Point3d& direction, const Point3d& up,
                      double viewSize, int width, int height) {
    ViewCamera camera;
    if (perspective)
        camera.SetPerspective();
    camera.SetCameraFrame(point, direction, up);
    // Several expected values below rest on these two depths: the cut at 0.5 in the segment test,
    // the ends at 0.5 and 500 of an extended line, and the inside test for random points.
    camera.SetNearFar(0.5, 500);
    camera.SetViewSize(viewSize);
    camera.SetSize(width, height);
    return camera;
}

// The pixel of a point computed from the camera frame alone: view coordinates along right, up and forward,
// divided by the depth in perspective, scaled by the pixel size and put about the window centre.
Point2d ExactPixel(const ViewCamera& c, const Point3d& p) {
    const Point3d d = p - c.GetCameraPoint();
    double x = d.Dot(c.GetRight()), y = d.Dot(c.GetUp());
    if (c.IsPerspective()) {
        const double z = d.Dot(c.GetDirection());
        // Nothing guards against a depth of zero here, so callers must pass points in front of the
        // eye; the random test keeps its depths at 1 or more.
        x /= z;
        y /= z;
    }
    // Pixel y grows downwards while the up axis points up, hence the minus. With 300 x 200 pixels
    // and a pixel size of 0.15, a point 15 above the centre lands at 100 - 15 / 0.15 = 0, the top
    // edge.
    return {c.GetCentreX() + x / c.GetPixelSize(), c.GetCentreY() - y / c.GetPixelSize()};
}

} // namespace

TEST(ViewCameraSize, ScalesAndPixelSizeFollowTheSmallerWindowDimension) {
    struct Case {
        bool perspective;
        int width, height;
        double viewSize, pixelSize, scaleX, scaleY;
    };
    // The smaller dimension spans the whole view size: 30 / 200 = 0.15 a pixel, and the scale 2 /
    // 30 maps -15..15 onto -1..1. The longer side then shows 300 * 0.15 = 45 units, so its scale
    // is 2 / 45, written here as 2 * 200 / (300 * 30).
    const Case cases[] = {
        {false, 300, 200, 30, 0.15, 2.0 * 200 / (300 * 30), 2.0 / 30},
        {false, 200, 300, 30, 0.15, 2.0 / 30, 2.0 * 200 / (300 * 30)},
        // Perspective: the half-size at unit distance is v / 2.
        {true, 300, 200, 0.48, 0.24 / 100, (200.0 / 300) / 0.24, 1 / 0.24},
        {true, 200, 300, 0.48, 0.24 / 100, 1 / 0.24, (200.0 / 300) / 0.24},
    };
    for (const Case& c : cases) {
        ViewCamera camera =
            MakeCamera(c.perspective, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, c.viewSize, c.width, c.height);
        EXPECT_DOUBLE_EQ(camera.GetPixelSize(), c.pixelSize) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(camera.GetScaleX(), c.scaleX);
        EXPECT_DOUBLE_EQ(camera.GetScaleY(), c.scaleY);
        EXPECT_DOUBLE_EQ(camera.GetCentreX(), c.width / 2.0);
        EXPECT_DOUBLE_EQ(camera.GetCentreY(), c.height / 2.0);
    }
}

TEST(ViewCameraSize, PerspectiveViewSizeIsTheWidthAtUnitDistance) {
    // A 90 degree view stores 2 tan(45 degrees) = 2: the edge of the smaller dimension lies 45 degrees off
    // the view direction.
    ViewCamera camera = MakeCamera(true, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, 400, 300);
    Point3d origin, direction;
    // Pixel (200, 0) is the middle of the top edge. The height is the smaller dimension, so that
    // edge lies at half-size 1 for unit distance, and atan(1) is 45 degrees.
    camera.ScreenToWorldRay(200, 0, &origin, &direction);
    EXPECT_NEAR(std::acos(direction.Dot(camera.GetDirection())), M_PI / 4, 1e-12);
    EXPECT_NEAR(2 * std::atan(camera.GetViewSize() / 2), M_PI / 2, 1e-15);
}

TEST(ViewCameraFrame, UpHintAlongTheViewDirectionIsReplaced) {
    struct Case {
        Point3d direction, hint, up;
    };
    // A hint along or against the view direction leaves no perpendicular part to build an up axis
    // from. The world z is tried in its place, and y when the view itself runs along z.
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {-2, 0, 0}, {0, 0, 1}},
        {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}}, // Z then fails too: Y
    };
    for (const Case& c : cases) {
        ViewCamera camera;
        camera.SetCameraFrame({1, 2, 3}, c.direction, c.hint);
        ExpectNear(camera.GetUp(), c.up, 1e-15);
        // The replacement is stored as the new hint too, so the unusable one does not come back
        // when the hint is read.
        ExpectNear(camera.GetUpHint(), camera.GetUp(), 1e-15);
        EXPECT_NEAR(camera.GetUpHint().Dot(c.direction), 0, 1e-15);
        ExpectNear(camera.GetRight(), CrossProduct(c.direction, c.up), 1e-15);
    }
    // A hint merely off the perpendicular is kept as given.
    ViewCamera camera;
    // Taking away the part along the view direction y turns (0, 0.5, 1) into (0, 0, 1), which
    // becomes the up axis while the hint keeps its 0.5.
    camera.SetCameraFrame({0, 0, 0}, {0, 1, 0}, {0, 0.5, 1});
    ExpectNear(camera.GetUpHint(), {0, 0.5, 1}, 0);
    ExpectNear(camera.GetUp(), {0, 0, 1}, 1e-15);
}

TEST(ViewCameraFrame, BadInputChangesNothingAndCountsNothing) {
    ViewCamera camera = MakeCamera(false, {1, 2, 3}, {0, 0, -1}, {0, 1, 0}, 30, 300, 200);
    // Read after MakeCamera's own setters have counted, so a difference later can only come from
    // the rejected calls.
    const std::uint64_t counter = camera.GetChangeCounter();
    camera.SetCameraLocation({kNaN, 0, 0});
    camera.SetCameraLocation({0, kInf, 0});
    // One bad vector must reject the whole frame. The other arguments are valid and differ from
    // the current frame, so taking over just the point or the direction would show in the checks
    // below.
    camera.SetCameraFrame({0, 0, 0}, {0, 0, kNaN}, {0, 1, 0});
    camera.SetCameraFrame({0, 0, 0}, {0, 0, 1}, {-kInf, 1, 0});
    for (double v : {0.0, -1.0, kInf, -kInf, kNaN})
        camera.SetViewSize(v);
    // A good far distance does not rescue a NaN near: the near distance stays at the 0.5 set by
    // MakeCamera.
    camera.SetNearFar(kNaN, 10);
    EXPECT_EQ(camera.GetChangeCounter(), counter);
    ExpectNear(camera.GetCameraPoint(), {1, 2, 3}, 0);
    ExpectNear(camera.GetDirection(), {0, 0, -1}, 0);
    EXPECT_EQ(camera.GetViewSize(), 30);
    EXPECT_EQ(camera.GetNear(), 0.5);
    EXPECT_DOUBLE_EQ(camera.GetPixelSize(), 0.15);
    // A scripted zero field of view on a parallel view would have reached SetViewSize: every projection
    // stays finite.
    Point2d s;
    // The eye itself has depth zero, but a parallel view does not divide by depth, so an infinite
    // or NaN result could only come from a bad frame or scale.
    camera.ProjectPoints(1, &camera.GetCameraPoint(), &s);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST(ViewCameraFrame, ChangeCounterSteps) {
    // The counter wraps from its largest value to 1, not 0. A new camera starts at 1 as well, so 0
    // does not occur in normal stepping.
    EXPECT_EQ(NextChangeCounter(std::numeric_limits<std::uint64_t>::max()), 1u);
    EXPECT_EQ(NextChangeCounter(1), 2u);
    ViewCamera camera;
    EXPECT_EQ(camera.GetChangeCounter(), 1u);
    camera.SetCameraFrame({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    EXPECT_EQ(camera.GetChangeCounter(), 2u);
    camera.SetViewSize(10); // not sized yet: one step
    EXPECT_EQ(camera.GetChangeCounter(), 3u);
    camera.SetSize(100, 100);
    EXPECT_EQ(camera.GetChangeCounter(), 4u);
    camera.SetViewSize(20); // sized: SetSize counts too
    EXPECT_EQ(camera.GetChangeCounter(), 6u);
    // Neither call counts: near and far are not part of what the counter tracks, and the second
    // argument true asks for a quiet move. The same move without it takes the counter from 6 to 7.
    camera.SetNearFar(1, 2);
    camera.SetCameraLocation({0, 0, 1}, true);
    EXPECT_EQ(camera.GetChangeCounter(), 6u);
    camera.SetCameraLocation({0, 0, 2});
    EXPECT_EQ(camera.GetChangeCounter(), 7u);
}

TEST(ViewCameraStandardViews, ResetPlacesTheCameraFiftyBack) {
    ViewCamera top;
    top.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true);
    ExpectNear(top.GetCameraPoint(), {0, 0, 50}, 0);
    EXPECT_FALSE(top.IsPerspective());
    EXPECT_EQ(top.GetViewSize(), 30);
    EXPECT_EQ(top.GetNear(), 0.1);
    EXPECT_EQ(top.GetFar(), 1000);
    int index = -1;
    EXPECT_TRUE(top.GetStandardView(&index));
    EXPECT_EQ(index, StandardView_Top);

    ViewCamera view3d;
    view3d.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    EXPECT_TRUE(view3d.IsPerspective());
    EXPECT_EQ(view3d.GetViewSize(), kDefaultPerspectiveViewSize);
    // Only the y offset is 50 here. With 25 to the side and 25 up, the eye is about 61.2 from the
    // origin.
    ExpectNear(view3d.GetCameraPoint(), {25, -50, 25}, 0);
    // It looks at the origin, with the world's z upwards on screen.
    ExpectNear(CrossProduct(view3d.GetDirection(), Point3d(-25, 50, -25)), {0, 0, 0}, 1e-12);
    EXPECT_GT(view3d.GetUp().z, 0);
    // A right axis without a z part means the view has no roll, so the horizon is level on screen.
    EXPECT_NEAR(view3d.GetRight().z, 0, 1e-15);
    EXPECT_FALSE(view3d.GetStandardView());

    // A front view in a construction plane turned a quarter about z: its y axis is the world -x.
    ParamPlane cplane({1, 2, 3}, {0, 1, 0}, {-1, 0, 0});
    ViewCamera front;
    front.SetStandardView(cplane, StandardView_Front, true, true);
    // The front view looks along the plane's y axis, here the world -x. The eye stands 50 back
    // from the plane's origin, at (1 + 50, 2, 3) = (51, 2, 3).
    ExpectNear(front.GetDirection(), {-1, 0, 0}, 0);
    ExpectNear(front.GetCameraPoint(), Point3d(1, 2, 3) + Point3d(50, 0, 0), 0);
    // Which, seen from the world, is the right view.
    EXPECT_TRUE(front.GetStandardView(&index));
    EXPECT_EQ(index, StandardView_Right);
}

TEST(ViewCameraStandardViews, NearAndFarPlanesFollowAResetCamera) {
    // The second reset finds near and far already at 0.1 and 1000; the planes must still move with the eye.
    for (int kind : {int(StandardView_Top), int(StandardView_3D)}) {
        ViewCamera camera;
        camera.SetSize(300, 200);
        camera.SetStandardView(MakeWorldFrame(), kind, true, true);
        // Takes the eye and the view direction away from the standard place, so the second reset
        // has to move the frustum planes although the near and far distances do not change.
        camera.SetCameraFrame({7, 8, 9}, {1, 0, 0}, {0, 0, 1});
        camera.SetStandardView(MakeWorldFrame(), kind, true, true);
        const Point3d& p = camera.GetCameraPoint();
        const Point3d& d = camera.GetDirection();
        const PlaneEquation& nearPlane = camera.GetFrustumPlane(FrustumPlane_Near);
        const PlaneEquation& farPlane = camera.GetFrustumPlane(FrustumPlane_Far);
        // Evaluate gives a signed distance that is positive inside the frustum. One unit ahead of
        // the eye is 1 - 0.1 = 0.9 past the near plane and 1000 - 1 = 999 short of the far plane.
        EXPECT_NEAR(nearPlane.Evaluate(p + d * 0.1), 0, 1e-12) << kind;
        EXPECT_NEAR(nearPlane.Evaluate(p + d), 0.9, 1e-12) << kind;
        EXPECT_NEAR(farPlane.Evaluate(p + d * 1000), 0, 1e-9) << kind;
        EXPECT_NEAR(farPlane.Evaluate(p + d), 999, 1e-9) << kind;
    }
}

TEST(ViewCameraStandardViews, OneBitOffIsNotStandard) {
    ViewCamera camera;
    // nextafter gives the double closest to -1 on the side of zero. The direction is still a unit
    // vector for all practical purposes, yet the match with a standard view is exact and must
    // fail.
    camera.SetCameraFrame({0, 0, 50}, {0, 0, std::nextafter(-1.0, 0.0)}, {0, 1, 0});
    EXPECT_FALSE(camera.GetStandardView());
    camera.SetCameraFrame({0, 0, 50}, {0, 0, -1}, {0, 1, 0});
    EXPECT_TRUE(camera.GetStandardView());
    // The frame still matches the top view exactly; the projection alone rules it out.
    camera.SetPerspective();
    EXPECT_FALSE(camera.GetStandardView());
}

TEST(ViewCameraProjection, RoundToPixel) {
    struct Case {
        double x;
        int pixel;
    };
    // Halves go up, not away from zero: -0.5 gives 0 and -1.5 gives -1. The threshold also sits
    // about a millionth below the half, so 2.4999995 already rounds to 3 while 2.4999985 stays at
    // 2.
    const Case cases[] = {{2.4999995, 3}, {-0.5, 0}, {2.4999985, 2}, {-1.5, -1}, {7, 7}};
    for (const Case& c : cases) {
        int x = 0, y = 0;
        ViewCamera::RoundToPixel({c.x, c.x}, &x, &y);
        EXPECT_EQ(x, c.pixel) << c.x;
        EXPECT_EQ(y, c.pixel) << c.x;
    }
}

// Random cameras of both kinds: projection agrees with the frame's exact form, every pixel's pick line runs
// through the points that project there, and the frustum planes hold exactly what the window shows.
TEST(ViewCameraProjection, RandomCamerasRoundTrip) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 200; ++trial) {
        // Odd trials are perspective and even ones parallel, a hundred of each.
        const bool perspective = trial % 2 == 1;
        const Point3d point(100 * u(rng), 100 * u(rng), 100 * u(rng));
        const Point3d direction = RandomUnit(rng), hint = RandomUnit(rng);
        const int width = 50 + int(rng() % 1000), height = 50 + int(rng() % 1000);
        // Perspective sizes run from 0.05 to 6.05, the largest being a field of view of about 143
        // degrees; parallel sizes run from 0.1 to 200.1.
        const double viewSize = perspective ? 0.05 + 3 * (u(rng) + 1) : 0.1 + 100 * (u(rng) + 1);
        const ViewCamera camera = MakeCamera(perspective, point, direction, hint, viewSize, width, height);
        for (int k = 0; k < 20; ++k) {
            // A point in front of the camera, anywhere about the window.
            const double depth = 1 + 400 * (u(rng) + 1) / 2;
            // Half the smaller window dimension shows viewSize / 2, times the depth in
            // perspective. The reach is twice that, so points fall both inside and outside the
            // window and both frustum checks get used.
            const double reach = perspective ? depth * viewSize : viewSize;
            const Point3d p = point + direction * depth + camera.GetRight() * (reach * u(rng)) +
                              camera.GetUp() * (reach * u(rng));
            Point2d s;
            ASSERT_TRUE(camera.ProjectPointInFront(p, &s));
            const Point2d exact = ExactPixel(camera, p);
            // Pixels far off the window are large numbers with fewer exact decimals, so the
            // tolerance grows with them.
            const double scale = 1 + std::fabs(exact.x) + std::fabs(exact.y);
            EXPECT_NEAR(s.x, exact.x, 1e-9 * scale);
            EXPECT_NEAR(s.y, exact.y, 1e-9 * scale);
            // Screen to world: the pick line through the pixel passes through the point.
            const Line3d line = camera.ScreenToWorldLine(s.x, s.y);
            EXPECT_LT(std::sqrt(line.DistanceSquaredTo(p)), 1e-9 * (1 + depth + reach));
            // The pick line must run away from the viewer, from start to end.
            EXPECT_GT((line.end - line.start).Dot(direction), 0);
            // And back: a point along the line projects to the same pixel.
            Point2d back;
            camera.ProjectPoints(1, &line.end, &back);
            EXPECT_NEAR(back.x, s.x, 1e-7 * scale);
            EXPECT_NEAR(back.y, s.y, 1e-7 * scale);
            // Frustum: inside every plane exactly when on the window and between near and far.
            const double z = (p - point).Dot(direction);
            // Points within a millionth of an edge count as neither inside nor outside, since
            // rounding could put them on either side.
            const double margin = 1e-6;
            const bool clearlyInside = s.x > margin && s.x < width - margin && s.y > margin &&
                                       s.y < height - margin && z > 0.5 + margin && z < 500 - margin;
            const bool clearlyOutside = s.x < -margin || s.x > width + margin || s.y < -margin ||
                                        s.y > height + margin || z < 0.5 - margin || z > 500 + margin;
            bool inside = true;
            for (int i = 0; i < 6; ++i)
                inside = inside && camera.GetFrustumPlane(i).Evaluate(p) > 0;
            if (clearlyInside) {
                EXPECT_TRUE(inside) << trial;
            }
            if (clearlyOutside) {
                EXPECT_FALSE(inside) << trial;
            }
            // The depth-biased projection gives the same picture in centred pixels.
            Point3d biased;
            camera.ProjectPointsBiased(&p, 1, &biased);
            // Centred pixels have their origin at the window centre and y upwards, so y changes
            // sign against s.y. The depth in z runs from 0 to 1, with a little room for rounding.
            EXPECT_NEAR(biased.x, s.x - camera.GetCentreX(), 1e-9 * scale);
            EXPECT_NEAR(biased.y, camera.GetCentreY() - s.y, 1e-9 * scale);
            EXPECT_GE(biased.z, -1e-9);
            EXPECT_LE(biased.z, 1 + 1e-9);
        }
    }
}

TEST(ViewCameraProjection, CornerTablesPickTheExtremeCorners) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        const ViewCamera camera =
            MakeCamera(trial % 2, {0, 0, 0}, RandomUnit(rng), RandomUnit(rng), trial % 2 ? 1 : 20, 300, 200);
        const Point3d corners[2] = {{-1, -2, -3}, {4, 5, 6}};
        for (int i = 0; i < 6; ++i) {
            const PlaneEquation& plane = camera.GetFrustumPlane(i);
            // The bits of k pick the corner: 4 for x, 2 for y, 1 for z, a set bit taking the
            // larger coordinate. So k = 5 is (4, -2, 6).
            auto value = [&](int k) {
                return plane.Evaluate(
                    {corners[k & 4 ? 1 : 0].x, corners[k & 2 ? 1 : 0].y, corners[k & 1 ? 1 : 0].z});
            };
            for (int k = 0; k < 8; ++k) {
                // Which corner is extreme depends on the signs of the plane's normal, not on the
                // box, so one pair per plane serves every box. If even the "along" corner
                // evaluates below zero, the whole box is outside that plane.
                EXPECT_LE(value(camera.GetFrustumCorners(i).against), value(k) + 1e-12);
                EXPECT_GE(value(camera.GetFrustumCorners(i).along), value(k) - 1e-12);
            }
        }
    }
}

TEST(ViewCameraProjection, PixelsAndCentredCoordinates) {
    const ViewCamera camera = MakeCamera(false, {0, 0, 10}, {0, 0, -1}, {0, 1, 0}, 2, 200, 100);
    const Point2d pixels[2] = {{150, 25}, {0, 100}};
    Point3d centred[2];
    camera.PixelsToCentered(2, pixels, centred);
    // The centre is (100, 50), so (150, 25) becomes (150 - 100, 50 - 25) = (50, 25).
    ExpectNear(centred[0], {50, 25, 0}, 0);
    ExpectNear(centred[1], {-100, -50, 0}, 0);
    Point2d back[2];
    camera.CenteredToPixels(2, centred, back);
    EXPECT_EQ(back[1].x, 0);
    EXPECT_EQ(back[1].y, 100);
    // Three floats per point: the second point starts at index 3. Each side of the window maps to
    // -1..1, so 50 of 100 and 25 of 50 both give 0.5.
    float normalised[6];
    camera.PixelsToNormalized(2, pixels, normalised);
    EXPECT_FLOAT_EQ(normalised[0], 0.5f);
    EXPECT_FLOAT_EQ(normalised[1], 0.5f);
    EXPECT_FLOAT_EQ(normalised[3], -1);
    EXPECT_FLOAT_EQ(normalised[4], -1);
}

TEST(ViewCameraProjection, DirectionsSegmentsAndPixelSizes) {
    // Perspective from (0, -10, 0) along +y, 200 x 200, half-size 1 at unit distance: 0.01 a pixel there.
    const ViewCamera camera = MakeCamera(true, {0, -10, 0}, {0, 1, 0}, {0, 0, 1}, 2, 200, 200);
    Point2d s, d;
    ASSERT_TRUE(camera.ProjectDirection({0, 0, 0}, {0, 0, 1}, &s, &d));
    EXPECT_NEAR(s.x, 100, 1e-12);
    EXPECT_NEAR(s.y, 100, 1e-12);
    EXPECT_NEAR(d.x, 0, 1e-12);
    // The direction comes back with unit length in pixel coordinates, where up on screen is -y.
    EXPECT_NEAR(d.y, -1, 1e-12);
    EXPECT_FALSE(camera.ProjectDirection({0, 0, 0}, {0, 1, 0}, &s, &d)) << "along the view: a point";
    // A pixel at depth 10 covers 0.1.
    EXPECT_NEAR(camera.WorldSizeOfPixels({0, 0, 0}, 1), 0.1, 1e-12);
    // Depth is measured along the view direction, not as distance from the eye: (3, 0, 2) is also
    // at depth 10, so 5 pixels cover 0.5.
    EXPECT_NEAR(camera.WorldSizeOfPixels({3, 0, 2}, 5), 0.5, 1e-12);
    EXPECT_EQ(camera.WorldSizeOfPixels({0, -20, 0}, 5), 0) << "behind the eye";
    // A segment from behind the eye: its start moves to the near plane (depth 0.5).
    Point2d first, second;
    ASSERT_TRUE(camera.ProjectSegmentEnd({{1, -20, 0}, {1, 0, 0}}, &first, &second));
    // At the cut the sideways offset 1 is divided by 0.5 and scaled by 100 pixels, giving 100 +
    // 200 = 300. The end at depth 10 projects to 110, nearer the centre.
    EXPECT_NEAR(first.x, 100 + 100 * 1 / 0.5, 1e-9);
    EXPECT_NEAR(first.y, 100, 1e-9);
    EXPECT_LT(second.x, first.x) << "runs towards the vanishing point at the centre";

    const ViewCamera parallel = MakeCamera(false, {0, -10, 0}, {0, 1, 0}, {0, 0, 1}, 2, 200, 200);
    // Without perspective the depth of 110 plays no part: a pixel is 2 / 200 = 0.01 everywhere.
    EXPECT_DOUBLE_EQ(parallel.WorldSizeOfPixels({5, 100, 5}, 3), 0.03);
}

TEST(ViewCameraProjection, LinesExtendToTheFrustum) {
    const ViewCamera camera = MakeCamera(false, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 2, 200, 200);
    Line3d line({-0.1, 0, -5}, {0.1, 0, -5});
    camera.ExtendLineToFrustum(&line);
    // The square window of size 2 ends at x = -1 and x = 1. The line grows both ways to these
    // planes and keeps its sense from start to end.
    ExpectNear(line.start, {-1, 0, -5}, 1e-12);
    ExpectNear(line.end, {1, 0, -5}, 1e-12);
    // A line along the view meets no side plane, so the near and far planes stop it, at depths 0.5
    // and 500.
    Line3d depth({0, 0, -1}, {0, 0, -2});
    camera.ExtendLineToFrustum(&depth);
    ExpectNear(depth.start, {0, 0, -0.5}, 1e-12);
    ExpectNear(depth.end, {0, 0, -500}, 1e-9);
}
