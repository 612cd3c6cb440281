// Candidate points on kernel geometry: quadrants, self-intersections, tangent points and perpendicular
// feet from a point (against exact circle forms and dense sampling), the construction-line foot, and the
// two-curve tangency and perpendicularity solves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurvePointRelations.h"
#include "input/SnapCandidates.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Scans the list in order and accepts the first point within the tolerance, the limit itself
// included; an empty list gives false. It proves presence only, so the tests pair it with a size
// check to catch extra points. The default of 1e-9 suits results with a closed form, while solved
// points are given 1e-7 or more.
bool Contains(const std::vector<Point3d>& points, const Point3d& p, double tolerance = 1e-9) {
    for (const Point3d& q : points)
        if (PointDistance(p, q) <= tolerance)
            return true;
    return false;
}

TEST(QuadrantTest, FullCircleGivesFourAlongTheConstructionPlaneAxes) {
    // The plane's x axis is world +y and its y axis is world -x. For the circle at (1, 2) with
    // radius 3, the first quadrant is therefore (1, 2 + 3) = (1, 5) and not (4, 2), which shows
    // that the plane sets the order and not the circle's own frame.
    const ParamPlane cplane({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}); // turned a quarter about z
    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane({1, 2, 0}, {1, 0, 0}, {0, 1, 0}), 3, nullptr));
    std::vector<Point3d> quads;
    CollectQuadrantPoints(circle->GetSegment(0), cplane, quads);
    ASSERT_EQ(quads.size(), 4u);
    // A list of just the first result turns the membership test into a check of position.
    EXPECT_TRUE(Contains({quads[0]}, {1, 5, 0})) << "first along the plane's x axis";
    for (const Point3d& p : {Point3d(1, 5, 0), Point3d(-2, 2, 0), Point3d(1, -1, 0), Point3d(4, 2, 0)})
        EXPECT_TRUE(Contains(quads, p));
}

TEST(QuadrantTest, CircleAroundThePlanesXAxisTakesTheYAxis) {
    // The circle lies in the yz plane, so the construction plane's x axis is its normal and has no
    // direction within it. The quadrants have to be laid out from the y axis, which gives +-2
    // along y and z.
    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), 2, nullptr));
    std::vector<Point3d> quads;
    CollectQuadrantPoints(circle->GetSegment(0), ParamPlane(), quads);
    ASSERT_EQ(quads.size(), 4u);
    for (const Point3d& p : {Point3d(0, 2, 0), Point3d(0, -2, 0), Point3d(0, 0, 2), Point3d(0, 0, -2)})
        EXPECT_TRUE(Contains(quads, p));
}

TEST(QuadrantTest, ArcsKeepOnlyTheQuadrantsOnTheirSide) {
    struct Case {
        double from, to;
        std::vector<Point3d> expected;
    };
    // Angles are in degrees and a quadrant counts only strictly inside the arc. The span -30..120
    // holds 0 and 90 but stops short of 180, while 45..315 holds 90, 180 and 270 and leaves out 0.
    const Case cases[] = {
        {0, 90, {}},                        // its own ends are no quadrants
        {-30, 120, {{1, 0, 0}, {0, 1, 0}}}, // crosses +x and +y
        {45, 315, {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}},
    };
    for (const Case& c : cases) {
        CComClassPtr<Curve> arc(CreateArcObject(ParamPlane(), 1, c.from, c.to, nullptr));
        std::vector<Point3d> quads;
        CollectQuadrantPoints(arc->GetSegment(0), ParamPlane(), quads);
        // The count is what rejects surplus quadrants, and it is the only check that works for the
        // quarter arc, whose expected list is empty.
        EXPECT_EQ(quads.size(), c.expected.size()) << c.from << ".." << c.to;
        for (const Point3d& p : c.expected)
            EXPECT_TRUE(Contains(quads, p)) << c.from << ".." << c.to;
    }
}

TEST(SelfIntersectionTest, BowTieCrossesOnceAndNotAtItsSeam) {
    // The control polygon is symmetric about both axes, and its legs (2, 1) to (-2, -1) and (-2,
    // 1) to (2, -1) cross at the origin. By that symmetry the smooth curve crosses itself there
    // too.
    const Point3d polygon[] = {{2, 1, 0}, {-2, -1, 0}, {-2, 1, 0}, {2, -1, 0}};
    CComClassPtr<Curve> bowTie(CreateClosedCurveFromControlPoints(polygon, 4, 3));
    ASSERT_TRUE(bowTie);
    std::vector<std::pair<double, Point3d>> found;
    // One list gathers the results of all segments, so the count below holds for the whole curve
    // however many segments it is made of.
    for (const auto& segment : bowTie->GetSegments())
        CollectSelfIntersections(segment.Get(), found);
    ASSERT_EQ(found.size(), 2u) << "one place, both parameters";
    EXPECT_NEAR(PointDistance(found[0].second, found[1].second), 0, 1e-5);
    EXPECT_NEAR(found[0].second.x, 0, 1e-5);
    EXPECT_NEAR(found[0].second.y, 0, 1e-5);
    // The two entries share a place but must come from different passes of the curve; nearly equal
    // parameters would mean one pass reported twice.
    EXPECT_GT(std::fabs(found[0].first - found[1].first), 1e-3);

    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    // The bow tie's pair has to go first, or the emptiness check for the circle would fail on old
    // entries.
    found.clear();
    CollectSelfIntersections(circle->GetSegment(0), found);
    EXPECT_TRUE(found.empty()) << "the seam of a closed curve is no crossing";
}

