// The polygon and ellipse factories: vertices and radii against exact forms, the previews, and the
// inputs that make nothing.
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "factories/curves/EllipseFactories.h"
#include "factories/curves/PolygonFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"

namespace {

using PolygonEllipseFactoriesTest = FactoryTest;

// Runs the update itself, so a test changes an input and calls this again to see the new result.
// An update that makes nothing must still return S_OK; null stands for both no object and an
// object that is not a curve, and two or more objects fail the test.
Curve* OnlyCurve(GeometryFactoryBase* factory) {
    EXPECT_EQ(factory->update(), S_OK);
    const auto& created = factory->GetCreatedObjectVector();
    EXPECT_LE(created.size(), 1u);
    return created.size() == 1 ? AsCurve(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
}

// The corners of a closed polyline in order, without the repeated first one.
std::vector<Point3d> Corners(Curve* curve) {
    // Points within 1e-9 of the one before are dropped, so a corner that is repeated in the
    // control polygon counts once.
    std::vector<Point3d> corners;
    for (const Point3d& p : curve->GetControlPolygon())
        if (corners.empty() || PointDistance(corners.back(), p) > 1e-9)
            corners.push_back(p);
    // A closed square has a control polygon of five points, the last on the first, and leaves four
    // corners here. The size check keeps a polygon that has shrunk to one point from losing that
    // point too.
    if (corners.size() > 1 && PointDistance(corners.front(), corners.back()) <= 1e-9)
        corners.pop_back();
    return corners;
}

// Compares corner by corner at the same index, so the starting corner and the direction round the
// polygon are checked as well as the positions. A failed ASSERT leaves only this helper; the
// calling test goes on.
void ExpectCorners(Curve* curve, const std::vector<Point3d>& expected) {
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->IsClosed());
    const std::vector<Point3d> corners = Corners(curve);
    ASSERT_EQ(corners.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(PointDistance(corners[i], expected[i]), 0, 1e-9)
            << i << ": " << corners[i].x << " " << corners[i].y << " " << corners[i].z;
}

// The point is 2 from the centre. Inscribed, it is a corner, so the corners lie at radius 2.
// Circumscribed, it is the middle of a side, so the corners lie at 2 / cos(45°) = 2.83, the first
// at (2, 2), half a step on from the point.
TEST_F(PolygonEllipseFactoriesTest, PolygonsFromTheCentreInscribedAndCircumscribed) {
    for (bool circumscribed : {false, true}) {
        ComPtr<PolygonFactory> factory = MakeFactory<PolygonFactory>();
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, {2, 0, 5}); // projected onto the plane
        factory->SetIntInput(2, 4);
        factory->SetBoolInput(3, circumscribed);
        if (circumscribed)
            ExpectCorners(OnlyCurve(factory.Get()), {{2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}, {2, -2, 0}});
        else
            ExpectCorners(OnlyCurve(factory.Get()), {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}});
    }
}

// The seed is fixed, so a failing polygon comes back on the next run. Input 3 is left unset here,
// which gives the inscribed form with its first corner at the point.
TEST_F(PolygonEllipseFactoriesTest, RandomPolygonsHaveTheirCornersOnTheCircleAndTheFirstAtThePoint) {
    std::mt19937 random(6113);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_int_distribution<int> sides(3, 12);
    for (int i = 0; i < 20; ++i) {
        ParamPlane frame = MakeWorldFrame();
        frame.origin = {coordinate(random), coordinate(random), coordinate(random)};
        // The offset has no z part, so the point is already in the frame's plane and projection
        // does not change its distance. That lets r be taken straight from the two points.
        const Point3d point = frame.origin + Point3d(coordinate(random), coordinate(random), 0);
        const int n = sides(random);
        const double r = PointDistance(point, frame.origin);
        ComPtr<PolygonFactory> factory = MakeFactory<PolygonFactory>();
        factory->SetCoordinateFrameInput(0, frame);
        factory->SetPointInput(1, point);
        factory->SetIntInput(2, n);
        Curve* curve = OnlyCurve(factory.Get());
        ASSERT_NE(curve, nullptr);
        const std::vector<Point3d> corners = Corners(curve);
        ASSERT_EQ(corners.size(), static_cast<std::size_t>(n));
        EXPECT_NEAR(PointDistance(corners[0], point), 0, 1e-9);
        for (const Point3d& corner : corners)
            EXPECT_NEAR(PointDistance(corner, frame.origin), r, 1e-9);
        // Each side is a chord of 2 r sin(pi / n): a hexagon of radius 1 has sides of 1 and a
        // length of 6. The tolerance grows with r and n because the rounding error of the sum
        // does.
        EXPECT_NEAR(curve->GetLength(), 2 * n * r * std::sin(M_PI / n), 1e-9 * r * n);
    }
}

