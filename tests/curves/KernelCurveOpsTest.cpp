// Evaluation, editing and building of kernel curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "core/KernelContext.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// Takes ownership of the raw curve that CurveFromControlPoints returns. A refused input comes back
// as an empty pointer, which is not checked here, so callers must pass at least two points and a
// degree of one or more.
CurvePtr FromPoints(std::vector<Point3d> points, int degree) {
    return CurvePtr(CurveFromControlPoints(points.data(), static_cast<int>(points.size()), degree));
}

TEST(CurveEvaluation, TolerancesOfBoxes) {
    BoundingBox3d empty;
    EXPECT_DOUBLE_EQ(ToleranceOfTwoBoxes(empty, empty, true), 0.00201);
    EXPECT_DOUBLE_EQ(ToleranceOfTwoBoxes(empty, empty, false), 0.001);
    // A box 0.01 long beside an empty one gives 0.0001, so the empty box neither blocks the result
    // nor pulls it up to the 0.001 that two empty boxes give.
    BoundingBox3d tiny(Point3d(0, 0, 0), Point3d(0.01, 0, 0));
    EXPECT_NEAR(ToleranceOfTwoBoxes(tiny, empty, false), 0.0001, 1e-12);
}

TEST(CurveEvaluation, BoxesAndLengthsReportFailure) {
    IwBSplineCurve empty(GetKernelContext());
    EXPECT_FALSE(ComputeObjectBoundingBox(nullptr).valid);
    EXPECT_FALSE(ComputeObjectBoundingBox(&empty).valid);
    // 7 is a marker: both failing calls below must leave the output untouched. The 3-4-5 line then
    // overwrites it with 5.
    double length = 7;
    EXPECT_FALSE(ComputeCurveLength(&empty, 1e-6, length));
    EXPECT_FALSE(ComputeCurveLength(nullptr, 1e-6, length));
    EXPECT_EQ(length, 7);
    CurvePtr line = FromPoints({{0, 0, 0}, {3, 4, 0}}, 1);
    ASSERT_TRUE(ComputeCurveLength(line.get(), 1e-9, length));
    EXPECT_NEAR(length, 5, 1e-9);
    // A line across an invalid box cannot be sized.
    ParameterRanges ranges;
    EXPECT_EQ(LineCurveAcrossBox({0, 0, 0}, {1, 0, 0}, false, BoundingBox3d(), 0, &ranges), nullptr);
}

TEST(CurveEvaluation, LengthsOnSeveralThreadsAgreeWithOneThread) {
    // Each thread measures its own curves; any shared scratch would mix their polylines.
    std::vector<CurvePtr> curves;
    // Filled on this thread before the others start, so neither vector grows or moves while the
    // threads read it.
    std::vector<double> expected;
    for (int i = 0; i < 4; ++i) {
        // Every curve gets a different shape, so a length taken from another thread's polyline
        // would not match its own expected value.
        curves.push_back(FromPoints({{0, 0, 0}, {1.0 + i, 2, 0}, {3, -1.0 - i, 1}, {4 + 2.0 * i, 0, 0}}, 3));
        expected.push_back(ApproximateCurveLength(curves.back().get()));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // A thread writes only its own element, so the counters need no lock. The comparison
            // is exact because the same curve measured by the same code must give the same bits.
            for (int k = 0; k < 200; ++k)
                mismatches[i] += ApproximateCurveLength(curves[i].get()) != expected[i];
        });
    // Joining comes before the counters are read and before the locals captured by reference go
    // away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0, 0}));
}

TEST(CurveEvaluation, StarInnerRadius) {
    // For five points the inner radius is cos 72° / cos 36° = 0.309017 / 0.809017 = 0.381966 of
    // the outer one. With four points that ratio would be cos 90° / cos 45° = 0, and the expected
    // result is a quarter of the radius 2 instead.
    EXPECT_NEAR(StarPolygonInnerRadius(1, 5), 0.381966, 1e-5);
    EXPECT_DOUBLE_EQ(StarPolygonInnerRadius(2, 4), 0.5);
}

