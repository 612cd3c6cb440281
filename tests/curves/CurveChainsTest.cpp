// Chaining loose curves end to end, and grouping closed planar chains into loops with holes.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

// The same curves are kept twice: held has a smart pointer to each for as long as the scene lives,
// and curves has the raw pointers in the order they were added, which is what the chaining calls
// take. The builders go through Add so that the two lists stay in step, and the tests name a curve
// by its index in curves.
struct Scene {
    std::vector<CurveRef> held;
    std::vector<Curve*> curves;
    Curve* Add(Curve* c) {
        held.emplace_back(c);
        curves.push_back(c);
        return c;
    }
    Curve* Line(Point3d a, Point3d b) { return Add(CreateLineObject(a, b)); }
    // The nestings below count on x and y being the lower corner: size 6 at (2, 2) spans 2 to 8
    // and so lies inside size 10 at the origin.
    Curve* Square(double x, double y, double size, double z = 0) {
        ParamPlane p;
        p.origin = {x, y, z};
        return Add(CreateRectangleObject(p, size, size));
    }
};

TEST(CurveChains, OrientationFlagsFollowTheJoints) {
    Scene s;
    s.Line({0, 0, 0}, {1, 0, 0});
    s.Line({2, 1, 0}, {1, 0, 0}); // end meets the chain's end: reversed
    // Starts at (2, 1, 0), where the reversed second line ends, so it follows on forwards.
    s.Line({2, 1, 0}, {3, 1, 0});
    std::list<CurveChain> chains;
    BuildCurveChains(s.curves, chains);
    ASSERT_EQ(chains.size(), 1u);
    const CurveChain& c = chains.front();
    ASSERT_EQ(c.nodes.size(), 3u);
    EXPECT_FALSE(c.nodes[0].reversed);
    EXPECT_TRUE(c.nodes[1].reversed);
    EXPECT_FALSE(c.nodes[2].reversed);
    EXPECT_FALSE(c.closed);

    std::vector<IwBSplineCurve*> pieces;
    c.GetCurves(pieces);
    ASSERT_EQ(pieces.size(), 3u);
    // The pieces must follow on in space and in parameter, so a reversed node has to come out
    // already turned and each interval has to begin where the one before it stops.
    for (size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i - 1]->GetEndPoint().DistanceBetween(pieces[i]->GetStartPoint()), 0, 1e-12);
        EXPECT_DOUBLE_EQ(pieces[i]->GetNaturalInterval().GetMin(),
                         pieces[i - 1]->GetNaturalInterval().GetMax());
    }
    // GetCurves hands out curves that the caller owns.
    for (IwBSplineCurve* p : pieces)
        delete p;

    std::vector<Curve*> joined;
    JoinCurvesToObjects(s.curves, joined);
    ASSERT_EQ(joined.size(), 1u);
    CurveRef one(joined[0]);
    // The joined curve runs the way of the chain, from the free start of the first line to the
    // free end of the third.
    EXPECT_EQ(one->GetStartPoint(), Point3d(0, 0, 0));
    EXPECT_NEAR(PointDistance(one->GetEndPoint(), {3, 1, 0}), 0, 1e-12);
}

TEST(CurveChains, FrontJointsPutCurvesInFront) {
    Scene s;
    s.Line({1, 0, 0}, {2, 0, 0});
    s.Line({1, 1, 0}, {1, 0, 0}); // ends at the chain's start: forwards, in front
    std::list<CurveChain> chains;
    BuildCurveChains(s.curves, chains);
    ASSERT_EQ(chains.size(), 1u);
    // The chain already starts at (1, 0, 0), where the second line ends. Putting that line in
    // front keeps both directions, whereas appending it would not meet the chain's end at (2, 0,
    // 0).
    EXPECT_EQ(chains.front().nodes[0].object.Get(), s.curves[1]);
    EXPECT_FALSE(chains.front().nodes[0].reversed);
}

TEST(CurveChains, SmallGapsCloseATriangle) {
    Scene s;
    s.Line({0, 0, 0}, {3, 0, 0});
    // Each joint of the triangle is 0.003 wide, the closing one from (0, 0.003, 0) to the origin
    // included, so both joining and closing have to work by tolerance and not by equal points.
    s.Line({3.003, 0, 0}, {0, 3, 0});
    s.Line({0, 3.003, 0}, {0, 0.003, 0});
    std::list<CurveChain> chains;
    BuildCurveChains(s.curves, chains);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains.front().closed);
    EXPECT_TRUE(chains.front().planar);
}

TEST(CurveChains, LineTracedBackIsNotChained) {
    Scene s;
    s.Line({0, 0, 0}, {1, 0, 0});
    // Both ends meet the first line, so a test of end points alone would make a closed chain of
    // the two, one that encloses no area.
    s.Line({1, 0, 0}, {0, 0, 0});
    std::list<CurveChain> chains;
    BuildCurveChains(s.curves, chains);
    EXPECT_EQ(chains.size(), 2u);
}

TEST(CurveChains, ClosedCurveKeepsItsOwnChain) {
    Scene s;
    s.Square(0, 0, 2);
    // Starts on a corner of the square, but a closed curve has no free end to continue from.
    s.Line({0, 0, 0}, {-1, -1, 0});
    std::list<CurveChain> chains;
    BuildCurveChains(s.curves, chains);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_TRUE(chains.front().closed);
    EXPECT_EQ(chains.front().nodes.size(), 1u);
    EXPECT_FALSE(chains.back().closed);
}

