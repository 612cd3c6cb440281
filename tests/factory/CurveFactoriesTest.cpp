// "curve", "interpcurve" and "sketchcurve": the point sequence with its corner flags, the runs it splits
// into, the closed and open forms, and the sketch's closure and simplification rules.
#include <cmath>
#include <numbers>
#include <random>

#include "FactoryTestSupport.h"
#include "com/BStr.h"
#include "core/KernelContext.h"
#include "factories/curves/CurveFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/PickedPoint.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveFactoriesTest = FactoryTest;

// One appended input per item: a point, or a corner flag.
struct Item {
    // Selects which of the other two fields counts: a flag item leaves the point at its default
    // and a point item leaves the flag false, and MakeWithInputs never reads the unused one.
    bool isFlag = false;
    Point3d point;
    bool flag = false;
};
Item P(double x, double y, double z = 0) {
    return {false, {x, y, z}, false};
}
Item Corner(bool on = true) {
    return {true, {}, on};
}

// Uses EXPECT_EQ because the ASSERT_ macros only compile in functions that return void. A failed
// creation is therefore recorded and the helper still returns its pointer.
ComPtr<IVynGeometryFactory> NewFactory(const char16_t* name) {
    ComPtr<IVynGeometryFactory> factory;
    EXPECT_EQ(CreateFactory(name, nullptr, &factory), S_OK);
    return factory;
}

// Appends one input per item and sets it at once. Index i is right only because the factory starts
// with no inputs, so the input created in pass i is number i. The order of the items matters,
// since a corner flag refers to the point before it.
ComPtr<IVynGeometryFactory> MakeWithInputs(const char16_t* name, const std::vector<Item>& items) {
    ComPtr<IVynGeometryFactory> factory = NewFactory(name);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(factory->createInput(BStr(items[i].isFlag ? u"bool" : u"point")), S_OK);
        Variant value = items[i].isFlag ? Variant::Bool(items[i].flag) : Variant();
        if (!items[i].isFlag) {
            EXPECT_EQ(PointToVariant(items[i].point, &value), S_OK);
        }
        EXPECT_EQ(factory->setInput(i, value), S_OK);
    }
    // The update runs once, after the last input is set, and must succeed even if the inputs make
    // no curve, as in the "one point" case.
    EXPECT_EQ(factory->update(), S_OK);
    return factory;
}

