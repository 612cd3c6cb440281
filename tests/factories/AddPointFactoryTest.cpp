// The add-point factory: the control-polygon snaps ("Mid" before "On") on a real camera, control-point
// insertion, and knot insertion, degree elevation and corner splits that leave the curve's shape unchanged
// (dense sampling on random seeded curves).
#include <random>

#include "CurveSampling.h"
#include "FactoryScene.h"
#include "display/ViewCamera.h"
#include "factories/curves/AddPointFactory.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveSegment.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using AddPointFactoryTest = FactoryTest;

// Wraps the raw pointer that the curve builders return so that it is released at the end of the
// scope. A null result passes through, which lets the tests check for it afterwards.
CComClassPtr<Curve> Own(Curve* curve) {
    return CComClassPtr<Curve>(curve);
}

CComClassPtr<Curve> RandomOpenCurve(std::mt19937& random, int degree) {
    std::uniform_real_distribution<double> coordinate(-10, 10);
    // A curve of degree n needs n + 1 control points. Starting at n + 2 guarantees at least one
    // interior knot: degree 3 gets 5 to 9 points.
    std::uniform_int_distribution<int> count(degree + 2, degree + 6);
    std::vector<Point3d> points(count(random));
    for (Point3d& p : points)
        p = {coordinate(random), coordinate(random), coordinate(random)};
    return Own(CreateCurveObjectFromIwCurve(CurveFromControlPoints(points.data(), int(points.size()), degree),
                                            nullptr, false, false));
}

// The result belongs to the curve and is valid only while that curve lives. Null stands for a
// missing curve or one with several segments, so callers check it before use.
IwBSplineCurve* OnlyKernelCurve(Curve* curve) {
    return curve && curve->GetSegmentCount() == 1 ? curve->GetSegment(0)->GetIwCurve() : nullptr;
}

TEST_F(AddPointFactoryTest, KnotInsertionKeepsTheShapeOnRandomCurves) {
    // A fixed seed gives the same sequence of curves on each run with the same library, so a
    // failure can be repeated.
    std::mt19937 random(6103);
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    for (int i = 0; i < 24; ++i) {
        const int degree = 2 + i % 3;
        const bool corner = i % 3 == 0;
        SCOPED_TRACE(testing::Message() << "degree " << degree << (corner ? " corner" : ""));
        CComClassPtr<Curve> curve = RandomOpenCurve(random, degree);
        IwBSplineCurve* kernel = OnlyKernelCurve(curve.Get());
        ASSERT_NE(kernel, nullptr);
        // The fraction stays between 5 and 95 percent of the interval, away from the ends, where
        // an insertion leaves the curve as it was.
        const double t = kernel->GetNaturalInterval().Evaluate(fraction(random));
        CComClassPtr<Curve> made = Own(InsertKnotIntoCurve(curve->GetSegment(0), t, corner));
        ASSERT_NE(made, nullptr);
        // Measured in both directions, so a result that covers only part of the original curve
        // fails as well.
        EXPECT_LT(TwoWayDeviation(curve.Get(), made.Get()), 1e-9);
        if (corner) {
            // A new segment, its joint on the curve's point at t.
            ASSERT_EQ(made->GetSegmentCount(), 2u);
            EXPECT_NEAR(PointDistance(made->GetSegment(0)->GetEndPoint(), curve->EvaluatePoint(t)), 0, 1e-9);
            // A split curve has two segments, for which OnlyKernelCurve returns null, so the
            // checks below cannot apply to it.
            continue;
        }
        IwBSplineCurve* result = OnlyKernelCurve(made.Get());
        ASSERT_NE(result, nullptr);
        if (degree <= 2) {
            // Low degrees are raised instead of getting a knot.
            EXPECT_EQ(result->GetDegree(), degree + 1);
            EXPECT_EQ(result->GetKnots().size() - kernel->GetKnots().size(),
                      std::size_t(kernel->GetKnots().size() - 2 * degree)); // each distinct knot once more
        } else {
            // Inserting one knot at an unchanged degree adds exactly one control point; the
            // neighbouring points move to keep the shape.
            EXPECT_EQ(result->GetDegree(), degree);
            EXPECT_EQ(result->GetNumberControlPoints(), kernel->GetNumberControlPoints() + 1);
        }
    }
}

