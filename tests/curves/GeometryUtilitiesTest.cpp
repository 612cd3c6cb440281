// The small geometric routines beside the point factory: polygon orientation, grid side collapse, vector
// rotation and the chaining of points by nearest ends, checked against exact values and brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "factories/curves/GeometryUtilities.h"

namespace {

TEST(GeometryUtilities, PolygonOrientation) {
    const double triangle[] = {0, 0, 1, 0, 0, 1};
    const double reversed[] = {0, 1, 1, 0, 0, 0};
    const double two[] = {0, 0, 1, 1};
    const double flat[] = {0, 0, 1, 0, 2, 0};
    EXPECT_TRUE(IsPolygonCounterClockwise2D(triangle, 3));
    EXPECT_FALSE(IsPolygonCounterClockwise2D(reversed, 3));
    EXPECT_FALSE(IsPolygonCounterClockwise2D(two, 2));
    EXPECT_TRUE(IsPolygonCounterClockwise2D(flat, 3)); // zero area counts as counter-clockwise
    EXPECT_GT(Orientation2D(triangle, triangle + 2, triangle + 4), 0);
    EXPECT_LT(Orientation2D(reversed, reversed + 2, reversed + 4), 0);
    EXPECT_EQ(Orientation2D(flat, flat + 2, flat + 4), 0);

    // Random polygons: a regular n-gon run one way and the other, shifted and scaled.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-10, 10);
    for (int trial = 0; trial < 50; ++trial) {
        const int n = 3 + trial % 9;
        const double cx = any(random), cy = any(random), r = 0.1 + std::fabs(any(random));
        std::vector<double> ccw, cw;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            ccw.insert(ccw.end(), {cx + r * std::cos(a), cy + r * std::sin(a)});
            cw.insert(cw.end(), {cx + r * std::cos(-a), cy + r * std::sin(-a)});
        }
        EXPECT_TRUE(IsPolygonCounterClockwise2D(ccw.data(), static_cast<std::size_t>(n)));
        EXPECT_FALSE(IsPolygonCounterClockwise2D(cw.data(), static_cast<std::size_t>(n)));
    }
}

TEST(GeometryUtilities, GridSidesCollapseOnlyWithinTolerance) {
    // Three rows of three: the first row within 0.01 of its first point, the rest spread out.
    std::vector<Point3d> grid = {{0, 0, 0}, {0.005, 0, 0}, {0, 0.01, 0}, {0, 1, 0}, {1, 1, 0},
                                 {2, 1, 0}, {0, 2, 0},     {1, 2, 0},    {2, 2, 0}};
    std::vector<Point3d> expected = grid;
    expected[1] = expected[2] = grid[0];
    EXPECT_TRUE(CollapseDegenerateGridSides(grid.data(), 3, 3, 0.01));
    EXPECT_EQ(grid, expected);

    std::vector<Point3d> open = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<Point3d> before = open;
    EXPECT_FALSE(CollapseDegenerateGridSides(open.data(), 2, 2, 0.5));
    EXPECT_EQ(open, before);

    // A cone-like grid: the last column (apex) collapses, the other sides stay.
    std::vector<Point3d> cone = {{0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {5, 0, 1e-4}, {0, 2, 0}, {5, 1e-4, 0}};
    EXPECT_TRUE(CollapseDegenerateGridSides(cone.data(), 2, 3, 1e-3));
    EXPECT_EQ(cone[3], Point3d(5, 0, 0));
    EXPECT_EQ(cone[5], Point3d(5, 0, 0));
    EXPECT_EQ(cone[2], Point3d(0, 1, 0));
}

TEST(GeometryUtilities, RotationAboutAxisMatchesRodrigues) {
    const Point3d y = RotateVectorAboutAxis({1, 0, 0}, {0, 0, 5}, std::numbers::pi / 2);
    EXPECT_NEAR(y.x, 0, 1e-12);
    EXPECT_NEAR(y.y, 1, 1e-12);
    EXPECT_NEAR(y.z, 0, 1e-12);
    const Point3d along = RotateVectorAboutAxis({0, 2, 2}, {0, 3, 3}, 1.234);
    EXPECT_NEAR(PointDistance(along, Point3d(0, 2, 2)), 0, 1e-12);

    std::mt19937 random(11);
    std::uniform_real_distribution<double> any(-1, 1);
    for (int trial = 0; trial < 100; ++trial) {
        const Point3d v(any(random), any(random), any(random));
        Point3d k(any(random), any(random), any(random));
        const double angle = 4 * any(random);
        const Point3d got = RotateVectorAboutAxis(v, k * 3.0, angle);
        k.Normalize();
        const Point3d expected = v * std::cos(angle) + CrossProduct(k, v) * std::sin(angle) +
                                 k * (k.Dot(v) * (1 - std::cos(angle)));
        EXPECT_NEAR(PointDistance(got, expected), 0, 1e-12);
    }
}

TEST(GeometryUtilities, ChainingByNearestEnds) {
    const Point3d points[] = {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}};
    std::vector<int> order{42};
    ChainPointsByNearestEnds(points, 3, order);
    EXPECT_EQ(order, (std::vector<int>{42, 0, 2, 1}));

    std::vector<int> none;
    ChainPointsByNearestEnds(points, 0, none);
    EXPECT_TRUE(none.empty());

    // Shuffled points of a line come back in line order (one way or the other), a permutation each time.
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<int> ids(12);
        for (int i = 0; i < 12; ++i)
            ids[static_cast<std::size_t>(i)] = i;
        std::shuffle(ids.begin(), ids.end(), random);
        std::vector<Point3d> line;
        for (int id : ids)
            line.push_back({id * 1.0 + 0.01 * (id % 3), 0.001 * id, 0});
        std::vector<int> chain;
        ChainPointsByNearestEnds(line.data(), line.size(), chain);
        ASSERT_EQ(chain.size(), 12u);
        std::vector<int> positions;
        for (int index : chain)
            positions.push_back(ids[static_cast<std::size_t>(index)]);
        if (positions.front() != 0)
            std::reverse(positions.begin(), positions.end());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(positions[static_cast<std::size_t>(i)], i);
    }
}

} // namespace