TEST(CurveEvaluation, ControlPolygonLength) {
    CurvePtr line = FromPoints({{0, 0, 0}, {3, 4, 0}}, 1);
    EXPECT_DOUBLE_EQ(ControlPolygonLength(line.get()), 5);
    CurvePtr empty(CopyBSplineCurve(nullptr));
    EXPECT_EQ(ControlPolygonLength(empty.get()), 0);
    // The line runs over parameters 0 to 1, so this interval covers half of its length of 5.
    IwExtent1d half(0, 0.5);
    EXPECT_NEAR(ControlPolygonLength(line.get(), &half), 2.5, 1e-9);
}

TEST(CurveEvaluation, DivideByCount) {
    CurvePtr line = FromPoints({{0, 0, 0}, {10, 0, 0}}, 1);
    LinearizedCurve record;
    LinearizeCurveForDisplay(line.get(), record);
    EXPECT_NEAR(record.totalLength, 10, 1e-9);
    std::vector<double> out;
    ASSERT_TRUE(DivideLinearizedCurveByCount(record, 1, out));
    // A count of one gives no interior parameter, just the two ends of the record.
    EXPECT_EQ(out, (std::vector<double>{record.t0, record.t1}));
    // Emptied so that the size check below holds whether the function appends or replaces.
    out.clear();
    ASSERT_TRUE(DivideLinearizedCurveByCount(record, 4, out));
    // Four pieces need five parameters, both ends included. The line has constant speed over 0 to
    // 1, so the second one is 0.25.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(out[1], 0.25, 1e-9);
    double fraction = 0;
    ASSERT_TRUE(LinearizedCurveFractionAt(record, 0.75, fraction));
    EXPECT_NEAR(fraction, 0.75, 1e-9);

    // A record that was never filled has no length to divide: the call fails and adds nothing to
    // the output.
    LinearizedCurve flat;
    std::vector<double> none;
    EXPECT_FALSE(DivideLinearizedCurveByCount(flat, 3, none));
    EXPECT_TRUE(none.empty());
}

TEST(CurveEvaluation, DivideArcByLengthGivesEqualChords) {
    CurvePtr arc(CreateArcCurve(ParamPlane(), 1, 0, 180, 3));
    ASSERT_TRUE(arc);
    std::vector<double> out;
    ASSERT_TRUE(DivideCurveEqualLength(arc.get(), 6, out));
    ASSERT_EQ(out.size(), 7u);
    IwPoint3d p, q;
    for (size_t i = 1; i < out.size(); ++i) {
        arc->EvaluatePoint(out[i - 1], p);
        arc->EvaluatePoint(out[i], q);
        // Six equal pieces of a half circle span 30 degrees each, and a chord of the unit circle
        // is twice the sine of half its angle: 2 sin 15° = 0.5176. The tolerance leaves room for
        // lengths that are measured approximately.
        EXPECT_NEAR(p.DistanceBetween(q), 2 * std::sin(kPi / 12), 2e-3);
    }
}

TEST(CurveEvaluation, KinkAndTangents) {
    // With degree 1 and three points the knots are 0, 0, 1, 2, 2, so the corner sits at parameter
    // 1. It turns by 90 degrees, which is above the limit of 10 and below the limit of 95.
    CurvePtr corner = FromPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1);
    EXPECT_TRUE(IsCurveKinkAt(corner.get(), 1, 10));
    EXPECT_FALSE(IsCurveKinkAt(corner.get(), 1, 95));
    EXPECT_TRUE(CurveHasC0Knot(corner.get()));
    // Four points of degree 3 make a single span, so there is no interior knot at which continuity
    // could drop.
    CurvePtr smooth = FromPoints({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}, 3);
    EXPECT_FALSE(CurveHasC0Knot(smooth.get()));
    Point3d p, t;
    EvaluateCurvePointAndTangent(smooth.get(), 0, IW_EVAL_FROM_ABOVE, p, t);
    EXPECT_EQ(p, Point3d(0, 0, 0));
    // The raw derivative here is three times the first control leg, (3, 0, 0), so a value of 1
    // shows that the tangent comes back with unit length.
    EXPECT_NEAR(t.x, 1, 1e-12);
    Point3d end = GetCurveEndTangent(smooth.get());
    EXPECT_NEAR(end.x, 1, 1e-9);
}