// Gives null unless the update left exactly one created object, so a test that expects nothing to
// be made compares with null and the others assert before they use the pointer.
Curve* ResultCurve(const ComPtr<IVynGeometryFactory>& factory) {
    const GeomObjectVector& created =
        dynamic_cast<GeometryFactoryBase*>(factory.Get())->GetCreatedObjectVector();
    return created.size() == 1 ? AsKind<Curve>(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
}

// Smallest distance from the point to the curve: the closest point, else dense sampling.
double SampledDistance(const Curve* curve, const Point3d& p) {
    // The fallback takes 4001 parameters, both domain ends included. A sampled minimum can only be
    // equal to or larger than the true distance, so a "less than" check cannot pass by sampling
    // error, while a "greater than" check could.
    double t = 0;
    if (curve->GetClosestParameter(p, t))
        return PointDistance(curve->EvaluatePoint(t), p);
    const IwExtent1d d = curve->GetDomain();
    double best = 1e300;
    for (int i = 0; i <= 4000; ++i)
        best = std::min(best, PointDistance(curve->EvaluatePoint(d.Evaluate(i / 4000.0)), p));
    return best;
}

// The degree is the number of distinct successive points less one, capped at 3: two points give 1,
// three give 2, five give 3. A repeated click counts once. In the last case the second Bool stops
// the reading, so (9, 9) is ignored and two points remain.
TEST_F(CurveFactoriesTest, DegreeFollowsThePointCountAndRepeatsAddNothing) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        long degree; // 0: nothing made
        std::size_t controlPoints;
    } cases[] = {
        {"one point", {P(0, 0)}, 0, 0},
        {"two points", {P(0, 0), P(3, 4)}, 1, 2},
        {"three points", {P(0, 0), P(3, 4), P(6, 0)}, 2, 3},
        {"a repeated click", {P(0, 0), P(3, 4), P(3, 4)}, 1, 2},
        {"five points", {P(0, 0), P(1, 1), P(2, 0), P(3, 1), P(4, 0)}, 3, 5},
        {"a Bool after a Bool ends the points", {P(0, 0), P(5, 0), Corner(), Corner(false), P(9, 9)}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Curve* curve = ResultCurve(MakeWithInputs(u"curve", c.items));
        // Leaves the pass here because the checks below dereference the curve.
        if (c.degree == 0) {
            EXPECT_EQ(curve, nullptr);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        // No case has a corner between two points that count, so there is one run and one segment.
        // The flag after (5, 0) marks the last point and splits nothing.
        ASSERT_EQ(curve->GetSegmentCount(), 1u);
        const IwBSplineCurve* k = curve->GetSegment(0)->GetIwCurve();
        EXPECT_EQ(k->GetDegree(), c.degree);
        EXPECT_EQ(static_cast<std::size_t>(k->GetNumberControlPoints()), c.controlPoints);
        EXPECT_EQ(curve->GetStartPoint(), c.items.front().point);
    }
}

TEST_F(CurveFactoriesTest, ClosedSequencesArePeriodic) {
    const Point3d a(0, 0, 0), b(10, 0, 0), c(4, 7, 1);
    // The fourth point repeats the first, and that is what makes the sequence closed. The curve is
    // then built on three distinct points, as in the polygon array below.
    const std::vector<Item> closed{P(a.x, a.y, a.z), P(b.x, b.y, b.z), P(c.x, c.y, c.z), P(a.x, a.y, a.z)};

    // "curve": the periodic uniform cubic on the control polygon a, b, c passes through the averages
    // (P[i-1] + 4 P[i] + P[i+1]) / 6.
    Curve* controls = ResultCurve(MakeWithInputs(u"curve", closed));
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->IsClosed());
    EXPECT_TRUE(controls->IsSingleSmoothClosed());
    EXPECT_EQ(controls->GetSegment(0)->GetIwCurve()->GetDegree(), 3);
    const Point3d polygon[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Adding 2 before the modulo gives the previous index without going negative. For i = 0
        // the neighbours are c and b, so the average is (c + 4a + b) / 6 = (14/6, 7/6, 1/6), about
        // 2.6 away from the control point a.
        const Point3d average = (polygon[(i + 2) % 3] + polygon[i] * 4.0 + polygon[(i + 1) % 3]) * (1.0 / 6);
        EXPECT_LT(SampledDistance(controls, average), 1e-9) << i;
        EXPECT_GT(SampledDistance(controls, polygon[i]), 0.5) << i; // not through its control points
    }

    // "interpcurve": through the three points.
    Curve* through = ResultCurve(MakeWithInputs(u"interpcurve", closed));
    ASSERT_NE(through, nullptr);
    EXPECT_TRUE(through->IsSingleSmoothClosed());
    for (const Point3d& p : polygon)
        EXPECT_LT(SampledDistance(through, p), 1e-6);
}

// Both factories must follow the same corner rules, so each name goes through the same three
// sequences. A corner flag marks the point that comes just before it in the input order.
TEST_F(CurveFactoriesTest, CornerFlagsSplitRuns) {
    // The first point a corner: one open run that starts and ends there, kinked at the seam.
    for (const char16_t* name : {u"curve", u"interpcurve"}) {
        SCOPED_TRACE(platform::ToUtf8(name));
        Curve* kinked = ResultCurve(MakeWithInputs(name, {P(0, 0), Corner(), P(10, 0), P(5, 8), P(0, 0)}));
        ASSERT_NE(kinked, nullptr);
        // The ends meet, so the curve is closed, but the corner at the seam rules out a smooth
        // join. Both checks are needed to tell this form from the periodic one.
        EXPECT_TRUE(kinked->IsClosed());
        EXPECT_FALSE(kinked->IsSingleSmoothClosed());
        EXPECT_EQ(kinked->GetStartPoint(), Point3d(0, 0, 0));

        // An interior corner of an open sequence: two segments meeting there.
        Curve* two =
            ResultCurve(MakeWithInputs(name, {P(0, 0), P(3, 2), P(6, 0), Corner(), P(9, 3), P(12, 0)}));
        ASSERT_NE(two, nullptr);
        // The corner point belongs to both runs: (0,0), (3,2), (6,0) and then (6,0), (9,3),
        // (12,0). The segment count is asserted first because segments 0 and 1 are read next.
        ASSERT_EQ(two->GetSegmentCount(), 2u);
        EXPECT_LT(PointDistance(two->GetSegment(0)->GetEndPoint(), Point3d(6, 0, 0)), 1e-9);
        EXPECT_LT(PointDistance(two->GetSegment(1)->GetStartPoint(), Point3d(6, 0, 0)), 1e-9);

        // An interior corner of a closed sequence with a smooth seam: one segment from the corner round.
        Curve* round = ResultCurve(
            MakeWithInputs(name, {P(0, 0), P(8, 0), P(10, 5), Corner(), P(5, 9), P(-2, 5), P(0, 0)}));
        // The run goes (10,5), (5,9), (-2,5), (0,0), (8,0), (10,5), taking the repeated seam point
        // once. The start therefore moves from the first input to the corner.
        ASSERT_NE(round, nullptr);
        EXPECT_EQ(round->GetSegmentCount(), 1u);
        EXPECT_TRUE(round->IsClosed());
        EXPECT_LT(PointDistance(round->GetStartPoint(), Point3d(10, 5, 0)), 1e-9);
    }
}