TEST_F(AddPointFactoryTest, ALineIsRaisedToDegreeTwoOrSplit) {
    CComClassPtr<Curve> line = Own(CreateLineObject({0, 0, 0}, {4, 2, 0}));
    // A quarter of the way from the origin to (4, 2, 0) is (1, 0.5, 0), the joint expected from
    // the split below.
    const double t = line->GetDomain().Evaluate(0.25);
    CComClassPtr<Curve> raised = Own(InsertKnotIntoCurve(line->GetSegment(0), t, false));
    ASSERT_NE(OnlyKernelCurve(raised.Get()), nullptr);
    // A straight line of degree 1 has two control points; raising it to degree 2 gives three.
    EXPECT_EQ(OnlyKernelCurve(raised.Get())->GetDegree(), 2);
    EXPECT_EQ(OnlyKernelCurve(raised.Get())->GetNumberControlPoints(), 3);
    EXPECT_LT(TwoWayDeviation(line.Get(), raised.Get()), 1e-12);
    CComClassPtr<Curve> split = Own(InsertKnotIntoCurve(line->GetSegment(0), t, true));
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->GetSegmentCount(), 2u);
    EXPECT_NEAR(PointDistance(split->GetSegment(0)->GetEndPoint(), {1, 0.5, 0}), 0, 1e-12);
}

TEST_F(AddPointFactoryTest, AClosedPeriodicCurveKeepsItsShape) {
    std::mt19937 random(61030);
    std::uniform_real_distribution<double> coordinate(-10, 10), fraction(0.05, 0.95);
    for (int i = 0; i < 8; ++i) {
        const bool corner = i % 2 == 1;
        SCOPED_TRACE(testing::Message() << i << (corner ? " corner" : ""));
        // Takes 6, 7 or 8 control points in turn, all in the plane z = 0, for a cubic curve that
        // closes on itself.
        std::vector<Point3d> points(6 + i % 3);
        for (Point3d& p : points)
            p = {coordinate(random), coordinate(random), 0};
        CComClassPtr<Curve> curve =
            Own(CreateClosedCurveFromControlPoints(points.data(), int(points.size()), 3));
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->GetSegmentCount(), 1u);
        const double t = curve->GetDomain().Evaluate(fraction(random));
        CComClassPtr<Curve> made = Own(InsertKnotIntoCurve(curve->GetSegment(0), t, corner));
        ASSERT_NE(made, nullptr);
        // Both kinds of insertion must leave the curve closed; opening a periodic curve at its
        // seam would pass the shape check alone.
        EXPECT_TRUE(made->IsClosed());
        EXPECT_LT(TwoWayDeviation(curve.Get(), made.Get()), 1e-9);
        if (corner) {
            // The seam moved to the picked point, where the pieces meet.
            ASSERT_EQ(made->GetSegmentCount(), 2u);
            EXPECT_NEAR(PointDistance(made->GetStartPoint(), curve->EvaluatePoint(t)), 0, 1e-9);
        }
    }
}

TEST_F(AddPointFactoryTest, AKnotAtAnEndLeavesTheCurveAsItWas) {
    std::mt19937 random(1);
    CComClassPtr<Curve> curve = RandomOpenCurve(random, 3);
    IwBSplineCurve* kernel = OnlyKernelCurve(curve.Get());
    // The parameter is exactly the start of the interval. The control points are compared for
    // equality without a tolerance, so even a harmless recomputation would show.
    CComClassPtr<Curve> made =
        Own(InsertKnotIntoCurve(curve->GetSegment(0), kernel->GetNaturalInterval().GetMin(), false));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetCurveControlPoints(OnlyKernelCurve(made.Get())), GetCurveControlPoints(kernel));
}