TEST(TangentFromPointTest, CirclesMatchTheExactTangentPoints) {
    std::mt19937 rng(7);
    // The factor starts at 1.05 so that the base point stays clearly outside the circle. Inside it
    // no tangent exists, and acos(r / d) would have an argument above 1.
    std::uniform_real_distribution<double> u(-5, 5), r(0.2, 3), out(1.05, 4);
    for (int trial = 0; trial < 40; ++trial) {
        const Point3d centre(u(rng), u(rng), 0);
        const double radius = r(rng);
        CComClassPtr<Curve> circle(
            CreateCircleObject(ParamPlane(centre, {1, 0, 0}, {0, 1, 0}), radius, nullptr));
        // The angle is in radians, and -5..5 spans more than a full turn, so base points can fall
        // in any direction from the centre.
        const double angle = u(rng), distance = radius * out(rng);
        const Point3d base = centre + Point3d(std::cos(angle), std::sin(angle), 0) * distance;
        std::vector<ObjectSnapInfo> tangents;
        CollectTangentPoints(circle->GetSegment(0), base, {}, tangents);
        ASSERT_EQ(tangents.size(), 2u) << trial;
        // The touching points lie at acos(r / d) either side of the direction to the base point.
        const double half = std::acos(radius / distance);
        const std::vector<Point3d> exact = {
            centre + Point3d(std::cos(angle + half), std::sin(angle + half), 0) * radius,
            centre + Point3d(std::cos(angle - half), std::sin(angle - half), 0) * radius};
        for (const ObjectSnapInfo& t : tangents) {
            EXPECT_EQ(t.type, ObjectSnap_Tan);
            EXPECT_TRUE(Contains(exact, t.point, 1e-7)) << trial;
        }
        std::vector<ObjectSnapInfo> feet;
        CollectPerpendicularPoints(circle->GetSegment(0), base, {}, feet);
        ASSERT_EQ(feet.size(), 2u) << "nearest and farthest";
        // The line from the base through the centre meets the circle at right angles twice, at
        // distances d - r and d + r from the base.
        const std::vector<Point3d> exactFeet = {
            centre + Point3d(std::cos(angle), std::sin(angle), 0) * radius,
            centre - Point3d(std::cos(angle), std::sin(angle), 0) * radius};
        for (const ObjectSnapInfo& f : feet)
            EXPECT_TRUE(Contains(exactFeet, f.point, 1e-7)) << trial;
    }
}

TEST(TangentFromPointTest, ABasePointOnTheCurveIsNoTangentOfItself) {
    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    CurveSegment* segment = circle->GetSegment(0);
    double t = 0;
    ASSERT_TRUE(segment->GetClosestParameter({0, 1, 0}, t));
    // This record ties the base point to the segment and to the parameter where it was picked. The
    // curve's tangent there passes through the base trivially, and since a point on a circle has
    // no other tangent through it, nothing may remain.
    const std::vector<ObjectSnapInfo> baseSnaps = {
        ObjectSnapInfo(0, segment->GetScriptInterface(), t, ObjectSnap_Quad, {0, 1, 0})};
    std::vector<ObjectSnapInfo> tangents;
    CollectTangentPoints(segment, {0, 1, 0}, baseSnaps, tangents);
    EXPECT_TRUE(tangents.empty());
}