// The frame's origin is one end of the edge and the point is the other. Flipped, the square lies
// on the other side of the edge and still starts at the origin, but goes down first, so the given
// edge comes last, from (1, 0, 0) back to the start.
TEST_F(PolygonEllipseFactoriesTest, PolygonsFromAnEdge) {
    for (bool flip : {false, true}) {
        ComPtr<PolygonEdgeFactory> factory = MakeFactory<PolygonEdgeFactory>();
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, {1, 0, 0});
        factory->SetIntInput(2, 4);
        factory->SetBoolInput(3, flip);
        if (flip)
            ExpectCorners(OnlyCurve(factory.Get()), {{0, 0, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}});
        else
            ExpectCorners(OnlyCurve(factory.Get()), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    }
    // A hexagon on an edge of 2 has sides of 2.
    ComPtr<PolygonEdgeFactory> factory = MakeFactory<PolygonEdgeFactory>();
    factory->SetCoordinateFrameInput(0, MakeWorldFrame());
    factory->SetPointInput(1, {2, 0, 0});
    factory->SetIntInput(2, 6);
    Curve* hexagon = OnlyCurve(factory.Get());
    ASSERT_NE(hexagon, nullptr);
    EXPECT_NEAR(hexagon->GetLength(), 12, 1e-9);
    // The same point twice makes nothing.
    factory->SetPointInput(1, {0, 0, 3});
    // The point (0, 0, 3) differs from the origin only in height, which projection onto the plane
    // removes, so the edge has no length. The six sides set above still hold, which leaves the
    // edge as the only reason for no result.
    EXPECT_EQ(OnlyCurve(factory.Get()), nullptr);
}

TEST_F(PolygonEllipseFactoriesTest, StarsTakeTheirInnerRadiusFromTheSidesOrTheSecondPoint) {
    struct Case {
        int sides;
        bool second;
        double inner;
    };
    // The inner corners of a pentagram lie where its long diagonals cross: 3 * 0.309 / 0.809 =
    // 1.146 for an outer radius of 3.
    const double pentagram = 3 * std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
    // The pentagram's formula gives a negative radius for three sides and zero for four, so those
    // two expect a quarter of the outer radius, 3 / 4 = 0.75. The last case takes its radius from
    // the second point, (1.5, 0, 4), which is 1.5 from the centre once its height is dropped.
    const Case cases[] = {{3, false, 0.75}, {4, false, 0.75}, {5, false, pentagram}, {6, true, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        ComPtr<PolygonStarFactory> factory = MakeFactory<PolygonStarFactory>();
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, {0, 3, 0});
        factory->SetIntInput(2, c.sides);
        if (c.second)
            factory->SetPointInput(3, {1.5, 0, 4});
        Curve* star = OnlyCurve(factory.Get());
        ASSERT_NE(star, nullptr);
        const std::vector<Point3d> corners = Corners(star);
        // A star has an outer and an inner corner for each side, so five sides give ten corners.
        ASSERT_EQ(corners.size(), static_cast<std::size_t>(2 * c.sides));
        EXPECT_NEAR(PointDistance(corners[0], {0, 3, 0}), 0, 1e-9);
        // Starting from the outer corner at the given point, even indices are outer and odd ones
        // inner. Length() measures from the world origin, which is also the frame's.
        for (std::size_t i = 0; i < corners.size(); ++i)
            EXPECT_NEAR(corners[i].Length(), i % 2 == 0 ? 3 : c.inner, 1e-5) << i;
    }
}