TEST_F(AddPointFactoryTest, ControlPointInsertion) {
    // A two-point line becomes degree 2 with three points, still the same line.
    CComClassPtr<Curve> line = Own(CreateLineObject({0, 0, 0}, {4, 0, 0}));
    // The arguments are the curve, the index of the control polygon edge that was picked, the new
    // point, and whether to make a corner.
    CComClassPtr<Curve> made = Own(InsertControlPointIntoCurve(line.Get(), 0, {1, 0, 0}, false));
    ASSERT_NE(made, nullptr);
    IwBSplineCurve* kernel = OnlyKernelCurve(made.Get());
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->GetDegree(), 2);
    const std::vector<Point3d> points = GetCurveControlPoints(kernel);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], Point3d(1, 0, 0));
    // The new point lies on the line, so all three control points are collinear and the shape is
    // kept even though the point is off the middle.
    EXPECT_LT(TwoWayDeviation(line.Get(), made.Get()), 1e-12);

    // A pick within a millionth of the tolerance of a control point leaves the segment unchanged.
    const Point3d square[] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
    CComClassPtr<Curve> polygon = Own(CreatePolylineObject(square, 4));
    // Edge 1 runs from (3, 0, 0) to (3, 3, 0), so the pick is 1e-7 from the edge's first control
    // point. Inserting it would create two nearly coincident points.
    CComClassPtr<Curve> same = Own(InsertControlPointIntoCurve(polygon.Get(), 1, {3, 1e-7, 0}, false));
    ASSERT_NE(same, nullptr);
    ASSERT_EQ(same->GetSegmentCount(), polygon->GetSegmentCount());
    for (std::size_t i = 0; i < same->GetSegmentCount(); ++i)
        EXPECT_EQ(GetCurveControlPoints(same->GetSegment(i)->GetIwCurve()),
                  GetCurveControlPoints(polygon->GetSegment(i)->GetIwCurve()));

    // A corner on an open curve adds a segment meeting at the new point.
    std::mt19937 random(5);
    CComClassPtr<Curve> curve = RandomOpenCurve(random, 3);
    const std::vector<Point3d> before = GetCurveControlPoints(OnlyKernelCurve(curve.Get()));
    // Edge 1 joins control points 1 and 2, so their midpoint lies on the picked edge but in
    // general not on the curve. The joint must still land there while both outer ends stay in
    // place.
    const Point3d at = MidPoint(before[1], before[2]);
    CComClassPtr<Curve> split = Own(InsertControlPointIntoCurve(curve.Get(), 1, at, true));
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->GetSegmentCount(), 2u);
    EXPECT_NEAR(PointDistance(split->GetSegment(0)->GetEndPoint(), at), 0, 1e-12);
    EXPECT_NEAR(PointDistance(split->GetSegment(1)->GetStartPoint(), at), 0, 1e-12);
    EXPECT_NEAR(PointDistance(split->GetStartPoint(), curve->GetStartPoint()), 0, 1e-12);
    EXPECT_NEAR(PointDistance(split->GetEndPoint(), curve->GetEndPoint()), 0, 1e-12);

    // An edge beyond the control points makes nothing.
    EXPECT_EQ(InsertControlPointIntoCurve(line.Get(), 5, {1, 0, 0}, false), nullptr);
}

