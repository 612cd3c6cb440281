// Seams and segment runs of closed section curves: matching two curves' seams, the segments from a seam
// on, and the orientation lists written back in place.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveOrientationObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

// Owns the curves of a run. The collecting functions fill a vector of raw pointers, and the
// destructor frees them even when an ASSERT leaves the test early.
struct OwnedRun {
    std::vector<IwBSplineCurve*> curves;
    ~OwnedRun() { DeleteCurveRun(curves); }
};

// A closed polyline of the points (the first repeated at the end), one segment per side.
CurveRef ClosedPolyline(std::vector<Point3d> points) {
    // The vector is taken by value, so the closing point does not reach the caller's copy. Four
    // corners become five points and thus four segments.
    points.push_back(points.front());
    return CurveRef(CreatePolylineObject(points.data(), points.size()));
}

// Checks that neighbours join both in parameter and in space: each interval starts where the
// previous one ends, and so does each curve. A run of one curve or none passes, as the loop starts
// at the second.
void ExpectContiguous(const std::vector<IwBSplineCurve*>& run) {
    for (size_t i = 1; i < run.size(); ++i) {
        EXPECT_DOUBLE_EQ(run[i]->GetNaturalInterval().GetMin(), run[i - 1]->GetNaturalInterval().GetMax())
            << i;
        EXPECT_LT(PointDistance(GetCurveStartPoint(run[i]), GetCurveEndPoint(run[i - 1])), 1e-9) << i;
    }
}