// Each factory is kept through all three steps, so this also shows that an update that made
// nothing does not stop a later one once the number of sides is valid.
TEST_F(PolygonEllipseFactoriesTest, TwoSidesOrMissingInputsMakeNoPolygon) {
    ComPtr<PolygonFactory> polygon = MakeFactory<PolygonFactory>();
    ComPtr<PolygonEdgeFactory> edge = MakeFactory<PolygonEdgeFactory>();
    ComPtr<PolygonStarFactory> star = MakeFactory<PolygonStarFactory>();
    for (GeometryFactoryBase* factory :
         {static_cast<GeometryFactoryBase*>(polygon.Get()), static_cast<GeometryFactoryBase*>(edge.Get()),
          static_cast<GeometryFactoryBase*>(star.Get())}) {
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, {1, 1, 0});
        EXPECT_EQ(OnlyCurve(factory), nullptr) << "no sides";
        factory->SetIntInput(2, 2);
        EXPECT_EQ(OnlyCurve(factory), nullptr) << "two sides";
        factory->SetIntInput(2, 3);
        EXPECT_NE(OnlyCurve(factory), nullptr) << "three sides";
    }
    // A radius point straight above the centre is on it.
    polygon->SetPointInput(1, {0, 0, 2});
    // The polygon still has the three sides set in the loop, so only the zero radius left after
    // projection can stop it.
    EXPECT_EQ(OnlyCurve(polygon.Get()), nullptr);
}

// The ellipse's frame and radii as the curve reports them, checked against dense samples.
void ExpectEllipse(Curve* curve, const Point3d& centre, double r1, double r2) {
    ASSERT_NE(curve, nullptr);
    ParamPlane frame;
    double a = 0, b = 0;
    ASSERT_TRUE(curve->GetEllipse(frame, a, b));
    EXPECT_NEAR(PointDistance(frame.origin, centre), 0, 1e-9);
    // The larger and smaller radii are compared, so the curve may report either axis as its
    // frame's x.
    EXPECT_NEAR(std::max(a, b), std::max(r1, r2), 1e-9);
    EXPECT_NEAR(std::min(a, b), std::min(r1, r2), 1e-9);
    const IwExtent1d domain = curve->GetDomain();
    // Samples run from 0 to 63/64 of the domain; the end is left out because it repeats the start.
    // In the frame, each must satisfy (x / a)² + (y / b)² = 1 and have no height, which catches a
    // curve that reports the right radii but has another shape.
    for (int i = 0; i < 64; ++i) {
        const Point3d p = curve->EvaluatePoint(domain.Evaluate(i / 64.0));
        const double x = frame.LocalX(p) / a, y = frame.LocalY(p) / b;
        EXPECT_NEAR(x * x + y * y, 1, 1e-9);
        EXPECT_NEAR(frame.LocalZ(p), 0, 1e-9);
    }
}

// One factory is carried through every step, so inputs add up: the widths and heights set later
// override what the points give, and the points stay set.
TEST_F(PolygonEllipseFactoriesTest, EllipsesFromTheCentre) {
    ComPtr<EllipseFactory> factory = MakeFactory<EllipseFactory>();
    factory->SetPointInput(0, {0, 0, 0});
    factory->SetPointInput(1, {3, 0, 0});
    // Without the second axis point: the first axis as a line.
    Curve* axis = OnlyCurve(factory.Get());
    ASSERT_NE(axis, nullptr);
    EXPECT_TRUE(axis->IsLine());
    EXPECT_NEAR(axis->GetLength(), 3, 1e-12);
    // The width is the full axis, twice the distance of 3, and is set even while only the line is
    // made.
    EXPECT_DOUBLE_EQ(factory->lastCalculatedWidth, 6);
    // Only the distance from the first axis counts: (1, 2, 0) is 2 away from it, and its x of 1
    // has no effect.
    factory->SetPointInput(2, {1, 2, 0});
    ExpectEllipse(OnlyCurve(factory.Get()), {0, 0, 0}, 3, 2);
    Variant width, height;
    ASSERT_EQ(GetPropertyByName(factory.Get(), u"lastCalculatedWidth", &width), S_OK);
    ASSERT_EQ(GetPropertyByName(factory.Get(), u"lastCalculatedHeight", &height), S_OK);
    EXPECT_EQ(width.vt, VT_R8);
    EXPECT_DOUBLE_EQ(width.dblVal, 6);
    EXPECT_DOUBLE_EQ(height.dblVal, 4);
    // Inputs 3 and 4 are full sizes, so 10 gives a radius of 5 and, below, 1 gives 0.5.
    factory->SetDoubleInput(3, 10);
    ExpectEllipse(OnlyCurve(factory.Get()), {0, 0, 0}, 5, 2);
    factory->SetDoubleInput(4, 1);
    ExpectEllipse(OnlyCurve(factory.Get()), {0, 0, 0}, 5, 0.5);
    // The second point on the first axis makes nothing, not even the line; the last sizes stay.
    factory->SetPointInput(2, {-2, 0, 0});
    // The height of 1 is still set, but a point on the first axis gives no direction for the
    // second one.
    EXPECT_EQ(OnlyCurve(factory.Get()), nullptr);
    EXPECT_DOUBLE_EQ(factory->lastCalculatedWidth, 10);
    EXPECT_DOUBLE_EQ(factory->lastCalculatedHeight, 1);
}