TEST(TangentFromPointTest, AStraightPieceOffersNoTangent) {
    const Point3d points[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    CComClassPtr<Curve> polyline(CreatePolylineObject(points, 3));
    // From a point on the first leg's line (an earlier pick on it), beyond it, and off both legs.
    for (const Point3d base : {Point3d(2, 0, 0), Point3d(-3, 0, 0), Point3d(1, 2, 0)})
        for (std::size_t leg = 0; leg < polyline->GetSegmentCount(); ++leg) {
            std::vector<ObjectSnapInfo> tangents;
            CollectTangentPoints(polyline->GetSegment(leg), base, {}, tangents);
            EXPECT_TRUE(tangents.empty()) << "leg " << leg << " from (" << base.x << ", " << base.y << ")";
        }
}

// Feet on random polyline legs against the exact projection.
TEST(PerpendicularFromPointTest, RandomLinesMatchTheProjection) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-4, 4);
    for (int trial = 0; trial < 20; ++trial) {
        // The fixed x values keep neighbouring vertices at least 4 apart, so no leg can shrink to
        // nothing and the division by the squared length below is sound.
        const Point3d polygon[] = {{-6, u(rng), 0}, {-2, u(rng), 0}, {2, u(rng), 0}, {6, u(rng), 0}};
        CComClassPtr<Curve> curve(CreatePolylineObject(polygon, 4));
        ASSERT_TRUE(curve);
        CurveSegment* segment = curve->GetSegment(1);
        const Point3d base(u(rng), u(rng), 0);
        std::vector<ObjectSnapInfo> feet;
        CollectPerpendicularPoints(segment, base, {}, feet);
        // A straight segment has at most one foot, inside it when the projection falls inside.
        const Point3d a = segment->GetStartPoint(), b = segment->GetEndPoint();
        // Position of the projection along the leg, 0 at a and 1 at b. For a = (-2, 0), b = (2, 0)
        // and base (1, 3) it is 12 / 16 = 0.75, which puts the foot at (1, 0).
        const double s = (base - a).Dot(b - a) / (b - a).Dot(b - a);
        // Projections within 1e-6 of either end are left unchecked, because rounding may decide
        // there whether the foot counts as inside.
        if (s > 1e-6 && s < 1 - 1e-6) {
            ASSERT_EQ(feet.size(), 1u) << trial;
            EXPECT_TRUE(Contains({a + (b - a) * s}, feet[0].point, 1e-8)) << trial;
        } else if (s < -1e-6 || s > 1 + 1e-6) {
            EXPECT_TRUE(feet.empty()) << trial;
        }
    }
}

TEST(ConstructionLineFootTest, NearlyAtAnEndIsStoredAtTheEnd) {
    const Line3d line({0, 0, 0}, {10, 0, 0});
    double t = 0;
    Point3d foot;
    // The raw parameter is 0.99999999999, only 1e-11 short of the end. The checks that follow
    // compare without a tolerance, so both the parameter and the foot must be snapped to the end
    // and not merely be close to it.
    ASSERT_TRUE(ConstructionLineFoot(line, {10 * 0.99999999999, 3, 0}, &t, &foot));
    EXPECT_EQ(t, 1);
    EXPECT_EQ(foot, Point3d(10, 0, 0));
    ASSERT_TRUE(ConstructionLineFoot(line, {25, -1, 0}, &t, &foot));
    EXPECT_DOUBLE_EQ(t, 2.5) << "the line is infinite";
    EXPECT_FALSE(ConstructionLineFoot(line, {4, 0, 0}, &t, &foot)) << "the foot is the point itself";
    // A line whose two points coincide has no direction to project on, so the call must report
    // failure.
    EXPECT_FALSE(ConstructionLineFoot(Line3d({1, 1, 1}, {1, 1, 1}), {4, 0, 0}, &t, &foot));
}

