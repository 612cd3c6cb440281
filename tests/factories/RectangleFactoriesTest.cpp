/*
 * Checks rectangles made from a corner, about a centre, with rounded corners and from three
 * points. Each case starts a new document, sets the numbered inputs of a fresh factory, updates it
 * and then reads the single created curve, so the update has to come before the curve is asked
 * for. Input that cannot form a rectangle must still update with S_OK and create nothing. Rounding
 * is tested backwards: a point is placed on an arc of known radius, and both the computed radius
 * and the finished curve must agree with it.
 */
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "factories/curves/RectangleFactories.h"
#include "geometry/Curve.h"

namespace {

using RectangleFactoriesTest = FactoryTest;

// Does not update, so the caller has to do that first. Null means no object, several objects or
// one that is not a curve.
Curve* OnlyCreatedCurve(GeometryFactoryBase* factory) {
    const auto& created = factory->GetCreatedObjectVector();
    return created.size() == 1 ? AsCurve(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
}

// Compares both corners of the curve's bounds. For a rectangle along the axes they fix its
// position and size, but not its starting corner or direction.
void ExpectBox(Curve* curve, const Point3d& min, const Point3d& max) {
    ASSERT_NE(curve, nullptr);
    BoundingBox3d box = curve->GetHighAccuracyBoundingBox();
    EXPECT_NEAR(PointDistance(box.min, min), 0, 1e-9);
    EXPECT_NEAR(PointDistance(box.max, max), 0, 1e-9);
}

TEST_F(RectangleFactoriesTest, CornerAndCentreRectangles) {
    struct Case {
        const char* what;
        bool centred;
        Point3d corner;
        double width, height; // 0: not set
        bool made;
        Point3d min, max;
    };
    // A corner on one of the frame's axes leaves a flat rectangle without width or height, so the
    // corner's z takes that place and the rectangle stands up: (0, 5, 3) gives 5 by 3 in the yz
    // plane. Set sizes override the corner, and a negative width runs the other way from a corner
    // but is passed over about a centre, where the corner's 3 gives the full width of 6.
    const Case cases[] = {
        {"flat", false, {4, 2, 0}, 0, 0, true, {0, 0, 0}, {4, 2, 0}},
        {"corner on the y axis stands upright", false, {0, 5, 3}, 0, 0, true, {0, 0, 0}, {0, 5, 3}},
        {"corner on the x axis stands upright", false, {5, 0, 3}, 0, 0, true, {0, 0, 0}, {5, 0, 3}},
        {"negative width runs back", false, {4, 2, 0}, -3, 0, true, {-3, 0, 0}, {0, 2, 0}},
        {"sizes without a corner", false, {9, 9, 9}, 2, 1, true, {0, 0, 0}, {2, 1, 0}},
        {"corner at the base", false, {0, 0, 0}, 0, 0, false, {}, {}},
        {"centred", true, {3, 2, 0}, 0, 0, true, {-3, -2, 0}, {3, 2, 0}},
        {"centred, negative width taken from the corner",
         true,
         {3, 2, 0},
         -4,
         0,
         true,
         {-3, -2, 0},
         {3, 2, 0}},
        {"centred with sizes", true, {3, 2, 0}, 4, 1, true, {-2, -0.5, 0}, {2, 0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        // The two branches make different types, so the centred one is converted to the base
        // pointer to give the conditional a single type.
        ComPtr<RectangleFactory> factory = c.centred
                                               ? ComPtr<RectangleFactory>(MakeFactory<RectCenterFactory>())
                                               : MakeFactory<RectangleFactory>();
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, c.corner);
        // Zero leaves the input unset, so the size comes from the corner, which is not the same as
        // passing a width of zero.
        if (c.width != 0)
            factory->SetDoubleInput(2, c.width);
        if (c.height != 0)
            factory->SetDoubleInput(3, c.height);
        ASSERT_EQ(factory->update(), S_OK);
        if (!c.made) {
            EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
            continue;
        }
        Curve* curve = OnlyCreatedCurve(factory.Get());
        ExpectBox(curve, c.min, c.max);
        EXPECT_TRUE(curve->IsClosed());
    }
}

TEST_F(RectangleFactoriesTest, RoundRadiusFromAPoint) {
    const ParamPlane frame = MakeWorldFrame();
    double radius = -1;
    // The radius starts at -1, so the exact zero below must have been written by the call.
    ASSERT_TRUE(RoundRadiusFromPoint(frame, 10, 4, {12, 1, 0}, radius));
    EXPECT_EQ(radius, 0) << "a point outside gives sharp corners";
    // In a rectangle of 10 by 4 the centre is (5, 2), and the largest radius is half the shorter
    // side, 2.
    ASSERT_TRUE(RoundRadiusFromPoint(frame, 10, 4, {5, 2, 0}, radius));
    EXPECT_EQ(radius, 2) << "the centre gives the largest radius";
    EXPECT_FALSE(RoundRadiusFromPoint(frame, 0, 4, {1, 1, 0}, radius));
    // Random points in a corner: the rounded rectangle made with the radius passes through the point.
    std::mt19937 random(112);
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    int checked = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const double width = 4 + 6 * unit(random), height = 2 + 3 * unit(random);
        const double largest = std::min(width, height) / 2;
        // A point on the corner arc of a known radius.
        const double expected = largest * (0.1 + 0.8 * unit(random));
        // Angles run from 0.075 to 1.425, inside the quarter turn of 1.571, so the point is on the
        // arc and not where it meets a side.
        const double angle = 1.5 * unit(random);
        // The arc's centre lies one radius in from both sides: for 8 by 4 and a radius of 1 it is
        // (7, 3), and the angle turns from the right side towards the top.
        const Point3d point(width - expected + expected * std::cos(angle),
                            height - expected + expected * std::sin(angle), 0);
        ASSERT_TRUE(RoundRadiusFromPoint(frame, width, height, point, radius));
        EXPECT_NEAR(radius, expected, 1e-9);
        Db()->BeginNewDocument();
        auto factory = MakeFactory<RectangleFactory>();
        factory->SetCoordinateFrameInput(0, frame);
        factory->SetDoubleInput(2, width);
        factory->SetDoubleInput(3, height);
        // Input 4 switches rounding on and input 5 gives the point that sets the radius, so the
        // factory is checked with the same point as the function above.
        factory->SetBoolInput(4, true);
        factory->SetPointInput(5, point);
        ASSERT_EQ(factory->update(), S_OK);
        Curve* curve = OnlyCreatedCurve(factory.Get());
        ASSERT_NE(curve, nullptr);
        double parameter = 0;
        ASSERT_TRUE(curve->GetClosestParameter(point, parameter));
        EXPECT_NEAR(PointDistance(curve->EvaluatePoint(parameter), point), 0, 1e-6);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST_F(RectangleFactoriesTest, ThreePointRectangles) {
    struct Case {
        const char* what;
        std::vector<Point3d> points;
        double width;
        int made; // 0 nothing, 1 rectangle, 2 first-edge line
        double length;
    };
    // The third point adds only its distance from the first edge: (1, 3, 0) is 3 away from an edge
    // of 4, a length of 2 * (4 + 3) = 14. On the edge's line it gives no height and nothing is
    // made. With two points the edge is shown as a line, stretched to 6 when that width is set.
    const Case cases[] = {
        {"rectangle", {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}}, 0, 1, 14},
        {"collinear", {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, 0, 0, 0},
        {"first edge", {{0, 0, 0}, {4, 0, 0}}, 0, 2, 4},
        {"first edge at the width", {{0, 0, 0}, {4, 0, 0}}, 6, 2, 6},
        {"one point", {{0, 0, 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto factory = MakeFactory<Rect3PtsFactory>();
        // A case with fewer than three points leaves the remaining inputs unset, as they are while
        // a user is still picking.
        for (std::size_t i = 0; i < c.points.size(); ++i)
            factory->SetPointInput(std::uint32_t(i), c.points[i]);
        if (c.width != 0)
            factory->SetDoubleInput(3, c.width);
        ASSERT_EQ(factory->update(), S_OK);
        Curve* curve = OnlyCreatedCurve(factory.Get());
        if (c.made == 0) {
            EXPECT_EQ(curve, nullptr);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        // Tells the rectangle from the open preview line; the length alone would not.
        EXPECT_EQ(curve->IsClosed(), c.made == 1);
        EXPECT_NEAR(curve->GetLength(), c.length, 1e-6);
    }
}

} // namespace
