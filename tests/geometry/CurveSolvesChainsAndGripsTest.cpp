// Curve questions asked through the view and the kernel's local solve, chains of kernel curves, and curves
// rebuilt from their segments' control points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/KernelContext.h"
#include "display/ViewCamera.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;
using KernelCurve = std::unique_ptr<IwBSplineCurve>;

double RayDistance(const Point3d& origin, const Point3d& unit, const Point3d& q) {
    const Point3d v = q - origin;
    return (v - unit * v.Dot(unit)).Length();
}

// Random space curves seen through a perspective camera: the point found for a screen point is as near
// the eye ray as the nearest of 20000 samples of the curve, and lies on the curve.
TEST(CurveScreenRay, NearestPointToTheEyeRayMatchesDenseSampling) {
    ViewCamera camera;
    camera.SetSize(400, 300);
    camera.SetPerspective();
    camera.SetCameraFrame({30, -40, 25}, Point3d(-30, 40, -25), {0, 0, 1});
    camera.SetViewSize(20);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-5, 5), pixel(0, 1);
    for (int trial = 0; trial < 25; ++trial) {
        std::vector<Point3d> points;
        for (int i = 0; i < 6; ++i)
            points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        KernelCurve curve(CurveFromControlPoints(points.data(), 6, 1 + trial % 5));
        ASSERT_TRUE(curve);
        const double x = 400 * pixel(random), y = 300 * pixel(random);
        double t = -1;
        Point3d found;
        ASSERT_TRUE(ClosestCurvePointToScreenRay(curve.get(), camera, x, y, t, found)) << trial;
        Point3d origin, direction;
        camera.ScreenToWorldRay(x, y, &origin, &direction);
        IwPoint3d on;
        ASSERT_EQ(curve->EvaluatePoint(t, on), IW_SUCCESS);
        EXPECT_LT(PointDistance(FromIwPoint(on), found), 1e-12);
        double best = HUGE_VAL;
        const IwExtent1d interval = curve->GetNaturalInterval();
        for (int i = 0; i <= 20000; ++i) {
            IwPoint3d p;
            curve->EvaluatePoint(interval.Evaluate(i / 20000.0), p);
            best = std::min(best, RayDistance(origin, direction, FromIwPoint(p)));
        }
        EXPECT_LE(RayDistance(origin, direction, found), best + 1e-9) << trial;
    }
    double t = 0;
    Point3d found;
    EXPECT_FALSE(ClosestCurvePointToScreenRay(nullptr, camera, 10, 10, t, found));
}

// A line crossing a circle just after its seam, seeded just before the seam: the descent runs into the end
// of the circle's interval, and the retry from the other end finds the crossing. An open arc gets no retry.
TEST(CurveLocalSolve, ClosedCurvesAreSolvedAgainAcrossTheSeam) {
    KernelCurve circle(CreateCircleCurve(BaseParamPlane<double>(), 10, 3));
    KernelCurve line(CreateLineSegmentCurve({9.9, 0.2, 0}, {9.9, 3, 0}, 3));
    ASSERT_TRUE(circle && line);
    const IwExtent1d interval = circle->GetNaturalInterval();
    const double nearSeam = interval.GetMax() - 0.01 * interval.GetLength();
    IwSolution solution;
    ASSERT_TRUE(
        SolveCurveCurveLocal(circle.get(), line.get(), IW_SO_INTERSECT, 1e-9, {}, nearSeam, 1.0, solution));
    const Point3d crossing(9.9, std::sqrt(100 - 9.9 * 9.9), 0);
    IwPoint3d p;
    ASSERT_EQ(circle->EvaluatePoint(solution.m_vEnd[0], p), IW_SUCCESS);
    EXPECT_LT(PointDistance(FromIwPoint(p), crossing), 1e-9);

    // The same arc, open (three quarters of the turn ending at the seam): nothing is found from there.
    KernelCurve arc(CreateArcCurve(BaseParamPlane<double>(), 10, 90, 360, 3));
    ASSERT_TRUE(arc);
    const IwExtent1d arcInterval = arc->GetNaturalInterval();
    EXPECT_FALSE(SolveCurveCurveLocal(arc.get(), line.get(), IW_SO_INTERSECT, 1e-9, {},
                                      arcInterval.GetMax() - 0.01 * arcInterval.GetLength(), 1.0, solution));
    // The tangent circle of radius 1 in the corner of two lines, its kind's options passed through.
    KernelCurve xAxis(CreateLineSegmentCurve({0, 0, 0}, {10, 0, 0}, 3));
    KernelCurve yAxis(CreateLineSegmentCurve({0, 0, 0}, {0, 10, 0}, 3));
    LocalCurveSolveOptions options;
    options.maxIterations = 20;
    options.radius = 1;
    ASSERT_TRUE(
        SolveCurveCurveLocal(xAxis.get(), yAxis.get(), IW_SO_TANGENT_CIRCLE, 1e-5, options, 3, 3, solution));
    EXPECT_NEAR(solution.m_vEnd[2], 1, 1e-9);
    EXPECT_NEAR(solution.m_vEnd[3], 1, 1e-9);
    // Kernel refusals and missing curves are failures.
    options.radius = 0;
    EXPECT_FALSE(
        SolveCurveCurveLocal(xAxis.get(), yAxis.get(), IW_SO_TANGENT_CIRCLE, 1e-5, options, 3, 3, solution));
    EXPECT_FALSE(SolveCurveCurveLocal(nullptr, yAxis.get(), IW_SO_MINIMIZE, 1e-5, {}, 0, 0, solution));
}