TEST(TwoCurveSolveTest, CommonTangentAndPerpendicularOfTwoCircles) {
    // Two equal circles side by side: the common outer tangents are horizontal lines at y = +-1 and the
    // common perpendicular along the x axis.
    CComClassPtr<Curve> left(CreateCircleObject(ParamPlane(), 1, nullptr));
    CComClassPtr<Curve> right(CreateCircleObject(ParamPlane({5, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
    const IwCurve* a = left->GetSegment(0)->GetIwCurve();
    const IwCurve* b = right->GetSegment(0)->GetIwCurve();
    double ta = 0, tb = 0;
    // ta and tb carry the starting guess in and the solution out. Two circles apart have four
    // common tangents, so both guesses sit near the top, at about 79 and 107 degrees, to lead the
    // solve to the upper outer one.
    ASSERT_TRUE(left->GetSegment(0)->GetClosestParameter({0.2, 1, 0}, ta));
    ASSERT_TRUE(right->GetSegment(0)->GetClosestParameter({4.7, 1, 0}, tb));
    ASSERT_TRUE(SolveTwoCurveTangency(a, b, {0, 0, 1}, 1e-5, ta, tb));
    const Point3d pa = left->GetSegment(0)->EvaluatePoint(ta), pb = right->GetSegment(0)->EvaluatePoint(tb);
    EXPECT_NEAR(pa.x, 0, 1e-7);
    EXPECT_NEAR(pa.y, 1, 1e-7);
    EXPECT_NEAR(pb.x, 5, 1e-7);
    EXPECT_NEAR(pb.y, 1, 1e-7);
    // The last argument tells which relation the pair must meet: false for the tangency here, true
    // for the perpendicular below.
    EXPECT_TRUE(AcceptCurvePair(pa, left->GetSegment(0)->GetTangentAt(ta, 0), pb,
                                right->GetSegment(0)->GetTangentAt(tb, 0), false));

    // Both parameters still hold the tangency solution, so they are set anew. The x axis also
    // meets the circles at their far sides, x = -1 and x = 6; starting on the facing sides leads
    // to the pair at 1 and 4.
    ASSERT_TRUE(left->GetSegment(0)->GetClosestParameter({0.9, 0.3, 0}, ta));
    ASSERT_TRUE(right->GetSegment(0)->GetClosestParameter({4.1, -0.3, 0}, tb));
    ASSERT_TRUE(SolveTwoCurvePerpendicularity(a, b, 1e-5, ta, tb));
    const Point3d qa = left->GetSegment(0)->EvaluatePoint(ta), qb = right->GetSegment(0)->EvaluatePoint(tb);
    EXPECT_NEAR(qa.x, 1, 1e-7);
    // The limit is looser than for x because an angular error e near (1, 0) shifts y by e but x
    // only by e * e / 2.
    EXPECT_NEAR(qa.y, 0, 1e-6);
    EXPECT_NEAR(qb.x, 4, 1e-7);
    EXPECT_TRUE(AcceptCurvePair(qa, left->GetSegment(0)->GetTangentAt(ta, 0), qb,
                                right->GetSegment(0)->GetTangentAt(tb, 0), true));
}

} // namespace

namespace {

// Closed cubics through random control polygons: the feet and tangent points match what dense sampling
// of the distance and of the turning of the tangent finds.
TEST(TangentFromPointTest, RandomClosedCubicsMatchDenseSampling) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int trial = 0; trial < 12; ++trial) {
        Point3d polygon[6];
        for (Point3d& p : polygon)
            p = {u(rng), u(rng), 0};
        CComClassPtr<Curve> curve(CreateClosedCurveFromControlPoints(polygon, 6, 3));
        ASSERT_TRUE(curve);
        CurveSegment* segment = curve->GetSegment(0);
        const Point3d base(u(rng) * 2, u(rng) * 2, 0);
        const IwExtent1d domain = segment->GetDomain();
        const int n = 20000;
        std::vector<Point3d> extrema, touches;
        double previousDistance = 0, previousSlope = 0, previousCross = 0;
        // The modulo closes the loop: i = n samples the start again and i = n + 1 the sample after
        // it. A slope needs two samples and a change of slope three, so without these extra steps
        // an extremum at the seam would be missed.
        for (int i = 0; i <= n + 1; ++i) {
            const double t = domain.GetMin() + domain.GetLength() * (i % n) / n;
            const Point3d p = segment->EvaluatePoint(t), d = segment->GetTangentAt(t, 0);
            const double distance = PointDistance(p, base);
            // This is zero where the tangent line at p runs through the base, and its sign flips
            // as the line sweeps across the base. Only the sign is used, so the length of the
            // tangent does not matter.
            const double cross = CrossProduct(d, base - p).z;
            if (i > 0) {
                const double slope = distance - previousDistance;
                // At i = 1 there is no earlier slope yet, only the initial zero, so the comparison
                // starts one step later. The point stored is the sample just after the turn, which
                // is why the match below needs a tolerance.
                if (i > 1 && (slope < 0) != (previousSlope < 0))
                    extrema.push_back(p);
                if ((cross < 0) != (previousCross < 0))
                    touches.push_back(p);
                previousSlope = slope;
            }
            previousDistance = distance;
            previousCross = cross;
        }
        std::vector<ObjectSnapInfo> feet, tangents;
        CollectPerpendicularPoints(segment, base, {}, feet);
        CollectTangentPoints(segment, base, {}, tangents);
        std::vector<Point3d> feetPoints, tangentPoints;
        for (const ObjectSnapInfo& f : feet)
            feetPoints.push_back(f.point);
        for (const ObjectSnapInfo& t : tangents)
            tangentPoints.push_back(t.point);
        const double step = 0.05; // a few sample spacings along these curves
        for (const Point3d& e : extrema)
            EXPECT_TRUE(Contains(feetPoints, e, step)) << trial;
        for (const Point3d& e : touches)
            EXPECT_TRUE(Contains(tangentPoints, e, step)) << trial;
        // The loops above show that no sampled place is missing from the results; equal counts
        // show that nothing was reported beyond them.
        EXPECT_EQ(feetPoints.size(), extrema.size()) << trial;
        EXPECT_EQ(tangentPoints.size(), touches.size()) << trial;
    }
}

} // namespace