TEST(CurveSeamSegments, ClosedSeamsMatchBySegments) {
    const std::vector<Point3d> square{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    CurveRef a = ClosedPolyline(square);
    struct Case {
        const char* what;
        std::vector<Point3d> b;
        bool reversed;
        // More than one index can be accepted. In the first case segment 1 of b runs from (0,0,0)
        // to (4,0,0), just like segment 0 of a, and segment 3 is allowed as well.
        std::vector<size_t> seams; // accepted seam segment indices
    } cases[] = {
        {"started one later", {{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, false, {1, 3}},
        {"the same", square, false, {0}},
        {"the other way", {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}, true, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurveRef b = ClosedPolyline(c.b);
        CurveOrientationData record;
        // No four-sided polyline has a segment 99, so an output that was not written fails the
        // search below.
        size_t seam = 99;
        MatchClosedCurveSeam(a.Get(), {}, 0, b.Get(), record, seam);
        // The reversed case starts at the same corner as a and goes round the other way, so the
        // flip is expected while the seam segment stays 0.
        EXPECT_EQ(record.flipped, c.reversed);
        EXPECT_NE(std::find(c.seams.begin(), c.seams.end(), seam), c.seams.end()) << seam;
        const IwExtent1d d = b->GetDomain();
        // A record keeps the seam as a fraction of the whole domain, not as a parameter. The start
        // of segment 1 of this square is therefore 0.25, whatever numbers its domain runs over.
        EXPECT_NEAR(record.seam, (b->GetSegment(seam)->GetDomain().GetMin() - d.GetMin()) / d.GetLength(),
                    1e-12);
    }
}

TEST(CurveSeamSegments, RailSegmentsFromTheSeam) {
    CurveRef square = ClosedPolyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    OwnedRun run;
    ASSERT_TRUE(CollectRailSegments(square.Get(), {false, 0}, run.curves));
    ASSERT_EQ(run.curves.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // With the seam at the start nothing has to be cut or shifted, so points and parameters
        // are compared exactly and not within a tolerance.
        EXPECT_EQ(GetCurveStartPoint(run.curves[i]), square->GetSegment(i)->GetStartPoint());
        EXPECT_EQ(run.curves[i]->GetNaturalInterval().GetMin(), square->GetSegment(i)->GetDomain().GetMin());
    }
    // Flipped with the seam at the second corner: from there backwards.
    OwnedRun flipped;
    // A quarter of the domain is the corner (4,0,0), so no segment is split and the count stays
    // four. Flipped, the run goes from there to (0,0,0), (0,4,0), (4,4,0) and back to (4,0,0).
    ASSERT_TRUE(CollectRailSegments(square.Get(), {true, 0.25}, flipped.curves));
    ASSERT_EQ(flipped.curves.size(), 4u);
    EXPECT_LT(PointDistance(GetCurveEndPoint(flipped.curves.back()), Point3d(4, 0, 0)), 1e-9);
    EXPECT_LT(PointDistance(GetCurveStartPoint(flipped.curves.front()), Point3d(4, 0, 0)), 1e-9);
}

TEST(CurveSeamSegments, SegmentsFromAParameter) {
    // Three segments, cut inside the second: the rest of it, the third, the first and its first part.
    CurveRef triangle = ClosedPolyline({{0, 0, 0}, {6, 0, 0}, {0, 6, 0}});
    const IwExtent1d second = triangle->GetSegment(1)->GetDomain();
    // The cut lies 0.3 into the second segment, so the run holds its last 0.7, the whole third,
    // the whole first and finally the 0.3 left over: four curves from three segments.
    const double t = second.Evaluate(0.3);
    const Point3d cut = triangle->EvaluatePoint(t);
    OwnedRun four;
    ASSERT_TRUE(CollectSegmentsFromParameter(triangle.Get(), t, true, four.curves));
    ASSERT_EQ(four.curves.size(), 4u);
    ExpectContiguous(four.curves);
    EXPECT_LT(PointDistance(GetCurveStartPoint(four.curves.front()), cut), 1e-9);
    EXPECT_LT(PointDistance(GetCurveEndPoint(four.curves.back()), cut), 1e-9);
    // Index 2 is the original first segment, where the run passes the old seam. The contiguity
    // check above means that parameters go on increasing there and do not fall back to the start
    // of the domain.
    EXPECT_LT(PointDistance(GetCurveStartPoint(four.curves[2]), Point3d(0, 0, 0)), 1e-9);
    // The run takes over the parameter of the cut as its start; it is not moved to zero.
    EXPECT_DOUBLE_EQ(four.curves.front()->GetNaturalInterval().GetMin(), t);

    // One smooth closed segment: one curve whose seam lies at the parameter, same shape.
    const Point3d polygon[] = {{0, 0, 0}, {5, 0, 0}, {6, 4, 0}, {1, 5, 0}, {-2, 3, 0}};
    CurveRef smooth(CreateClosedCurveFromControlPoints(polygon, 5, 3));
    // The single curve expected below depends on this: a smooth joint at the old start can be
    // absorbed, while a corner there would have to remain a joint between two pieces.
    ASSERT_TRUE(smooth->IsSingleSmoothClosed());
    const double s = smooth->GetDomain().Evaluate(0.37);
    OwnedRun one;
    ASSERT_TRUE(CollectSegmentsFromParameter(smooth.Get(), s, true, one.curves));
    ASSERT_EQ(one.curves.size(), 1u);
    EXPECT_LT(PointDistance(GetCurveStartPoint(one.curves[0]), smooth->EvaluatePoint(s)), 1e-9);
    const IwExtent1d od = one.curves[0]->GetNaturalInterval();
    // The restarted curve need not have the same parameter at the same point, so 51 samples of it
    // are projected back onto the original. This compares shapes and leaves parameters out.
    for (int i = 0; i <= 50; ++i) {
        double u = 0;
        const Point3d q = FromIwPoint([&] {
            IwPoint3d p;
            one.curves[0]->EvaluatePoint(od.Evaluate(i / 50.0), p);
            return p;
        }());
        ASSERT_TRUE(smooth->GetClosestParameter(q, u));
        EXPECT_LT(PointDistance(smooth->EvaluatePoint(u), q), 1e-9);
    }

    // A full circle is restarted at the parameter on a turned copy of its frame; the input keeps its own.
    CurveRef circle(CreateCircleObject(ParamPlane(), 3, nullptr));
    ParamPlane before;
    double radius = 0;
    ASSERT_TRUE(circle->GetArc(before, radius));
    const Point3d startBefore = circle->GetStartPoint();
    // A quarter of the domain is a quarter turn on a circle, so if the input's own frame were
    // turned, its x axis and start point would visibly change.
    const double c = circle->GetDomain().Evaluate(0.25);
    Curve* restarted = CreateCurveWithSeamNear(circle.Get(), c, true);
    ASSERT_NE(restarted, nullptr);
    CurveRef keep(restarted);
    EXPECT_LT(PointDistance(restarted->GetStartPoint(), circle->EvaluatePoint(c)), 1e-9);
    ParamPlane after;
    ASSERT_TRUE(circle->GetArc(after, radius));
    // Exact comparison, because the input must not have been touched at all.
    EXPECT_EQ(after.xAxis, before.xAxis);
    EXPECT_EQ(circle->GetStartPoint(), startBefore);
}

TEST(CurveSeamSegments, OrientationListsUpdateOnlyAtTheirLength) {
    ComPtr<List> list = MakeOrientationList({{false, 0}, {false, 0.5}});
    // Three records for a list of two: the whole update is dropped, and not even the first two are
    // written.
    UpdateOrientationList(list.Get(), {{true, 0.1}, {true, 0.2}, {true, 0.3}});
    std::vector<CurveOrientationData> back;
    OrientationDataFromList(list.Get(), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(back[0].flipped);
    EXPECT_EQ(back[1].seam, 0.5);
    UpdateOrientationList(list.Get(), {{true, 0.1}, {false, 0.2}});
    // Emptied first, so that indices 0 and 1 below are surely the values of the second read.
    back.clear();
    OrientationDataFromList(list.Get(), back);
    EXPECT_TRUE(back[0].flipped);
    EXPECT_EQ(back[0].seam, 0.1);
    EXPECT_EQ(back[1].seam, 0.2);

    // A run reversed: order and directions.
    OwnedRun run;
    // The temporary vectors live until the end of the full statement, so the pointers from data()
    // stay valid while the curves are built. Together the two lines go from (0,0,0) over (1,0,0)
    // to (1,1,0).
    run.curves = {CurveFromControlPoints(std::vector<Point3d>{{0, 0, 0}, {1, 0, 0}}.data(), 2, 1),
                  CurveFromControlPoints(std::vector<Point3d>{{1, 0, 0}, {1, 1, 0}}.data(), 2, 1)};
    MakeIntervalsContiguous(run.curves);
    ReverseCurveRun(run.curves);
    // Both the order of the curves and the direction of each are turned: the first curve is now
    // the old second one, read from (1,1,0) to (1,0,0).
    EXPECT_EQ(GetCurveStartPoint(run.curves[0]), Point3d(1, 1, 0));
    EXPECT_EQ(GetCurveEndPoint(run.curves[1]), Point3d(0, 0, 0));
    // A line of degree 1 with two control points has distinct knots only at its two ends. The
    // result is the largest count of one curve, not the sum of four over the run.
    EXPECT_EQ(MaxUniqueKnotCount(run.curves), 2u);
}

} // namespace