TEST_F(PolygonEllipseFactoriesTest, RandomEllipsesFromADiameter) {
    std::mt19937 random(6114);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int i = 0; i < 20; ++i) {
        const Point3d a(coordinate(random), coordinate(random), coordinate(random));
        const Point3d b(coordinate(random), coordinate(random), coordinate(random));
        const Point3d s(coordinate(random), coordinate(random), coordinate(random));
        ComPtr<EllipseDiameterFactory> factory = MakeFactory<EllipseDiameterFactory>();
        factory->SetPointInput(0, a);
        factory->SetPointInput(1, b);
        Curve* line = OnlyCurve(factory.Get());
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->IsLine());
        factory->SetPointInput(2, s);
        // The second radius is the distance of s from the line through a and b: its part along the
        // unit vector x is taken away and the rest measured. With a = (0, 0, 0), b = (4, 0, 0) and
        // s = (1, 2, 0) the rest is (0, 2, 0), a radius of 2.
        Point3d x = b - a;
        x.Normalize();
        const Point3d off = (s - a) - x * (s - a).Dot(x);
        ExpectEllipse(OnlyCurve(factory.Get()), MidPoint(a, b), PointDistance(a, b) / 2, off.Length());
    }
}

TEST_F(PolygonEllipseFactoriesTest, EllipsesInACornerRectangle) {
    ComPtr<EllipseCornerFactory> factory = MakeFactory<EllipseCornerFactory>();
    ParamPlane frame = MakeWorldFrame();
    frame.origin = {1, 1, 1};
    factory->SetCoordinateFrameInput(0, frame);
    factory->SetPointInput(1, {-3, 3, 7}); // (-4, 2) in the frame
    // The rectangle from (0, 0) to (-4, 2) in the frame has its middle at (-2, 1), which is (-1,
    // 2, 1) in the world. The corner's extra height is dropped.
    ExpectEllipse(OnlyCurve(factory.Get()), {-1, 2, 1}, 2, 1);
    // A width of 6 replaces the corner's -4 with its sign, so the rectangle now runs towards
    // positive x and the middle moves to 1 + 3 = 4.
    factory->SetDoubleInput(2, 6);
    ExpectEllipse(OnlyCurve(factory.Get()), {4, 2, 1}, 3, 1);
    // A corner on the frame's x axis without a height makes nothing.
    ComPtr<EllipseCornerFactory> flat = MakeFactory<EllipseCornerFactory>();
    flat->SetCoordinateFrameInput(0, MakeWorldFrame());
    flat->SetPointInput(1, {4, 0, 0});
    EXPECT_EQ(OnlyCurve(flat.Get()), nullptr);
    // The height alone is enough to mend the flat rectangle: 4 by 2 from the origin, so its middle
    // is at (2, 1, 0).
    flat->SetDoubleInput(3, 2);
    ExpectEllipse(OnlyCurve(flat.Get()), {2, 1, 0}, 2, 1);
}

} // namespace