TEST(CurveFrames, PointAt2dIsThePointOfTheFramesPlane) {
    BaseParamPlane<double> frame({1, 2, 3}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(frame.PointAt2d(2.0, -1.0), Point3d(1, 4, 2));
    struct Flat {
        double x, y;
    };
    EXPECT_EQ(frame.PointAt2d(Flat{0.5, 0.25}), frame.PointAt(0.5, 0.25, 0));
}

// Kernel curves in shuffled order and direction chain into one closed curve; the caller keeps its curves,
// unchanged and no longer linked to any object.
TEST(KernelCurveChains, KernelCurvesJoinIntoCurveObjectsAndStayTheCallers) {
    KernelCurve ab(CreateLineSegmentCurve({0, 0, 0}, {4, 0, 0}, 3));
    KernelCurve cb(CreateLineSegmentCurve({4, 3, 0}, {4, 0, 0}, 3));
    KernelCurve ca(CreateLineSegmentCurve({4, 3, 0}, {0, 0, 0}, 3));
    KernelCurve apart(CreateLineSegmentCurve({10, 10, 0}, {11, 10, 0}, 3));
    std::vector<IwBSplineCurve*> curves = {ab.get(), apart.get(), ca.get(), nullptr, cb.get()};
    std::vector<Curve*> out;
    JoinKernelCurvesToObjects(curves, out);
    ASSERT_EQ(out.size(), 2u);
    std::vector<CurveRef> held(out.begin(), out.end());
    size_t closed = 0;
    for (const CurveRef& c : held) {
        closed += c->IsClosed();
        if (c->IsClosed()) {
            EXPECT_NEAR(c->GetLength(), 12, 1e-9);
        }
    }
    EXPECT_EQ(closed, 1u);
    for (IwBSplineCurve* c : {ab.get(), cb.get(), ca.get(), apart.get()})
        EXPECT_EQ(GetGeomObjectOfKernelObject(c), nullptr);
    EXPECT_EQ(ca->GetStartPoint().DistanceBetween(IwPoint3d(4, 3, 0)), 0);
    out.clear();
    JoinKernelCurvesToObjects({}, out);
    EXPECT_TRUE(out.empty());
}

// A curve of an arc (rational) and a line: the segments' own control points are replaced from the grip
// list, the joint grip shared, weights kept; a closed rectangle takes its list with or without the closing
// grip; a short list gives null.
TEST(SegmentControlPoints, SegmentsTakeTheirControlPointsFromTheList) {
    const double s = 1 / std::sqrt(2.0);
    const HomogeneousPoint arcPoints[] = {{1, 0, 0, 1}, {s, s, 0, s}, {0, 1, 0, 1}};
    IwBSplineCurve* arc = CurveFromHomogeneousControlPoints(arcPoints, 3, 2, false);
    IwBSplineCurve* line = CreateLineSegmentCurve({0, 1, 0}, {-2, 1, 0}, 3);
    ASSERT_TRUE(arc && line);
    IwBSplineCurve* pieces[] = {arc, line};
    CurveRef curve(CreateCurveObject(pieces, 2, nullptr, false, true));
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->GetSegments().size(), 2u);
    const std::vector<Point3d> grips = {{1, 0, 0}, {2, 2, 0}, {0, 1, 1}, {-2, 1, 1}};
    CurveRef moved(CreateCurveWithSegmentControlPoints(curve.Get(), grips));
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->GetSegments().size(), 2u);
    const IwBSplineCurve* first = moved->GetSegments()[0]->GetIwCurve();
    const IwBSplineCurve* second = moved->GetSegments()[1]->GetIwCurve();
    for (long i = 0; i < 3; ++i)
        EXPECT_LT(PointDistance(FromIwPoint(first->GetControlPoint(i)), grips[i]), 1e-12) << i;
    EXPECT_NEAR(first->GetWeight(1), s, 1e-15);
    EXPECT_LT(PointDistance(FromIwPoint(second->GetControlPoint(0)), grips[2]), 1e-12);
    EXPECT_LT(PointDistance(FromIwPoint(second->GetControlPoint(1)), grips[3]), 1e-12);
    // The source is unchanged.
    EXPECT_LT(PointDistance(FromIwPoint(curve->GetSegments()[0]->GetIwCurve()->GetControlPoint(1)),
                            Point3d(1, 1, 0)),
              1e-12);
    EXPECT_EQ(CreateCurveWithSegmentControlPoints(curve.Get(), {grips[0], grips[1], grips[2]}), nullptr);
    EXPECT_EQ(CreateCurveWithSegmentControlPoints(nullptr, grips), nullptr);

    CurveRef rectangle(CreateRectangleObject(ParamPlane(), 4, 2));
    ASSERT_TRUE(rectangle && rectangle->IsClosed());
    std::vector<Point3d> corners;
    for (const auto& segment : rectangle->GetSegments())
        corners.push_back(FromIwPoint(segment->GetIwCurve()->GetControlPoint(0)) + Point3d(0, 0, 5));
    std::vector<Point3d> withClosing = corners;
    withClosing.push_back(corners.front());
    for (const std::vector<Point3d>* list : {&corners, &withClosing}) {
        CurveRef lifted(CreateCurveWithSegmentControlPoints(rectangle.Get(), *list));
        ASSERT_TRUE(lifted) << list->size();
        EXPECT_TRUE(lifted->IsClosed());
        EXPECT_NEAR(lifted->GetStartPoint().z, 5, 1e-12);
        EXPECT_NEAR(lifted->GetLength(), 12, 1e-9);
    }
}

} // namespace