TEST(CurveChains, HoleOffItsPlaneWithinTheToleranceStillGroups) {
    // Planarity and coplanarity use the same tolerance: a hole 1e-6 above its outline is a hole.
    for (double offset : {1e-6, 0.0004}) {
        Scene s;
        s.Square(0, 0, 10);
        // Both offsets count as lying in the outline's plane, while the 0.5 used further down does
        // not.
        s.Square(2, 2, 6, offset);
        std::list<CurveChainGroup> groups;
        std::list<CurveChain> others;
        JoinCurvesIntoLoops(s.curves, false, false, groups, others);
        ASSERT_EQ(groups.size(), 1u) << offset;
        EXPECT_EQ(groups.front().innerChains.size(), 1u) << offset;
    }
    // Well off the plane: two separate outlines.
    Scene far;
    far.Square(0, 0, 10);
    far.Square(2, 2, 6, 0.5);
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> others;
    JoinCurvesIntoLoops(far.curves, false, false, groups, others);
    EXPECT_EQ(groups.size(), 2u);
}

TEST(CurveChains, SquareHoleAndIslandGiveTwoGroups) {
    Scene s;
    s.Square(0, 0, 10);
    s.Square(2, 2, 6);
    s.Square(4, 4, 2);
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> others;
    // With the first flag off, a group goes no deeper than an outline and its holes: the 6 square
    // is the hole of the 10 square, and the 2 square inside it starts a group of its own.
    JoinCurvesIntoLoops(s.curves, false, false, groups, others);
    EXPECT_TRUE(others.empty());
    ASSERT_EQ(groups.size(), 2u);
    // Groups are told apart by their number of holes, so the test does not depend on the order in
    // which they are returned.
    size_t withHole = 0, alone = 0;
    for (const CurveChainGroup& g : groups) {
        std::vector<Curve*> all;
        g.CollectAllCurveObjects(all);
        if (g.innerChains.size() == 1) {
            ++withHole;
            // The outline is collected ahead of its hole.
            EXPECT_EQ(all.front(), s.curves[0]);
            EXPECT_EQ(all.back(), s.curves[1]);
        } else if (g.innerChains.empty()) {
            ++alone;
            EXPECT_EQ(all.front(), s.curves[2]);
        }
    }
    EXPECT_EQ(withHole, 1u);
    EXPECT_EQ(alone, 1u);

    std::list<CurveChainGroup> nested;
    others.clear();
    // With the first flag on, the same squares make one group three levels deep, the island being
    // an inner chain of the hole.
    JoinCurvesIntoLoops(s.curves, true, false, nested, others);
    ASSERT_EQ(nested.size(), 1u);
    ASSERT_EQ(nested.front().innerChains.size(), 1u);
    EXPECT_EQ(nested.front().innerChains.front().innerChains.size(), 1u);
}

TEST(CurveChains, OverlappingCirclesSplitIntoTheirOwnGroups) {
    Scene s;
    ParamPlane a, b;
    b.origin = {1, 0, 0};
    s.Add(CreateCircleObject(a, 1, nullptr));
    // Unit circles with centres 1 apart cross, so neither contains the other and neither can be a
    // hole. The third argument is true here, unlike in the tests above.
    s.Add(CreateCircleObject(b, 1, nullptr));
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> others;
    JoinCurvesIntoLoops(s.curves, false, true, groups, others);
    ASSERT_EQ(groups.size(), 2u);
    for (const CurveChainGroup& g : groups)
        EXPECT_TRUE(g.innerChains.empty());
}

TEST(CurveChains, OpenAndNonPlanarChainsGoElsewhere) {
    Scene s;
    s.Line({0, 0, 0}, {1, 0, 0});
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> others;
    JoinCurvesIntoLoops(s.curves, false, false, groups, others);
    EXPECT_TRUE(groups.empty());
    // An open chain bounds no area, so it is handed back in others and not lost.
    EXPECT_EQ(others.size(), 1u);
}

TEST(CurveChains, SortStacksPlanarCurvesByHeight) {
    Scene s;
    ParamPlane at[3];
    at[0].origin = {0, 0, 5};
    at[1].origin = {0, 0, -1};
    at[2].origin = {0, 0, 2};
    for (const ParamPlane& p : at)
        s.Add(CreateCircleObject(p, 1, nullptr));
    std::vector<Curve*> order = s.curves;
    SortCurveObjects(order);
    // The heights 5, -1 and 2 sort to -1, 2 and 5, which are curves 1, 2 and 0.
    EXPECT_EQ(order, (std::vector<Curve*>{s.curves[1], s.curves[2], s.curves[0]}));
}

TEST(CurveChains, SortOrdersOtherCurvesIntoAPath) {
    Scene s;
    s.Line({0, 0, 0}, {0, 0, 1});
    s.Line({10, 0, 0}, {10, 0, 1});
    s.Line({5, 0, 0}, {5, 0, 1});
    std::vector<Curve*> order = s.curves;
    SortCurveObjects(order);
    ASSERT_EQ(order.size(), 3u);
    // The lines stand at x = 0, 10 and 5, so a short path has the one at 5 in the middle. The two
    // ends are left open because the path may run either way.
    EXPECT_EQ(order[1], s.curves[2]);
}

} // namespace