TEST(CurveEvaluation, ClosestParameters) {
    CurvePtr line = FromPoints({{0, 0, 0}, {10, 0, 0}}, 1);
    double t = 0;
    ASSERT_TRUE(FindClosestCurveParameter(line.get(), {3, 5, 0}, t));
    EXPECT_NEAR(t, 0.3, 1e-9);
    EXPECT_TRUE(FindCurveParameterOfPoint(line.get(), {4, 0, 0}, t));
    EXPECT_NEAR(t, 0.4, 1e-12);
    // Unlike the closest point search, this one needs the point to lie on the curve: 0.1 away is
    // refused.
    EXPECT_FALSE(FindCurveParameterOfPoint(line.get(), {4, 0.1, 0}, t));
    // Equidistant from both ends of a U: no single answer, reported as a failure that keeps t.
    CurvePtr u = FromPoints({{0, 1, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 1);
    t = 0.5;
    EXPECT_FALSE(FindClosestCurveParameter(u.get(), {1, 5, 0}, t));
    EXPECT_EQ(t, 0.5);
    EXPECT_FALSE(FindClosestCurveParameter(nullptr, {1, 5, 0}, t));

    Point3d hit;
    // The ray drops along z at y = 3 and never meets the line. It passes closest at x = 6, and the
    // hit returned is the point on the curve, not the one on the ray.
    ASSERT_TRUE(ClosestCurvePointToRay(line.get(), {6, 3, 5}, {0, 0, -1}, t, hit));
    EXPECT_NEAR(hit.x, 6, 1e-6);

    // This line starts two units from the first and runs away from it, so the closest pair is the
    // middle of the first and the start of this one.
    CurvePtr other = FromPoints({{5, 2, 0}, {5, 7, 0}}, 1);
    double ta = 0, tb = 0;
    ASSERT_TRUE(FindClosestCurveParameters(line.get(), other.get(), ta, tb));
    EXPECT_NEAR(ta, 0.5, 1e-6);
    EXPECT_NEAR(tb, 0, 1e-6);
    // Parallel lines have no single closest pair: the polylines still give one at the smallest distance.
    CurvePtr parallel = FromPoints({{2, 1, 0}, {8, 1, 0}}, 1);
    ASSERT_TRUE(FindClosestCurveParameters(line.get(), parallel.get(), ta, tb));
    IwPoint3d pa, pb;
    line->EvaluatePoint(ta, pa);
    parallel->EvaluatePoint(tb, pb);
    // Between x = 2 and x = 8 every facing pair is equally close, so the distance is checked and
    // not the parameters, which could be any of them.
    EXPECT_NEAR(pa.DistanceBetween(pb), 1, 1e-9);
    ta = tb = 0.25;
    EXPECT_FALSE(FindClosestCurveParameters(line.get(), nullptr, ta, tb));
    EXPECT_EQ(ta, 0.25);
}

TEST(CurveEvaluation, SideOfCurve2d) {
    CurvePtr line = FromPoints({{0, 0, 0}, {10, 0, 0}}, 1);
    // The second argument of the call picks the side: 1 is compared with left and 0 with right.
    // Points outside the box of the curve or on the curve itself are on neither side.
    struct Case {
        Point3d q;
        bool left, right;
    } cases[] = {{{5, 0.5, 0}, false, false}, // outside the box in y
                 {{5, 0, 0}, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsPointOnSideOfCurve2d(line.get(), 1, c.q), c.left);
        EXPECT_EQ(IsPointOnSideOfCurve2d(line.get(), 0, c.q), c.right);
    }
    CurvePtr circle(CreateCircleCurve(ParamPlane(), 2, 3));
    // The circle runs counter-clockwise, so its inside is on the left. The point is off the
    // centre, where every point of the circle would be equally close.
    EXPECT_TRUE(IsPointOnSideOfCurve2d(circle.get(), 1, {0.5, 0.3, 0}));
    EXPECT_FALSE(IsPointOnSideOfCurve2d(circle.get(), 0, {0.5, 0.3, 0}));
}

TEST(CurveEvaluation, Planarity) {
    CurvePtr flat = FromPoints({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 2, 1}}, 3);
    Point3d o, n;
    ASSERT_TRUE(GetCurveControlPointPlane(flat.get(), o, n));
    // The normal may point either way, hence the absolute value.
    EXPECT_NEAR(std::abs(n.z), 1, 1e-12);
    EXPECT_TRUE(IsCurveInPlane(flat.get(), PlaneEquation({0, 0, 1}, {0, 0, 1})));
    CurvePtr bent = FromPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.01}}, 3);
    EXPECT_FALSE(IsCurveControlPolygonPlanar(bent.get()));
    // Points in a row lie in many planes and fix none, so the answer is false even though the
    // curve is flat.
    CurvePtr straight = FromPoints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 2);
    EXPECT_FALSE(IsCurveControlPolygonPlanar(straight.get()));
    EXPECT_TRUE(IsCurveControlPolygonCounterClockwise2d(flat.get()));
}