TEST_F(CurveFactoriesTest, InterpolationPassesThroughRandomPoints) {
    // The fixed seed gives the same points on each run with the same standard library, so a
    // failing trial can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> any(-20, 20);
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<Item> items;
        // Trials use 4 to 13 points. Four is the least that gives an open curve of degree 3, so
        // the degree check below holds from the first trial on.
        for (int i = 0; i < 4 + trial; ++i)
            items.push_back(P(any(random), any(random), any(random)));
        Curve* curve = ResultCurve(MakeWithInputs(u"interpcurve", items));
        ASSERT_NE(curve, nullptr);
        const IwBSplineCurve* k = curve->GetSegment(0)->GetIwCurve();
        for (const Item& item : items) {
            double t = 0;
            // The closest point must be found here. The sampling in SampledDistance would be too
            // coarse for a bound of 1e-9.
            ASSERT_TRUE(curve->GetClosestParameter(item.point, t));
            EXPECT_LT(PointDistance(curve->EvaluatePoint(t), item.point), 1e-9);
        }
        EXPECT_EQ(k->GetDegree(), 3);
    }
}

// Calls SplitCurvePointRuns directly, without a factory, so the exact points of each run can be
// compared.
TEST_F(CurveFactoriesTest, RunsOfTheSequence) {
    auto records = [](std::vector<std::pair<Point3d, bool>> points) {
        std::vector<CurvePointRecord> out;
        for (auto& [p, corner] : points)
            out.push_back({p.x, p.y, p.z, static_cast<unsigned char>(corner)});
        return out;
    };
    std::vector<CurvePointRun> runs;
    // Starts as true so that the false expected after the closed split has to be written by
    // SplitCurvePointRuns.
    bool periodic = true;
    EXPECT_FALSE(SplitCurvePointRuns(records({{{0, 0, 0}, false}}), runs, periodic));
    // Closed, corners at 2 and 4 of 0..6: runs 2..4 and the seam run 4, 5, 6, 1, 2.
    const auto closed = records({{{0, 0, 0}, false},
                                 {{1, 0, 0}, false},
                                 {{2, 0, 0}, true},
                                 {{2, 1, 0}, false},
                                 {{2, 2, 0}, true},
                                 {{1, 2, 0}, false},
                                 {{0, 0, 0}, false}});
    // Record 6 repeats record 0, which closes the sequence, and the corners keep it from being
    // periodic. The seam run passes that shared point once, so it has five points and not six.
    ASSERT_TRUE(SplitCurvePointRuns(closed, runs, periodic));
    EXPECT_FALSE(periodic);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].points, (std::vector<Point3d>{{2, 0, 0}, {2, 1, 0}, {2, 2, 0}}));
    EXPECT_EQ(runs[1].points, (std::vector<Point3d>{{2, 2, 0}, {1, 2, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
}

// A sketch of picked points with screen positions (pixels equal to world units here).
ComPtr<IVynGeometryFactory> Sketch(const std::vector<Point3d>& samples) {
    // Unlike MakeWithInputs, this sets picked point objects, which carry a screen position beside
    // the world point. The closing rule needs that position, taken here from x and y.
    ComPtr<IVynGeometryFactory> factory = NewFactory(u"sketchcurve");
    for (std::uint32_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(factory->createInput(BStr(u"point")), S_OK);
        ComPtr<PickedPoint> picked = NewPickedPoint(samples[i], samples[i].x, samples[i].y, {}, nullptr);
        EXPECT_EQ(factory->setInput(i, Variant::Dispatch(picked.Get())), S_OK);
    }
    EXPECT_EQ(factory->update(), S_OK);
    return factory;
}

// Samples a circle of radius 100 from (100, 0), leaving a gap before the full turn. The gap in
// length is 200 * sin(gap / 2): 5.7 degrees give about 9.9 and 17.3 degrees about 30.1. The count
// must be at least 2, since the step divides by count - 1.
std::vector<Point3d> CircleStroke(int count, double endGapDegrees) {
    std::vector<Point3d> out;
    const double sweep = 360 - endGapDegrees;
    for (int i = 0; i < count; ++i) {
        const double a = sweep * i / (count - 1) * std::numbers::pi / 180;
        out.push_back({100 * std::cos(a), 100 * std::sin(a), 0});
    }
    return out;
}

// Nearness alone does not close a stroke: the straight one ends 8 px from its start, closer than
// the closed circle, and stays open. The four samples end about 7 px away and stay open too. In
// the "turns cancel" case the two reversals are about +180 and -179 degrees, yet the stroke
// closes.
TEST_F(CurveFactoriesTest, SketchClosesOnlyWhenTheStrokeComesBack) {
    struct Case {
        const char* what;
        std::vector<Point3d> samples;
        bool closed;
    } cases[] = {
        {"a full circle ending 10 px short", CircleStroke(40, 5.7), true},
        {"a circle ending 30 px short", CircleStroke(40, 17.3), false},
        {"four samples", {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {5, 5, 0}}, false},
        {"a short straight stroke", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}}, false},
        {"out, back past the start and back (turns cancel)",
         {{0, 0, 0},
          {50, 0, 0},
          {100, 0, 0},
          {50, 1, 0},
          {0, 1, 0},
          {-50, 1, 0},
          {-100, 1, 0},
          {-50, 1.5, 0},
          {-10, 2, 0}},
         true},
        {"a U turn (180 degrees)",
         {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 10, 0}, {50, 10, 0}, {5, 10, 0}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule is checked by itself and again through the factory, so a curve built against
        // the decision is noticed.
        EXPECT_EQ(IsSketchStrokeClosed(c.samples), c.closed);
        Curve* curve = ResultCurve(Sketch(c.samples));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->IsClosed(), c.closed);
        if (c.closed) {
            EXPECT_TRUE(curve->IsSingleSmoothClosed());
        }
    }
}

TEST_F(CurveFactoriesTest, SketchSimplifiesLongStrokesOnly) {
    // Five points: smoothed and kept as control points; twelve on a line: the knots go.
    std::vector<Point3d> five, twelve;
    // The five samples zigzag between y = 0 and y = 3, while the twelve lie on one line and end at
    // x = 11 * 10 = 110. Simplifying must not move that end.
    for (int i = 0; i < 5; ++i)
        five.push_back({i * 10.0, (i % 2) * 3.0, 0});
    for (int i = 0; i < 12; ++i)
        twelve.push_back({i * 10.0, 0, 0});
    Curve* kept = ResultCurve(Sketch(five));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetSegment(0)->GetIwCurve()->GetNumberControlPoints(), 5);
    Curve* simplified = ResultCurve(Sketch(twelve));
    ASSERT_NE(simplified, nullptr);
    EXPECT_LT(simplified->GetSegment(0)->GetIwCurve()->GetNumberControlPoints(), 12);
    EXPECT_LT(PointDistance(simplified->GetEndPoint(), Point3d(110, 0, 0)), 1e-6);

    // Plain points (no screen position) make an open sketch.
    Curve* plain =
        ResultCurve(MakeWithInputs(u"sketchcurve", {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 1)}));
    // The points end one unit from the start after three turns of 90 degrees, and the curve still
    // stays open.
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsClosed());
}

} // namespace