class ControlPolygonSnapTest : public AddPointFactoryTest {
protected:
    void SetUp() override {
        AddPointFactoryTest::SetUp();
        // The camera sits 100 units above the plane z = 0 and looks straight down with y up, so
        // the test curve lies between the near and far distances of 1 and 1000.
        camera.SetCameraFrame({0, 0, 100}, {0, 0, -1}, {0, 1, 0});
        camera.SetNearFar(1, 1000);
        // A view 20 units wide across 200 pixels makes one pixel 0.1 units, the scale behind the
        // distances in the snap tests.
        camera.SetViewSize(20);
        camera.SetSize(200, 200);
        // Three points give an open polygon of two edges: edge 0 along the bottom with midpoint
        // (0, -5, 0) and edge 1 up the right side with midpoint (5, 0, 0).
        const Point3d points[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}};
        curve = Own(CreatePolylineObject(points, 3));
    }
    Point2d Screen(const Point3d& p) {
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        return s;
    }
    // Puts the cursor at the projection of a model point, moved sideways by dx pixels, and
    // searches within 15 pixels, which is 1.5 units here.
    ControlPolygonSnap At(const Point3d& p, bool mid = true, double dx = 0) {
        const Point2d s = Screen(p);
        return FindControlPolygonSnap(camera, s.x + dx, s.y, 15, mid, {curve.Get()});
    }
    ViewCamera camera;
    CComClassPtr<Curve> curve;
};

TEST_F(ControlPolygonSnapTest, MidWinsOverOnWithinTwoThirdsOfTheRadius) {
    // Near the first edge's midpoint both snaps are in range: Mid wins.
    ControlPolygonSnap snap = At({0, -5, 0}, true, 3);
    ASSERT_TRUE(snap.found);
    EXPECT_TRUE(snap.mid);
    EXPECT_EQ(snap.edge, 0);
    EXPECT_EQ(snap.point, Point3d(0, -5, 0));
    // Without the mid snap the point under the cursor.
    snap = At({0, -5, 0}, false, 3);
    ASSERT_TRUE(snap.found);
    EXPECT_FALSE(snap.mid);
    const double pixel = 20.0 / 200;
    // Three pixels are 0.3 units. One pixel of slack is allowed along the edge, while y must match
    // closely because the point lies on the edge.
    EXPECT_NEAR(snap.point.x, 3 * pixel, pixel);
    EXPECT_NEAR(snap.point.y, -5, 1e-9);
    // On the second edge away from its midpoint: On.
    snap = At({5, 3, 0});
    ASSERT_TRUE(snap.found);
    EXPECT_FALSE(snap.mid);
    EXPECT_EQ(snap.edge, 1);
    EXPECT_NEAR(snap.point.y, 3, pixel);
    // Far from every edge: nothing.
    EXPECT_FALSE(At({-3, 3, 0}).found);
}

TEST_F(AddPointFactoryTest, SetSnapFuncTakesExactlyOnePicker) {
    ComPtr<AddPointFactory> factory = MakeFactory<AddPointFactory>();
    EXPECT_EQ(factory->SetSnapFunc(nullptr, 0), E_FAIL);
    Variant notPicker = Variant::Double(1);
    EXPECT_EQ(factory->SetSnapFunc(&notPicker, 1), E_FAIL);
    ComPtr<PointPickerObject> picker = NewPointPicker();
    Variant args[2] = {Variant::Dispatch(picker.Get()), Variant::Dispatch(picker.Get())};
    EXPECT_EQ(factory->SetSnapFunc(args, 2), E_FAIL);
    // The refused call must not have attached anything, even though both of its arguments were
    // valid pickers.
    EXPECT_TRUE(picker->Picker().snapFunctions.empty());
    EXPECT_EQ(factory->SetSnapFunc(args, 1), S_OK);
    EXPECT_EQ(picker->Picker().snapFunctions.size(), 1u);
    // Without a pick nothing is made.
    EXPECT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    // The picker may outlive the factory: its callback then does nothing.
    factory = nullptr;
    DISPPARAMS none{};
    // Calls the callback directly, as the picker would on a pick, with an empty argument list. It
    // must return without reaching for the factory.
    picker->Picker().snapFunctions.front().target->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                                                          nullptr, nullptr);
}

} // namespace