TEST(CurveEditing, KnotVectors) {
    // The arguments are the number of control points and the degree. There are count + degree + 1
    // knots, here 8, and each end value is repeated degree + 1 times.
    EXPECT_EQ(MakeClampedUniformKnots(4, 3), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(MakeClampedUniformKnots(5, 2), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
    // The unclamped knots start at minus the degree, which puts the start of the usable interval
    // at 0.
    EXPECT_EQ(MakeUniformKnots(3, 2), (std::vector<double>{-2, -1, 0, 1, 2, 3}));
    std::vector<double> k = {0, 1, 3};
    // Each end span is repeated outwards: the first is 1 wide and gives 0 - 1 = -1, the last is 2
    // wide and gives 3 + 2 = 5.
    ExtendKnotsByOneSpan(k);
    EXPECT_EQ(k, (std::vector<double>{-1, 0, 1, 3, 5}));
}

TEST(CurveEditing, CurveFromControlPointsLowersDegree) {
    Point3d pts[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    CurvePtr c(CurveFromControlPoints(pts, 3, 5));
    ASSERT_TRUE(c);
    // Three points carry at most degree 2, so the requested 5 is lowered. A single point or degree
    // 0 is refused with a null result instead.
    EXPECT_EQ(c->GetDegree(), 2);
    EXPECT_EQ(CurveFromControlPoints(pts, 1, 3), nullptr);
    EXPECT_EQ(CurveFromControlPoints(pts, 3, 0), nullptr);
    EXPECT_TRUE(IsStartClamped(c.get()));
}

TEST(CurveEditing, RemoveControlPoint) {
    CurvePtr bezier = FromPoints({{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, 3);
    // Three points are left, too few for a cubic, so the degree drops to 2 and the knots are
    // clamped for it.
    RemoveCurveControlPoint(bezier.get(), 1);
    EXPECT_EQ(bezier->GetDegree(), 2);
    EXPECT_EQ(bezier->GetKnots(), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(bezier->GetNumberControlPoints(), 3);

    CurvePtr line = FromPoints({{0, 0, 0}, {3, 0, 0}}, 1);
    // A line needs both of its points, so the call leaves it as it is.
    RemoveCurveControlPoint(line.get(), 0);
    EXPECT_EQ(line->GetNumberControlPoints(), 2);

    CurvePtr longer = FromPoints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}}, 3);
    IwExtent1d before = longer->GetNaturalInterval();
    RemoveCurveControlPoint(longer.get(), 2);
    EXPECT_EQ(longer->GetNumberControlPoints(), 5);
    // Removing an inner point must keep the parameter interval and both ends, so parameters held
    // elsewhere stay in range.
    EXPECT_EQ(longer->GetNaturalInterval(), before);
    EXPECT_EQ(FromIwPoint(longer->GetEndPoint()), Point3d(5, 1, 0));
    EXPECT_EQ(FromIwPoint(longer->GetStartPoint()), Point3d(0, 0, 0));
}

TEST(CurveEditing, MoveSeamKeepsTheShape) {
    CurvePtr circle(CreateCircleCurve(ParamPlane(), 2, 3));
    IwBSplineCurve* c = CopyBSplineCurve(circle.get());
    CurvePtr moved(c);
    IwExtent1d iv = moved->GetNaturalInterval();
    double t = iv.Evaluate(0.3);
    // Taken from the untouched circle, so the moved copy is checked against an independent point.
    Point3d seam = FromIwPoint([&] {
        IwPoint3d p;
        circle->EvaluatePoint(t, p);
        return p;
    }());
    ASSERT_TRUE(MoveCurveSeam(moved.get(), t));
    EXPECT_NEAR(PointDistance(FromIwPoint(moved->GetStartPoint()), seam), 0, 1e-9);
    EXPECT_NEAR(PointDistance(FromIwPoint(moved->GetEndPoint()), seam), 0, 1e-9);
    // The curve now starts at t and keeps its parameter width.
    IwExtent1d after = moved->GetNaturalInterval();
    EXPECT_NEAR(after.GetMin(), t, 1e-9);
    EXPECT_NEAR(after.GetLength(), iv.GetLength(), 1e-9);
    for (int i = 0; i <= 20; ++i) {
        IwPoint3d p;
        moved->EvaluatePoint(after.Evaluate(i / 20.0), p);
        // The circle is centred on the origin with radius 2, so every sample must lie at distance
        // 2.
        EXPECT_NEAR(FromIwPoint(p).Length(), 2, 1e-6);
    }
    // The seam at either end leaves the curve as it was.
    CurvePtr same(CopyBSplineCurve(circle.get()));
    EXPECT_FALSE(MoveCurveSeam(same.get(), iv.GetMin()));
    EXPECT_FALSE(MoveCurveSeam(same.get(), iv.GetMax()));
    // A parameter outside the interval is refused in the same way as the two ends.
    EXPECT_FALSE(MoveCurveSeam(same.get(), iv.GetMax() + 1));
    EXPECT_EQ(GetCurveControlPoints(same.get()), GetCurveControlPoints(circle.get()));
    EXPECT_EQ(same->GetKnots(), circle->GetKnots());
    EXPECT_FALSE(MoveCurveSeam(nullptr, t));
}

TEST(CurveEditing, StartDirectionRaisesALine) {
    IwBSplineCurve* line = FromPoints({{0, 0, 0}, {4, 0, 0}}, 1).release();
    SetCurveStartDirection(line, {0, 1, 0});
    // Ownership is taken only after the call, from the pointer as it stands then.
    CurvePtr owner(line);
    // A line of degree 1 has a single direction, fixed by its ends. Degree 2 adds a middle point
    // that can turn the start while the end stays put.
    EXPECT_EQ(line->GetDegree(), 2);
    Point3d t = GetCurveStartTangent(line);
    EXPECT_NEAR(t.y, 1, 1e-9);
    EXPECT_EQ(FromIwPoint(line->GetEndPoint()), Point3d(4, 0, 0));
}

TEST(CurveEditing, MatchEndsMovesOnlyTheFreeCurve) {
    IwBSplineCurve* fixed = CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3);
    IwBSplineCurve* free = FromPoints({{1.1, 0.1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}}, 3).release();
    // The start of the second curve moves onto the end of the first, from (1.1, 0.1, 0) to (1, 0,
    // 0).
    MatchCurveEnds(fixed, free);
    CurvePtr a(fixed), b(free);
    EXPECT_EQ(FromIwPoint(a->GetEndPoint()), Point3d(1, 0, 0));
    EXPECT_NEAR(PointDistance(FromIwPoint(b->GetStartPoint()), {1, 0, 0}), 0, 1e-12);
}

TEST(CurveEditing, MatchEndsMakesNearlyTangentCubicsTangent) {
    // The first curve arrives along x and the second leaves at this angle. A gap of 0.3 degrees is
    // closed and one of 1 degree is kept as a real corner, so the limit lies between them.
    for (auto [degrees, tangent] : {std::pair{0.3, true}, std::pair{1.0, false}}) {
        double a = degrees * kPi / 180;
        IwBSplineCurve* first = FromPoints({{-3, 0, 0}, {-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, 3).release();
        IwBSplineCurve* second =
            FromPoints({{0, 0, 0}, {std::cos(a), std::sin(a), 0}, {2, 1, 0}, {3, 1, 0}}, 3).release();
        MatchCurveEnds(first, second);
        CurvePtr o1(first), o2(second);
        double dot = GetCurveEndTangent(first).Dot(GetCurveStartTangent(second));
        // Without a correction the dot product at 0.3 degrees would be about 1 - 1.4e-5, far
        // outside this bound, so it cannot pass by accident.
        EXPECT_EQ(dot > 1 - 1e-12, tangent) << degrees;
    }
}

TEST(CurveEditing, TrimAndReparameterise) {
    CurvePtr c = FromPoints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, 2);
    // The knots are 0, 0, 0, 1, 2, 2, 2, so both cuts fall inside a span and not on an existing
    // knot.
    TrimCurveToInterval(0.5, 1.5, c.get());
    EXPECT_EQ(c->GetNaturalInterval(), IwExtent1d(0.5, 1.5));
    ParameterizeByControlPolygonLength(c.get());
    EXPECT_NEAR(c->GetNaturalInterval().GetMax(), ControlPolygonLength(c.get()), 1e-12);
}

TEST(CurveEditing, TransformByMatrix) {
    CurvePtr c = FromPoints({{1, 0, 0}, {2, 0, 0}}, 1);
    TransformIwCurve(c.get(), Matrix4d::Translation({0, 0, 5}));
    EXPECT_EQ(FromIwPoint(c->GetEndPoint()), Point3d(2, 0, 5));
    EXPECT_FALSE(IsProjectiveMatrix(Matrix4d::Translation({1, 2, 3})));
}

TEST(CurveEditing, PeriodicCurveIsClosedAndSmooth) {
    Point3d square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    CurvePtr c(PeriodicCurveFromControlPoints(square, 4, 3));
    ASSERT_TRUE(c);
    EXPECT_NEAR(PointDistance(FromIwPoint(c->GetStartPoint()), FromIwPoint(c->GetEndPoint())), 0, 1e-9);
    Point3d t0 = GetCurveStartTangent(c.get()), t1 = GetCurveEndTangent(c.get());
    // Unit tangents with a dot product of 1 point the same way, so the curve passes its seam
    // without a corner.
    EXPECT_NEAR(t0.Dot(t1), 1, 1e-9);
    EXPECT_EQ(PeriodicCurveFromControlPoints(square, 2, 3), nullptr);
}

TEST(CurveBuilding, ArcSpanCounts) {
    // The expected counts fit one span per 20 degrees, rounded down and held between 4 and 15: 270
    // degrees give 13.5 and so 13, a full circle would give 18 and is held at 15, and 30 degrees
    // would give 1 and are raised to 4.
    struct Case {
        double a, b;
        int spans;
    } cases[] = {{0, 360, 15}, {0, 90, 4}, {0, 180, 9}, {0, 30, 4}, {90, 360, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(ArcSpanCount(c.a, c.b), c.spans) << c.a << " " << c.b;
}

TEST(CurveBuilding, CircleAndArcThroughThreePoints) {
    ParamPlane frame;
    double r = 0;
    ASSERT_TRUE(CircleFrom3Points({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, frame, r));
    EXPECT_NEAR(r, 1, 1e-12);
    EXPECT_NEAR(frame.origin.Length(), 0, 1e-12);
    EXPECT_FALSE(CircleFrom3Points({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, frame, r));
    EXPECT_FALSE(CircleFrom3Points({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, frame, r));
    // Nearly coincident second and third points count as coincident, as the first two do.
    EXPECT_FALSE(CircleFrom3Points({0, 0, 0}, {1, 0, 0}, {1, 1e-13, 0}, frame, r));
    EXPECT_FALSE(CircleFrom3Points({1, 1e-13, 0}, {1, 0, 0}, {0, 0, 0}, frame, r));
    double a0 = 0, a1 = 0;
    ASSERT_TRUE(ArcFrom3Points({3, 0, 0}, {0, 3, 0}, {-3, 0, 0}, frame, r, a0, a1));
    EXPECT_NEAR(r, 3, 1e-12);
    // Adding 360 before the remainder allows for an end angle below the start: from 270 to 90
    // gives -180 + 360 = 180.
    EXPECT_NEAR(std::fmod(a1 - a0 + 360, 360), 180, 1e-9);
}

TEST(CurveBuilding, LineAcrossFlatBoxSpansTwoUnits) {
    // The box has no width along the line, so clipping to it would leave a single point. The line
    // gets one unit on either side of x = 5 instead, which is the range 4 to 6.
    BoundingBox3d flat(Point3d(5, -1, 0), Point3d(5, 1, 0));
    ParameterRanges ranges;
    CurvePtr line(LineCurveAcrossBox({0, 0, 0}, {1, 0, 0}, false, flat, 0, &ranges));
    ASSERT_TRUE(line);
    EXPECT_NEAR(PointDistance(FromIwPoint(line->GetStartPoint()), FromIwPoint(line->GetEndPoint())), 2,
                1e-12);
    EXPECT_NEAR(ranges.b0, 4, 1e-12);
    EXPECT_NEAR(ranges.b1, 6, 1e-12);
    EXPECT_EQ(LineCurveAcrossBox({1, 1, 1}, {1, 1, 1}, false, flat, 0, &ranges), nullptr);
}

TEST(CurveBuilding, SplitAtKinks) {
    CurvePtr corner = FromPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, 1);
    std::vector<IwBSplineCurve*> pieces;
    SplitCurveAtKinks(corner.get(), pieces);
    EXPECT_EQ(pieces.size(), 3u);
    // The pieces belong to the caller. The list is cleared after the deletes so that the second
    // loop cannot delete the same curves again.
    for (IwBSplineCurve* p : pieces)
        delete p;
    pieces.clear();
    CurvePtr smooth = FromPoints({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}, 3);
    SplitCurveAtKinks(smooth.get(), pieces);
    // A curve without kinks still yields one piece. It is deleted apart from the source, so it
    // must be a separate copy.
    EXPECT_EQ(pieces.size(), 1u);
    for (IwBSplineCurve* p : pieces)
        delete p;
}

TEST(CurveBuilding, ProjectToFrame) {
    CurvePtr c = FromPoints({{1, 2, 3}, {4, 5, 6}}, 1);
    ParamPlane frame;
    frame.origin = {1, 0, 0};
    CurvePtr flat(ProjectCurveToPlane2d(c.get(), frame));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->GetDim(), 2);
    // The frame's origin is subtracted and the height dropped: (4, 5, 6) becomes (3, 5).
    EXPECT_EQ(FromIwPoint(flat->GetControlPoint(1)), Point3d(3, 5, 0));
}

TEST(CurveBuilding, SmoothPolyline) {
    std::vector<Point3d> three = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    std::vector<Point3d> copy = three;
    SmoothPolyline({&three, 0.5, 3, false, false});
    // Three points come back unchanged, even with three passes at factor 0.5.
    EXPECT_EQ(three, copy);
    std::vector<Point3d> zigzag = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
    SmoothPolyline({&zigzag, 0.25, 1, false, false});
    EXPECT_EQ(zigzag.front(), Point3d(0, 0, 0));
    EXPECT_EQ(zigzag.back(), Point3d(4, 0, 0));
    EXPECT_NEAR(zigzag[1].y, 0.5, 1e-12);
    // Each inner point moves by the factor times (previous + next - 2 × itself): 1 + 0.25 × (0 + 0
    // - 2) = 0.5 and 0 + 0.25 × (1 + 1 - 0) = 0.5. The second needs the neighbours from before the
    // pass; with the already moved first point it would be 0.375.
    EXPECT_NEAR(zigzag[2].y, 0.5, 1e-12);
}

TEST(CurveBuilding, TwoPointsGiveALineOfTheDegree) {
    Point3d pts[2] = {{0, 0, 0}, {2, 0, 0}};
    CurvePtr c(CurveThroughPoints(pts, 2, 3, false, 0));
    ASSERT_TRUE(c);
    // The requested degree is kept here, whereas CurveFromControlPoints lowers it to fit the
    // number of points. The midpoint check shows that the curve is still straight.
    EXPECT_EQ(c->GetDegree(), 3);
    IwPoint3d mid;
    c->EvaluatePoint(c->GetNaturalInterval().GetMid(), mid);
    EXPECT_NEAR(mid.y, 0, 1e-12);
    EXPECT_EQ(CurveThroughPoints(pts, 1, 3, false, 0), nullptr);
}

} // namespace
