/*
 * Checks IwBSplineCurve by building small curves whose geometry is known in closed form and
 * comparing the kernel's answers with it. Most tests load a curve through SetExpert, directly or
 * through the helpers MakeCircle, MakeCubic and Line, then evaluate, edit, solve, split or join it
 * and compare points at matching parameters. Other references are finite differences and
 * OpenCASCADE curves built from the same knots and poles. Tests share no mutable state, and the
 * ones using random numbers seed their own generator. Factories return raw pointers that the tests
 * take over, by unique_ptr or by explicit delete.
 */
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/nlib/gw_Records.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax2.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The cosine of 45 degrees, which is the weight a quadratic arc of 90 degrees needs on its middle
// control point to be an exact circle.
constexpr double kHalfRoot2 = 0.70710678118654752;

// A full circle of radius r about c in the xy plane: degree 2, nine rational control points.
std::unique_ptr<IwBSplineCurve> MakeCircle(double r, const IwPoint3d& c = {}) {
    // Even entries lie on the circle and odd entries are the corners of the square around it. The
    // last entry repeats the first, which closes the curve.
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    double points[9 * 4];
    for (int i = 0; i < 9; ++i) {
        // Points are handed over already multiplied by their weight, as (xw, yw, zw, w). With r =
        // 1 about the origin, point 1 is the corner (1, 1, 0) and is stored as (0.7071, 0.7071, 0,
        // 0.7071).
        double w = i % 2 ? kHalfRoot2 : 1.0;
        points[4 * i] = (c.x + r * xy[i][0]) * w;
        points[4 * i + 1] = (c.y + r * xy[i][1]) * w;
        points[4 * i + 2] = c.z * w;
        points[4 * i + 3] = w;
    }
    // Nine points of degree 2 need 9 + 2 + 1 = 12 knots. Each doubled interior knot ends one
    // quarter and pins the curve to a control point there, so t = 0.25 is exactly the 90 degree
    // point. Several tests below rely on that.
    double knots[] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one. A failed load is reported and the caller
    // still gets the curve object.
    EXPECT_EQ(curve->SetExpert(3, 2, 5, 0, 12, knots, true, 4, points), IW_SUCCESS);
    return curve;
}

// A cubic through four points, clamped on [0, 2] with an interior knot at 1.
std::unique_ptr<IwBSplineCurve> MakeCubic() {
    // Five control points of degree 3 take 5 + 3 + 1 = 9 knots. The fourfold end knots make the
    // curve start at the first point, (0, 0, 0), and end at the last, (4, 0, 0), which later tests
    // use as known ends.
    double points[] = {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 1, 2, 4, 0, 0};
    double knots[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    EXPECT_EQ(curve->SetExpert(3, 3, 5, 0, 9, knots, false, 3, points), IW_SUCCESS);
    return curve;
}

// Compares each component on its own with an absolute tolerance, so the distance between the
// points may be up to about 1.7 times larger. A tolerance of 0 demands equal values.
void ExpectNear(const IwVector3d& a, const IwVector3d& b, double tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Pins the state of a curve that was constructed but not loaded: it already reports degree 3, yet
// it is empty, has no record, and evaluation must return an error instead of a point.
TEST(GeomCurveTest, KindIds) {
    IwBSplineCurve curve(GetKernelContext());
    EXPECT_EQ(curve.GetType(), IW_BSPLINE_CURVE);
    // The number itself is pinned, so renumbering the enumeration fails here even if all the code
    // still agrees with itself.
    EXPECT_EQ(static_cast<uint32_t>(IW_BSPLINE_CURVE), 14033u);
    EXPECT_TRUE(curve.IsKindOf(IW_BSPLINE_CURVE));
    EXPECT_TRUE(curve.IsKindOf(IW_CURVE));
    EXPECT_TRUE(curve.IsKindOf(IW_OBJECT));
    EXPECT_FALSE(curve.IsKindOf(IW_BSPLINE_SURFACE));
    EXPECT_FALSE(curve.IsKindOf(IW_EDGE));
    EXPECT_EQ(curve.GetDegree(), 3);
    EXPECT_TRUE(curve.IsEmpty());
    EXPECT_EQ(curve.GetGwNurbPointer(), nullptr);
    IwPoint3d p;
    EXPECT_NE(curve.EvaluatePoint(0, p), IW_SUCCESS);
}

TEST(GeomCurveTest, RationalCircleLiesOnItsCircle) {
    const IwPoint3d centre(1, -2, 3);
    auto circle = MakeCircle(2.5, centre);
    EXPECT_TRUE(circle->IsRational());
    EXPECT_TRUE(circle->IsClosed());
    for (int k = 0; k <= 40; ++k) {
        double t = k / 40.0;
        // Evaluate writes the point and then one vector per derivative, so the array needs one
        // more element than the derivative order asked for.
        IwVector3d r[2];
        ASSERT_EQ(circle->Evaluate(t, 1, IW_EVAL_FROM_ABOVE, r), IW_SUCCESS);
        IwVector3d radial = r[0] - centre;
        EXPECT_NEAR(radial.Length(), 2.5, 1e-12) << t;
        EXPECT_NEAR(radial.z, 0, 1e-12);
        // For a circle the radius and the first derivative are perpendicular whatever the speed of
        // the parameter, so this holds although the rational form does not run at constant speed.
        // The cross product below adds the direction of travel.
        EXPECT_NEAR(radial.Dot(r[1]), 0, 1e-9) << "tangent is perpendicular to the radius at " << t;
        EXPECT_GT(radial.Cross(r[1]).z, 0) << "counter-clockwise";
    }
    IwPoint3d quarter;
    circle->EvaluatePoint(0.25, quarter);
    ExpectNear(quarter, centre + IwVector3d(0, 2.5, 0), 1e-12);
}

TEST(GeomCurveTest, DerivativesMatchFiniteDifferences) {
    std::unique_ptr<IwBSplineCurve> curves[] = {MakeCircle(1.5), MakeCubic()};
    // Central differences have an error of order h squared, about 1e-10 times the third
    // derivative, while rounding adds about 1e-16 / h = 1e-11. Both stay well under the
    // tolerances; a much smaller h would let the rounding grow.
    const double h = 1e-5;
    for (auto& curve : curves) {
        IwExtent1d interval = curve->GetNaturalInterval();
        // None of these fractions falls within h of a knot: on the cubic's [0, 2] they give 0.2,
        // 0.66, 1.2 and 1.8. The three evaluations therefore use the same span, and the difference
        // does not straddle a jump in a higher derivative.
        for (double s : {0.1, 0.33, 0.6, 0.9}) {
            double t = interval.Evaluate(s);
            IwVector3d r[3], below[2], above[2];
            ASSERT_EQ(curve->Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r), IW_SUCCESS);
            curve->Evaluate(t - h, 1, IW_EVAL_FROM_ABOVE, below);
            curve->Evaluate(t + h, 1, IW_EVAL_FROM_ABOVE, above);
            ExpectNear(r[1], (above[0] - below[0]) / (2 * h), 1e-6, "first");
            // The second derivative is checked against differences of the first, which the
            // assertion above has just checked, because differencing points twice would lose far
            // more digits.
            ExpectNear(r[2], (above[1] - below[1]) / (2 * h), 1e-5, "second");
        }
    }
}

TEST(GeomCurveTest, SidePicksTheSpanAtAKink) {
    // A polyline (0,0,0) -> (1,0,0) -> (1,2,0) with its corner at t = 1.
    double points[] = {0, 0, 0, 1, 0, 0, 1, 2, 0};
    // Each span is one unit long, so the derivative equals the difference of its two end points:
    // (1, 0, 0) before the corner and (0, 2, 0) after it. The side argument alone decides which is
    // returned at t = 1.
    double knots[] = {0, 0, 1, 2, 2};
    IwBSplineCurve polyline(GetKernelContext());
    ASSERT_EQ(polyline.SetExpert(3, 1, 5, 0, 5, knots, false, 3, points), IW_SUCCESS);
    IwVector3d below[2], above[2];
    ASSERT_EQ(polyline.Evaluate(1.0, 1, IW_EVAL_FROM_BELOW, below), IW_SUCCESS);
    ASSERT_EQ(polyline.Evaluate(1.0, 1, IW_EVAL_FROM_ABOVE, above), IW_SUCCESS);
    ExpectNear(below[0], {1, 0, 0}, 1e-15);
    ExpectNear(above[0], {1, 0, 0}, 1e-15);
    ExpectNear(below[1], {1, 0, 0}, 1e-12, "from below");
    ExpectNear(above[1], {0, 2, 0}, 1e-12, "from above");
    // The ends take the only span there is.
    IwVector3d end[2];
    ASSERT_EQ(polyline.Evaluate(2.0, 1, IW_EVAL_FROM_ABOVE, end), IW_SUCCESS);
    ExpectNear(end[1], {0, 2, 0}, 1e-12);
}

// One refused argument list for SetExpert. The fields follow the order of its parameters, except
// that the third one is fixed at 5 in the test. In the table below, knotCount equals the size of
// knots in each row.
struct BadSetExpert {
    const char* name;
    long dim, degree, endForm, knotCount;
    std::vector<double> knots;
    bool rational;
    long perPoint;
    std::vector<double> points;
};

class GeomCurveSetExpertTest : public ::testing::TestWithParam<BadSetExpert> {};

// A refused load must leave the previous curve whole. Starting from a valid cubic makes a
// half-done load visible, since the knots or the number of control points would then differ from
// before.
TEST_P(GeomCurveSetExpertTest, RefusesAndLeavesTheCurveAlone) {
    const BadSetExpert& c = GetParam();
    auto curve = MakeCubic();
    // Held as a vector of its own, so the comparison after the refused call is with the old values
    // and not with whatever the curve holds by then.
    std::vector<double> before = curve->GetKnots();
    EXPECT_NE(curve->SetExpert(c.dim, c.degree, 5, c.endForm, c.knotCount, c.knots.data(), c.rational,
                               c.perPoint, c.points.data()),
              IW_SUCCESS);
    EXPECT_EQ(curve->GetKnots(), before);
    EXPECT_EQ(curve->GetNumberControlPoints(), 5);
}

// Two points in space, enough for a valid line of degree 1 on the knots 0, 0, 1, 1. The rows below
// depart from that line in the one thing their name says, so a refusal points to a single check.
const std::vector<double> kLinePoints = {0, 0, 0, 1, 1, 1};
// For example, EmptyDomain has increasing order in the weak sense, but the domain runs from knot 1
// to knot 2, both equal to 1. The row names become part of the test names, where gtest accepts
// only letters, digits and underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeomCurveSetExpertTest,
    ::testing::Values(BadSetExpert{"Dimension4", 4, 1, 0, 4, {0, 0, 1, 1}, false, 3, kLinePoints},
                      BadSetExpert{"Degree0", 3, 0, 0, 3, {0, 0, 1}, false, 3, kLinePoints},
                      BadSetExpert{"TooFewKnots", 3, 2, 0, 4, {0, 0, 1, 1}, false, 3, kLinePoints},
                      BadSetExpert{"DecreasingKnots", 3, 1, 0, 4, {0, 1, 0.5, 1}, false, 3, kLinePoints},
                      BadSetExpert{"EmptyDomain", 3, 1, 0, 4, {1, 1, 1, 1}, false, 3, kLinePoints},
                      BadSetExpert{"ZeroWeight", 3, 1, 0, 4, {0, 0, 1, 1}, true, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
                      BadSetExpert{"TooFewValuesPerPoint", 3, 1, 0, 4, {0, 0, 1, 1}, true, 3, kLinePoints},
                      BadSetExpert{"UnknownEndForm", 3, 1, 2, 4, {0, 0, 1, 1}, false, 3, kLinePoints}),
    [](const auto& info) { return info.param.name; });

TEST(GeomCurveTest, EndKnotForm1RepeatsTheEndKnots) {
    // Four points, degree 3, knots without their outer copies (count 4 + 3 - 1 = 6).
    double knots[] = {0, 0, 0, 1, 1, 1};
    double points[] = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
    IwBSplineCurve curve(GetKernelContext());
    // End form 1 makes SetExpert add one copy of the first and of the last knot. Six knots go in
    // and eight are stored, which is 4 + 3 + 1, the full count that end form 0 expects from the
    // caller.
    ASSERT_EQ(curve.SetExpert(3, 3, 5, 1, 6, knots, false, 3, points), IW_SUCCESS);
    EXPECT_EQ(curve.GetKnots(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    ExpectNear(curve.GetEndPoint(), {3, 0, 0}, 1e-14);
}

// Pins the layout that code reading the record directly depends on: weighted coordinates, and
// marker values where a curve has no weight or no z.
TEST(GeomCurveTest, RecordHoldsHomogeneousPointsWithAbsentMarkers) {
    auto circle = MakeCircle(1);
    const gw_curve* record = circle->GetGwNurbPointer();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->degree, 2);
    EXPECT_EQ(record->order, 3);
    // The field last is the highest index and not a count: nine points give 8 and twelve knots
    // give 11.
    EXPECT_EQ(record->cpts.last, 8);
    EXPECT_EQ(record->knots.last, 11);
    EXPECT_DOUBLE_EQ(record->cpts.Point(1)[0], kHalfRoot2) << "stored weighted";
    EXPECT_DOUBLE_EQ(record->cpts.Point(1)[3], kHalfRoot2);

    auto cubic = MakeCubic();
    // A polynomial curve keeps a marker in the weight slot. Code reading the record must test for
    // it before dividing, whereas GetHomogeneousControlPoint below turns it into an ordinary
    // weight of 1.
    EXPECT_EQ(cubic->GetGwNurbPointer()->cpts.Point(2)[3], GW_NO_WEIGHT);
    double h[4];
    cubic->GetHomogeneousControlPoint(2, h);
    EXPECT_EQ(h[3], 1.0);

    IwBSplineCurve flat(GetKernelContext());
    double knots[] = {0, 0, 1, 1};
    double uv[] = {0.5, 0.25, 1, 0.75};
    ASSERT_EQ(flat.SetExpert(2, 1, 5, 0, 4, knots, false, 2, uv), IW_SUCCESS);
    // A curve of dimension 2 marks the z slot in the same way, and GetControlPoint reports z as 0
    // instead of passing the marker on.
    EXPECT_EQ(flat.GetGwNurbPointer()->cpts.Point(0)[2], GW_NO_Z);
    ExpectNear(flat.GetControlPoint(0), {0.5, 0.25, 0}, 0);
}

TEST(GeomCurveTest, RecordRoundTripThroughABracket) {
    auto circle = MakeCircle(2);
    gw_Bracket bracket;
    // The copy has its own point array, as the next checks show, so scaling it below leaves the
    // circle unchanged and the circle can serve as the reference.
    gw_curve* copy = bracket.CopyCurve(circle->GetGwNurbPointer());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->cpts.points, circle->GetGwNurbPointer()->cpts.points);
    // Scale the copy by 2 (homogeneous coordinates scale with it) and load it into a new curve.
    for (int i = 0; i < copy->cpts.Count(); ++i)
        for (int k = 0; k < 3; ++k)
            copy->cpts.Point(i)[k] *= 2;
    // Only the first three coordinates were doubled. The weight is left alone, since doubling all
    // four would cancel in the division and give the same curve again. The factory returns a curve
    // that the caller owns.
    std::unique_ptr<IwBSplineCurve> loaded(IwBSplineCurve::CreateFromRecord(GetKernelContext(), *copy));
    ASSERT_NE(loaded, nullptr);
    for (double t : {0.0, 0.1, 0.4, 0.77}) {
        IwPoint3d p, q;
        circle->EvaluatePoint(t, p);
        loaded->EvaluatePoint(t, q);
        ExpectNear(q, p * 2, 1e-12);
    }
    // The loaded curve owns its data: the bracket's record may go.
    EXPECT_NE(loaded->GetGwNurbPointer()->cpts.points, copy->cpts.points);

    // The knots now begin 0, 0, 0, 0.9, 0.25. Both ways of loading a record have to check it: the
    // factory answers with null and SetFromGwNurbs with an error status.
    copy->knots.values[3] = 0.9; // knots now decrease
    EXPECT_EQ(IwBSplineCurve::CreateFromRecord(GetKernelContext(), *copy), nullptr);
    EXPECT_NE(loaded->SetFromGwNurbs(*copy), IW_SUCCESS);
}

TEST(GeomCurveTest, WritesThroughTheRecordShowAfterNotification) {
    auto cubic = MakeCubic();
    Handle(Geom_Curve) before = cubic->GetGeomCurve();
    ASSERT_FALSE(before.IsNull());
    // Asking twice without a change returns the same OpenCASCADE object, so a caller writing
    // through the record has to notify the curve to get a fresh one.
    EXPECT_EQ(cubic->GetGeomCurve(), before) << "cached until the next change";
    gw_curve* record = cubic->GetGwNurbPointer();
    // Writes through the record go between the two notifications. The curve cannot see a plain
    // store into its arrays, so it is the notification after the change that makes it drop what it
    // derived from the old points.
    cubic->Notify(IW_NOTIFY_BEFORE_CHANGE);
    record->cpts.Point(4)[1] = 5; // the end point moves to (4, 5, 0)
    cubic->Notify(IW_NOTIFY_AFTER_CHANGE);
    // The variable before still holds a reference to the old object, so that object stays alive
    // and a new one cannot get the same address. Different handles therefore really mean a rebuilt
    // curve.
    EXPECT_NE(cubic->GetGeomCurve(), before);
    ExpectNear(cubic->GetEndPoint(), {4, 5, 0}, 1e-14);
}

TEST(GeomCurveTest, OcctRoundTripKeepsTheCurve) {
    auto circle = MakeCircle(3, {1, 1, 1});
    // OpenCASCADE keeps plain poles with separate weights, and distinct knots with multiplicities.
    // The round trip thus exercises the division by the weight, the multiplication back, and the
    // packing and unpacking of repeated knots.
    Handle(Geom_BSplineCurve) geom = circle->GetGeomBSpline();
    ASSERT_FALSE(geom.IsNull());
    EXPECT_TRUE(geom->IsRational());
    std::unique_ptr<IwCurve> back(IwCurve::CreateFromGeom(GetKernelContext(), geom));
    ASSERT_NE(back, nullptr);
    auto* bspline = dynamic_cast<IwBSplineCurve*>(back.get());
    ASSERT_NE(bspline, nullptr);
    EXPECT_EQ(bspline->GetKnots(), circle->GetKnots());
    for (long i = 0; i < circle->GetNumberControlPoints(); ++i) {
        ExpectNear(bspline->GetControlPoint(i), circle->GetControlPoint(i), 1e-14);
        EXPECT_NEAR(bspline->GetWeight(i), circle->GetWeight(i), 1e-15);
    }
}

TEST(GeomCurveTest, OcctAnalyticCurveBecomesABSpline) {
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 4);
    // Geom_Circle is parameterised by the angle, so 0 to pi cuts out the half from (4, 0, 2) to
    // (-4, 0, 2).
    std::unique_ptr<IwCurve> curve(IwCurve::CreateFromGeom(GetKernelContext(), circle, 0, M_PI));
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->IsKindOf(IW_BSPLINE_CURVE));
    ExpectNear(curve->GetStartPoint(), {4, 0, 2}, 1e-12);
    ExpectNear(curve->GetEndPoint(), {-4, 0, 2}, 1e-12);
    // Points are taken at fractions of whatever interval the conversion chose, and only their
    // distance from the centre is checked. The test therefore does not depend on how the resulting
    // spline is parameterised.
    IwExtent1d interval = curve->GetNaturalInterval();
    for (int k = 0; k <= 10; ++k) {
        IwPoint3d p;
        curve->EvaluatePoint(interval.Evaluate(k / 10.0), p);
        EXPECT_NEAR((p - IwPoint3d(0, 0, 2)).Length(), 4, 1e-12);
    }
    // A null handle must come back as a null curve rather than be dereferenced.
    EXPECT_EQ(IwCurve::CreateFromGeom(GetKernelContext(), Handle(Geom_Curve)()), nullptr);
}

TEST(GeomCurveTest, TwoDimensionalCurveHasAUVForm) {
    IwBSplineCurve uv(GetKernelContext());
    double knots[] = {0, 0, 0, 1, 1, 1};
    // Two values per point: (0, 0), (1, 2), (2, 0). At t = 0.5 the weights of a quadratic are 1/4,
    // 1/2, 1/4, which gives x = 0.5 + 0.5 = 1 and y = 1, the values expected below.
    double points[] = {0, 0, 1, 2, 2, 0};
    ASSERT_EQ(uv.SetExpert(2, 2, 5, 0, 6, knots, false, 2, points), IW_SUCCESS);
    EXPECT_EQ(uv.GetDim(), 2);
    Handle(Geom2d_BSplineCurve) geom2d = uv.GetGeom2dBSpline();
    ASSERT_FALSE(geom2d.IsNull());
    gp_Pnt2d mid = geom2d->Value(0.5);
    IwPoint3d p;
    uv.EvaluatePoint(0.5, p);
    EXPECT_NEAR(mid.X(), 1, 1e-15);
    EXPECT_NEAR(mid.Y(), 1, 1e-15);
    ExpectNear(p, {1, 1, 0}, 1e-15);
    std::unique_ptr<IwCurve> back(IwCurve::CreateFromGeom2d(GetKernelContext(), geom2d));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDim(), 2);
    // The curve made from the Geom2d form must carry the no-z marker again, or it would look like
    // a curve in space that happens to lie at z = 0. The cast to a reference throws if the type is
    // wrong.
    EXPECT_EQ(dynamic_cast<IwBSplineCurve&>(*back).GetGwNurbPointer()->cpts.Point(1)[2], GW_NO_Z);
}

TEST(GeomCurveTest, TransformMovesPointsAsTheMatrixDoes) {
    auto circle = MakeCircle(1);
    IwTransform rotate =
        IwTransform::Rotation({0, 0, 0}, {1, 0, 0}, M_PI / 2) * IwTransform::Translation({0, 0, 1});
    // The transform changes a copy, so the untouched circle can supply the points that are mapped
    // one by one for comparison. Equal parameters match because a transform of the control points
    // leaves the knots alone.
    auto moved = std::unique_ptr<IwBSplineCurve>(circle->CopyBSpline(GetKernelContext()));
    ASSERT_EQ(moved->Transform(rotate), IW_SUCCESS);
    for (double t : {0.0, 0.2, 0.45, 0.8}) {
        IwPoint3d p, q;
        circle->EvaluatePoint(t, p);
        moved->EvaluatePoint(t, q);
        ExpectNear(q, rotate.TransformPoint(p), 1e-12);
    }
    // A projective map makes a polynomial curve rational and still maps its points.
    auto cubic = MakeCubic();
    auto projected = std::unique_ptr<IwBSplineCurve>(cubic->CopyBSpline(GetKernelContext()));
    IwTransform perspective;
    // This element makes the weight of a transformed point depend on its x. The control points of
    // the cubic have different x values, so their weights come out different and the result cannot
    // stay polynomial.
    perspective(3, 0) = 0.1;
    ASSERT_EQ(projected->Transform(perspective), IW_SUCCESS);
    EXPECT_TRUE(projected->IsRational());
    for (double t : {0.0, 0.5, 1.3, 2.0}) {
        IwPoint3d p, q;
        cubic->EvaluatePoint(t, p);
        projected->EvaluatePoint(t, q);
        ExpectNear(q, perspective.TransformPoint(p), 1e-12);
    }
}

TEST(GeomCurveTest, EditsKeepTheShape) {
    auto cubic = MakeCubic();
    // Samples at a fraction of the curve's own interval, so that a curve moved to [10, 13] can be
    // compared with the original on [0, 2]: fraction 0.5 is t = 11.5 on one and t = 1 on the
    // other.
    auto sample = [](const IwBSplineCurve& c, double s) {
        IwPoint3d p;
        c.EvaluatePoint(c.GetNaturalInterval().Evaluate(s), p);
        return p;
    };
    // One edit that must not change the shape. The flag reversed says that fraction s of the
    // edited curve corresponds to 1 - s of the original.
    struct Edit {
        const char* name;
        std::function<IwStatus(IwBSplineCurve&)> apply;
        bool reversed;
    };
    const Edit edits[] = {
        {"Reverse", [](IwBSplineCurve& c) { return c.ReverseParameterization(); }, true},
        {"Reparameterise",
         [](IwBSplineCurve& c) {
             return c.EditParameterization({10, 13});
         },
         false},
        {"InsertKnot", [](IwBSplineCurve& c) { return c.InsertOneKnot(0.4); }, false},
        {"ElevateDegree", [](IwBSplineCurve& c) { return c.DegreeElevate(5); }, false},
        // The curve's own record, which its new storage is copied from before the old one goes.
        {"ReloadOwnRecord", [](IwBSplineCurve& c) { return c.SetFromGwNurbs(*c.GetGwNurbPointer()); }, false},
        {"MakeRational", [](IwBSplineCurve& c) { return c.MakeRational(); }, false},
    };
    for (const Edit& edit : edits) {
        // Each edit gets a fresh copy, so one edit cannot hide or cause a failure in the next.
        std::unique_ptr<IwBSplineCurve> copy(cubic->CopyBSpline(GetKernelContext()));
        ASSERT_EQ(edit.apply(*copy), IW_SUCCESS) << edit.name;
        for (double s : {0.0, 0.25, 0.5, 0.9, 1.0})
            ExpectNear(sample(*copy, s), sample(*cubic, edit.reversed ? 1 - s : s), 1e-12, edit.name);
    }
    std::unique_ptr<IwBSplineCurve> copy(cubic->CopyBSpline(GetKernelContext()));
    ASSERT_EQ(copy->EditParameterization({10, 13}), IW_SUCCESS);
    EXPECT_EQ(copy->GetNaturalInterval(), IwExtent1d(10, 13));
    // One inserted knot adds one control point, 5 becoming 6. The two calls after it must fail: 20
    // lies outside [10, 13], and elevating to degree 2 would lower the degree of a cubic.
    ASSERT_EQ(copy->InsertOneKnot(11), IW_SUCCESS);
    EXPECT_EQ(copy->GetNumberControlPoints(), 6);
    EXPECT_NE(copy->InsertOneKnot(20), IW_SUCCESS);
    EXPECT_NE(copy->DegreeElevate(2), IW_SUCCESS);

    std::unique_ptr<IwBSplineCurve> piece(cubic->CopyBSpline(GetKernelContext()));
    // Trimming keeps the original parameters instead of starting again at 0, so the same t names
    // the same point on the piece and on the whole curve.
    ASSERT_EQ(piece->Trim({0.5, 1.5}), IW_SUCCESS);
    EXPECT_EQ(piece->GetNaturalInterval(), IwExtent1d(0.5, 1.5));
    IwPoint3d a, b;
    piece->EvaluatePoint(0.5, a);
    cubic->EvaluatePoint(0.5, b);
    ExpectNear(a, b, 1e-12);
    // The piece now ends at 1.5, so an interval reaching to 3 is refused although it overlaps the
    // curve.
    EXPECT_NE(piece->Trim({1.0, 3.0}), IW_SUCCESS);
}

TEST(GeomCurveTest, UnclampedClosedCurveMeetsItselfSmoothly) {
    // Four points extended by their first three, uniform knots -3 .. 7: a closed periodic cubic.
    const double square[4][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    double points[7 * 3];
    // The index wraps, giving the points 0, 1, 2, 3, 0, 1, 2. The last three blends then use the
    // same points as the first three, which is what makes the curve close without a seam.
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k)
            points[3 * i + k] = square[i % 4][k];
    double knots[11];
    for (int i = 0; i < 11; ++i)
        knots[i] = i - 3;
    IwBSplineCurve closed(GetKernelContext());
    ASSERT_EQ(closed.SetExpert(3, 3, 5, 0, 11, knots, false, 3, points), IW_SUCCESS);
    // The flag is set by the caller after loading. CopyBSpline has to carry it over, as the last
    // line of the test checks.
    closed.SetPeriodicFlag(true);
    EXPECT_TRUE(closed.IsPeriodic());
    // A cubic with eleven knots has its domain from knot 3 to knot 7, which is 0 to 4 here. The
    // knots outside it only support the blending functions.
    EXPECT_EQ(closed.GetNaturalInterval(), IwExtent1d(0, 4));
    IwVector3d start[3], end[3];
    // The start is taken from above and the end from below, so both evaluations use a span inside
    // the domain. A cubic with simple knots is continuous up to the second derivative, hence three
    // matching vectors.
    closed.Evaluate(0, 2, IW_EVAL_FROM_ABOVE, start);
    closed.Evaluate(4, 2, IW_EVAL_FROM_BELOW, end);
    for (int k = 0; k < 3; ++k)
        ExpectNear(start[k], end[k], 1e-12);
    // A uniform cubic starts at (P0 + 4 P1 + P2) / 6.
    ExpectNear(start[0], (IwPoint3d(1, 0, 0) + IwPoint3d(0, 1, 0) * 4 + IwPoint3d(-1, 0, 0)) / 6, 1e-14);
    std::unique_ptr<IwBSplineCurve> copy(closed.CopyBSpline(GetKernelContext()));
    EXPECT_TRUE(copy->IsPeriodic());
}

TEST(GeomCurveTest, KnotSpansCount) {
    double values[] = {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3};
    // The first member is the highest index, 10 for eleven knots. Repeated knots bound empty spans
    // that do not count, leaving 0 to 1, 1 to 2 and 2 to 3.
    gw_knots knots{10, values};
    EXPECT_EQ(gw_N_kntnsp(knots, 3), 3);
    double flat[] = {0, 0, 1, 1};
    EXPECT_EQ(gw_N_kntnsp(gw_knots{3, flat}, 1), 1);
    // For degree 2 the domain would run from knot 2, which is 1, back to knot 1, which is 0, so no
    // span is left and the count is 0.
    EXPECT_EQ(gw_N_kntnsp(gw_knots{3, flat}, 2), 0);
}

} // namespace

namespace {

// A straight segment of degree 1 on [0, 1], where t is the fraction of the way from a to b.
std::unique_ptr<IwBSplineCurve> Line(const IwPoint3d& a, const IwPoint3d& b) {
    double knots[] = {0, 0, 1, 1};
    double points[] = {a.x, a.y, a.z, b.x, b.y, b.z};
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    EXPECT_EQ(curve->SetExpert(3, 1, 5, 0, 4, knots, false, 3, points), IW_SUCCESS);
    return curve;
}

TEST(GeomCurveSolveTest, ClosestPointsOnACircle) {
    auto circle = MakeCircle(2);
    // The field solutions is the number of answers expected, and 0 marks the case without a single
    // answer, for which foot is unused.
    struct Case {
        const char* name;
        IwPoint3d point;
        size_t solutions;
        IwPoint3d foot;
    };
    // OnTheSeam matters because parameters 0 and 1 give the same point: the search has to report
    // it once and not once for each end of the interval.
    const Case cases[] = {
        {"Outside", {5, 0, 1}, 1, {2, 0, 0}},
        {"Inside", {0, -1, 0}, 1, {0, -2, 0}},
        {"OnTheSeam", {2, 0, 0}, 1, {2, 0, 0}},
        {"Centre", {0, 0, 0}, 0, {}}, // every point is closest: no single answer
    };
    for (const Case& c : cases) {
        IwSolutionArray solutions;
        ASSERT_EQ(circle->GlobalPointSolve(circle->GetNaturalInterval(), IW_SO_MINIMIZE, c.point, 1e-6,
                                           nullptr, nullptr, solutions),
                  IW_SUCCESS)
            << c.name;
        if (c.solutions == 0) {
            // Any number except one is accepted here, since all points of the circle are equally
            // near and reporting a single one would claim a unique answer.
            EXPECT_NE(solutions.GetSize(), 1u) << c.name;
            continue;
        }
        ASSERT_EQ(solutions.GetSize(), c.solutions) << c.name;
        IwPoint3d p;
        // The foot is compared as a point and not as a parameter, because on the seam both 0 and 1
        // would be right.
        circle->EvaluatePoint(solutions[0].m_vEnd[0], p);
        ExpectNear(p, c.foot, 1e-7, c.name);
        EXPECT_NEAR(solutions[0].m_dDistance, p.DistanceBetween(c.point), 1e-9) << c.name;
        EXPECT_EQ(solutions[0].m_pObject, circle.get());
    }
    // Restricted to a quarter, the closest point of (0, -5) is the quarter's end nearest it.
    IwSolutionArray solutions;
    // The quarter runs from (2, 0) to (0, 2). The true foot (0, -2) is outside it, so the answer
    // is an end of the interval where the distance is not stationary: (2, 0) at 5.39 against (0,
    // 2) at 7.
    circle->GlobalPointSolve({0, 0.25}, IW_SO_MINIMIZE, {0, -5, 0}, 1e-6, nullptr, nullptr, solutions);
    ASSERT_EQ(solutions.GetSize(), 1u);
    EXPECT_NEAR(solutions[0].m_vEnd[0], 0, 1e-12);
    // Farthest point.
    solutions.RemoveAll();
    circle->GlobalPointSolve(circle->GetNaturalInterval(), IW_SO_MAXIMIZE, {5, 0, 0}, 1e-6, nullptr, nullptr,
                             solutions);
    ASSERT_EQ(solutions.GetSize(), 1u);
    // The farthest point from (5, 0, 0) is (-2, 0, 0), on the far side of the circle, 5 + 2 = 7
    // away.
    EXPECT_NEAR(solutions[0].m_dDistance, 7, 1e-9);
}

TEST(GeomCurveSolveTest, ClosestPointsBetweenCurves) {
    // The two lines cross at right angles when seen along z, at (2, 0), with 3 between them. Both
    // are met at half their length, so both parameters are 0.5.
    auto a = Line({0, 0, 0}, {4, 0, 0});
    auto b = Line({2, -1, 3}, {2, 1, 3});
    IwSolutionArray solutions;
    ASSERT_EQ(a->GlobalCurveSolve(a->GetNaturalInterval(), *b, b->GetNaturalInterval(), IW_SO_MINIMIZE, 1e-9,
                                  solutions),
              IW_SUCCESS);
    ASSERT_EQ(solutions.GetSize(), 1u);
    EXPECT_NEAR(solutions[0].m_vEnd[0], 0.5, 1e-9);
    EXPECT_NEAR(solutions[0].m_vEnd[1], 0.5, 1e-9);
    EXPECT_NEAR(solutions[0].m_dDistance, 3, 1e-9);
    // For two curves the solution holds the parameter on the first curve, the parameter on the
    // second, and then the coordinates of the point on the first. The point on b would have z = 3.
    ExpectNear({solutions[0].m_vEnd[2], solutions[0].m_vEnd[3], solutions[0].m_vEnd[4]}, {2, 0, 0}, 1e-9);
}

TEST(GeomCurveTest, BoundingBoxesAreTight) {
    auto circle = MakeCircle(2, {1, 1, 0});
    IwExtent3d box;
    // Given an interval, the box must fit the curve itself: centre (1, 1) and radius 2 give -1 to
    // 3 in both directions.
    ASSERT_EQ(circle->CalculateBoundingBox(circle->GetNaturalInterval(), box), IW_SUCCESS);
    ExpectNear(box.GetMin(), {-1, -1, 0}, 1e-7);
    ExpectNear(box.GetMax(), {3, 3, 0}, 1e-7);
    // The control hull is looser: it holds the square's corners.
    EXPECT_NEAR(circle->CalculateBoundingBox().GetMax().x, 3, 1e-12);
    // The first quarter runs from (3, 1) to (1, 3), so the box must shrink to that part and not
    // stay the box of the whole circle.
    ASSERT_EQ(circle->CalculateBoundingBox({0, 0.25}, box), IW_SUCCESS);
    ExpectNear(box.GetMin(), {1, 1, 0}, 1e-7);
    ExpectNear(box.GetMax(), {3, 3, 0}, 1e-7);
}

// A cubic with a bulge, at the scale of the model and at a scale far beyond it (a damaged file's points):
// the box holds every point of the curve, is no larger than the curve's reach, and comes back at once.
TEST(GeomCurveTest, BoundingBoxOfABSplineHoldsItsPointsAtAnyScale) {
    // At 1e300 the square of a coordinate overflows a double, so any step that squares lengths
    // without scaling first yields infinity. Tolerances below are multiplied by the scale to ask
    // for the same relative accuracy throughout.
    for (double scale : {1.0, 2.5e15, 1e300}) {
        double points[] = {0, 0, 0, 1 * scale, 3 * scale, 0, 2 * scale, -2 * scale, 0, 3 * scale, 0, 0};
        double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        IwBSplineCurve curve(GetKernelContext());
        ASSERT_EQ(curve.SetExpert(3, 3, 4, 0, 8, knots, false, 3, points), IW_SUCCESS);
        IwExtent3d box;
        ASSERT_EQ(curve.CalculateBoundingBox(curve.GetNaturalInterval(), box), IW_SUCCESS);
        IwExtent3d sampled;
        for (int i = 0; i <= 2000; ++i) {
            IwPoint3d p;
            ASSERT_EQ(curve.EvaluatePoint(i / 2000.0, p), IW_SUCCESS);
            EXPECT_TRUE(box.Contains(p, 1e-9 * scale)) << scale << " at " << i;
            sampled.Union(p);
        }
        // Sampling misses an extreme by little. At scale 1 the second derivative of y is at most 6
        // * 8 = 48, and the nearest sample is within 0.00025, so the loss is at most 24 *
        // 0.00025^2 = 1.5e-6, below the 1e-5 allowed.
        ExpectNear(box.GetMin(), sampled.GetMin(), 1e-5 * scale, "min");
        ExpectNear(box.GetMax(), sampled.GetMax(), 1e-5 * scale, "max");
    }
}

TEST(GeomCurveTest, TessellationMeetsItsTolerances) {
    auto circle = MakeCircle(10);
    struct Case {
        const char* name;
        double chord, angle, length;
    };
    // Each case sets one limit and passes 0 for the other two. The checks in the loop skip a limit
    // of 0, so each criterion is tested by itself.
    for (const Case& c : {Case{"Chord", 0.01, 0, 0}, Case{"Angle", 0, 5, 0}, Case{"Length", 0, 0, 1.0}}) {
        IwTArray<double> parameters;
        IwTArray<IwPoint3d> points;
        ASSERT_EQ(circle->TessellateByBisection(circle->GetNaturalInterval(), c.chord, c.angle, c.length,
                                                &parameters, &points),
                  IW_SUCCESS);
        ASSERT_EQ(parameters.GetSize(), points.GetSize());
        ASSERT_GE(parameters.GetSize(), 5u);
        // The ends must be the interval's own ends exactly, with no rounding, so that neighbouring
        // pieces tessellated separately would share their end parameters.
        EXPECT_EQ(parameters[0], 0.0);
        EXPECT_EQ(parameters[parameters.GetSize() - 1], 1.0);
        for (size_t i = 1; i < parameters.GetSize(); ++i) {
            ASSERT_GT(parameters[i], parameters[i - 1]) << c.name;
            double a = (points[i] - points[i - 1]).Length();
            if (c.chord > 0) { // sagitta of a chord of length a on radius 10
                // The height of an arc over its chord is r - sqrt(r^2 - a^2 / 4). With r = 10 and
                // a limit of 0.01 the chord may be about 0.89 long. One percent is left for the
                // limit being applied approximately.
                EXPECT_LE(10 - std::sqrt(100 - a * a / 4), c.chord * 1.01) << c.name;
            }
            if (c.length > 0) {
                EXPECT_LE(a, c.length) << c.name;
            }
            if (c.angle > 0) {
                // A chord of length a spans an angle of 2 asin(a / 2r), with 20 as the diameter.
                // Five degrees correspond to a chord of about 0.872.
                EXPECT_LE(2 * std::asin(a / 20) * 180 / M_PI, c.angle * 1.01) << c.name;
            }
        }
    }
}

TEST(GeomCurveTest, SnapToKnots) {
    auto cubic = MakeCubic(); // knots 0, 1, 2
    struct Case {
        double t, tolerance, expected;
    };
    // The nearest knot wins: from 0.4 with a tolerance of 1 both 0 and 1 are in reach, and 0 is
    // closer. In the second case the knot is 0.01 away, beyond the tolerance, and the parameter
    // must stay exactly as it was.
    for (const Case& c :
         {Case{1.0005, 1e-3, 1}, Case{1.01, 1e-3, 1.01}, Case{1.9999999, 1e-6, 2}, Case{0.4, 1, 0}}) {
        // SnapToKnots changes its argument in place, so it works on a copy of the constant case.
        double t = c.t;
        cubic->SnapToKnots(c.tolerance, t);
        EXPECT_EQ(t, c.expected) << c.t;
    }
}

TEST(GeomCurveTest, BreakingAndJoiningGiveTheSameCurve) {
    auto circle = MakeCircle(3);
    IwTArray<double> cuts;
    for (double t : {0.6, 0.1, 0.35, 1.0, 0.1}) // unsorted, a duplicate and an end
        cuts.Add(t);
    IwTArray<IwCurve*> pieces;
    ASSERT_EQ(circle->CreateByBreakingCurve(GetKernelContext(), cuts, pieces), IW_SUCCESS);
    // Of the five cuts, the second 0.1 and the end 1.0 add nothing. That leaves 0.1, 0.35 and 0.6,
    // which make four pieces, returned in order and keeping the parameters of the circle.
    ASSERT_EQ(pieces.GetSize(), 4u);
    const double starts[] = {0, 0.1, 0.35, 0.6};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(pieces[i]->GetNaturalInterval().GetMin(), starts[i], 1e-15);
    IwBSplineCurve* joined = nullptr;
    // Joining makes a new curve and leaves the pieces with the caller, who deletes them at the
    // end. Since the pieces kept their parameters, the result runs over [0, 1] again and can be
    // compared at equal t.
    ASSERT_EQ(IwBSplineCurve::CreateByJoining(GetKernelContext(), pieces, joined), IW_SUCCESS);
    std::unique_ptr<IwBSplineCurve> owner(joined);
    EXPECT_EQ(joined->GetNaturalInterval(), IwExtent1d(0, 1));
    EXPECT_TRUE(joined->IsRational());
    for (double t : {0.0, 0.05, 0.2, 0.35, 0.5, 0.8, 1.0}) {
        IwPoint3d p, q;
        circle->EvaluatePoint(t, p);
        joined->EvaluatePoint(t, q);
        ExpectNear(p, q, 1e-12);
    }
    for (IwCurve* piece : pieces)
        delete piece;
}

TEST(GeomCurveTest, JoiningRaisesDegreesAndRefusesGaps) {
    auto line = Line({0, 0, 0}, {1, 0, 0});
    auto cubic = MakeCubic(); // starts at the origin
    ASSERT_EQ(cubic->ReverseParameterization(), IW_SUCCESS);
    // cubic now ends at the origin: join cubic then line.
    IwBSplineCurve* joined = nullptr;
    // The joined curve takes the higher degree, 3. The line follows the cubic in the parameter as
    // well: its [0, 1] is moved to [2, 3], so t = 2.5 is the middle of the line, (0.5, 0, 0).
    ASSERT_EQ(IwBSplineCurve::CreateByJoiningTwoCurves(GetKernelContext(), *cubic, *line, joined),
              IW_SUCCESS);
    std::unique_ptr<IwBSplineCurve> owner(joined);
    EXPECT_EQ(joined->GetDegree(), 3);
    EXPECT_EQ(joined->GetNaturalInterval(), IwExtent1d(0, 3));
    ExpectNear(joined->GetStartPoint(), {4, 0, 0}, 1e-14);
    ExpectNear(joined->GetEndPoint(), {1, 0, 0}, 1e-14);
    IwPoint3d mid;
    joined->EvaluatePoint(2.5, mid);
    ExpectNear(mid, {0.5, 0, 0}, 1e-14);

    IwBSplineCurve* refused = nullptr;
    // The first line ends at (1, 0, 0) and the second starts at the origin. The gap must be
    // refused with the output pointer still null, so that the caller has nothing to release. An
    // empty list is refused as well.
    EXPECT_NE(IwBSplineCurve::CreateByJoiningTwoCurves(GetKernelContext(), *line, *line, refused),
              IW_SUCCESS);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(IwBSplineCurve::CreateByJoining(GetKernelContext(), IwTArray<IwCurve*>(), refused), IW_SUCCESS);
}

TEST(GeomCurveTest, SplitAndJoinClosedMovesTheSeam) {
    auto circle = MakeCircle(1);
    IwBSplineCurve* moved = nullptr;
    // Splitting at 0.25 makes (0, 1, 0) both the start and the end. The point a quarter further on
    // is (-1, 0, 0).
    ASSERT_EQ(circle->CreateBySplitAndJoinClosed(GetKernelContext(), 0.25, moved), IW_SUCCESS);
    std::unique_ptr<IwBSplineCurve> owner(moved);
    ExpectNear(moved->GetStartPoint(), {0, 1, 0}, 1e-12);
    ExpectNear(moved->GetEndPoint(), {0, 1, 0}, 1e-12);
    IwPoint3d p;
    // Measured from the start of the result's own interval, so the test does not fix where the new
    // parameters begin.
    moved->EvaluatePoint(moved->GetNaturalInterval().GetMin() + 0.25, p);
    ExpectNear(p, {-1, 0, 0}, 1e-12);
    auto open = MakeCubic();
    IwBSplineCurve* refused = nullptr;
    // An open curve has no seam to move. Joining its two parts the other way round would leave a
    // gap, so the call must fail.
    EXPECT_NE(open->CreateBySplitAndJoinClosed(GetKernelContext(), 1, refused), IW_SUCCESS);
}

TEST(GeomCurveTest, RemoveExtraKnotsKeepsTheShape) {
    auto cubic = MakeCubic();
    std::unique_ptr<IwBSplineCurve> refined(cubic->CopyBSpline(GetKernelContext()));
    for (double t : {0.3, 0.7, 1.5})
        ASSERT_EQ(refined->InsertOneKnot(t), IW_SUCCESS);
    // Three inserted knots raise the 5 control points to 8. Removal must find those three and
    // leave the knot at 1, where the cubic has a real jump in its third derivative.
    ASSERT_EQ(refined->GetNumberControlPoints(), 8);
    ASSERT_EQ(refined->RemoveExtraKnots(1e-9), IW_SUCCESS);
    EXPECT_EQ(refined->GetNumberControlPoints(), 5) << "only the inserted knots go";
    for (double t : {0.0, 0.4, 1.2, 2.0}) {
        IwPoint3d p, q;
        cubic->EvaluatePoint(t, p);
        refined->EvaluatePoint(t, q);
        EXPECT_LT(p.DistanceBetween(q), 1e-9);
    }
    // A tolerance that admits a visible change removes the original knot as well.
    ASSERT_EQ(refined->RemoveExtraKnots(10), IW_SUCCESS);
    // Four control points are the fewest a cubic can have, so nothing is left to remove even with
    // this large tolerance.
    EXPECT_EQ(refined->GetNumberControlPoints(), 4);
}

// Dense polylines (as face intersections give them) along seeded random arcs and a kinked straight run:
// the lighter polyline keeps its ends and parameters and stays within the tolerance of the original at
// every parameter, checked densely.
TEST(GeomCurveTest, RemoveExtraKnotsLightensDensePolylinesWithinTheTolerance) {
    // The seed is fixed, so repeated runs of one build see the same curves and a failure can be
    // reproduced from the traced index c.
    std::mt19937 random(37118);
    std::uniform_real_distribution<double> radius(0.5, 20), sweep(0.5, 6);
    for (int c = 0; c < 12; ++c) {
        SCOPED_TRACE(c);
        // The cases rotate through 200, 600 and 1000 points. Indices 3, 7 and 11 are the kinked
        // line, each with a different size and all with the tighter tolerance.
        const int n = 200 + 400 * (c % 3);
        const double r = radius(random), a = sweep(random), tolerance = c % 2 ? 1e-3 : 1e-2;
        const bool collinear = c % 4 == 3;
        // Even steps along the arc, or unit steps along the kinked line.
        const double chord =
            collinear ? 1 : 2 * r * std::sin(a / (n - 1) / 2) * std::sqrt(1 + 1e-4 / (r * r));
        std::vector<double> knots, points;
        double t = 0;
        // A polyline of n points has n + 2 knots: this extra copy of the first, one knot per
        // point, and the extra copy of the last added after the loop.
        knots.push_back(0);
        for (int i = 0; i < n; ++i) {
            const double u = a * i / (n - 1);
            // The corner is the point i = n / 2, at (n / 2, 0). The steps on both sides of it have
            // length 1, which is why chord is 1 for this case.
            if (collinear) // a straight run with a kink in the middle
                points.insert(points.end(),
                              {i < n / 2 ? double(i) : n / 2.0, i < n / 2 ? 0 : double(i - n / 2), 0});
            else
                points.insert(points.end(), {r * std::cos(u), r * std::sin(u), 0.01 * u});
            knots.push_back(t);
            // Added after the knot is stored, so knot i + 1 is the parameter of point i. On the
            // arc each step combines the chord in the plane, 2r sin(du / 2), with a rise of 0.01
            // du, which the square root factor in chord accounts for.
            t += chord; // parameters by chord length, as the kernel's polylines have them
        }
        knots.push_back(knots.back());
        IwBSplineCurve polyline(GetKernelContext());
        ASSERT_EQ(polyline.SetExpert(3, 1, 0, 0, long(knots.size()), knots.data(), false, 3, points.data()),
                  IW_SUCCESS);
        std::unique_ptr<IwBSplineCurve> lighter(polyline.CopyBSpline(GetKernelContext()));
        ASSERT_EQ(lighter->RemoveExtraKnots(tolerance), IW_SUCCESS);
        EXPECT_LT(lighter->GetNumberControlPoints(), n / 2);
        if (collinear) {
            // Start, corner and end describe the kinked line completely. Fewer would cut the
            // corner, and more would mean that points on a straight run were kept.
            EXPECT_EQ(lighter->GetNumberControlPoints(), 3);
        }
        const IwExtent1d before = polyline.GetNaturalInterval(), after = lighter->GetNaturalInterval();
        EXPECT_EQ(before.GetMin(), after.GetMin());
        EXPECT_EQ(before.GetMax(), after.GetMax());
        double worst = 0;
        // About twenty samples per original span, so a deviation between two of the old points is
        // seen and not only one at the points themselves.
        for (int i = 0; i <= 20 * n; ++i) {
            const double u = before.Evaluate(double(i) / (20 * n));
            IwPoint3d p, q;
            polyline.EvaluatePoint(u, p);
            lighter->EvaluatePoint(u, q);
            worst = std::max(worst, p.DistanceBetween(q));
        }
        // The tolerance is a hard limit on the distance at equal parameters. The tiny factor only
        // allows for rounding in the evaluation.
        EXPECT_LE(worst, tolerance * (1 + 1e-9));
    }
}

} // namespace

namespace {

TEST(GeomCurveShapeTest, LinesArcsAndDegenerateCurves) {
    auto line = Line({1, 1, 1}, {4, 5, 1});
    IwPoint3d a, b;
    EXPECT_TRUE(line->IsLine(10, 1e-10, &a, &b));
    // The end points are returned without any rounding, hence a tolerance of 0.
    ExpectNear(a, {1, 1, 1}, 0);
    ExpectNear(b, {4, 5, 1}, 0);
    EXPECT_FALSE(Line({1, 1, 1}, {1, 1, 1 + 1e-12})->IsLine(10, 1e-10)) << "two points within the tolerance";
    std::unique_ptr<IwBSplineCurve> raised(line->CopyBSpline(GetKernelContext()));
    ASSERT_EQ(raised->DegreeElevate(3), IW_SUCCESS);
    EXPECT_TRUE(raised->IsLine(10, 1e-10)) << "a raised line is still a line";
    EXPECT_FALSE(MakeCubic()->IsLine(10, 1e-10));
    // A straight curve that runs back on itself is not a line segment.
    double knots[] = {0, 0, 1, 2, 2};
    // The points run 0, 2, 1 along x. They are collinear, but the end is not the far end of the
    // run, so a segment from start to end would lose the part between 1 and 2.
    double back[] = {0, 0, 0, 2, 0, 0, 1, 0, 0};
    IwBSplineCurve folded(GetKernelContext());
    ASSERT_EQ(folded.SetExpert(3, 1, 5, 0, 5, knots, false, 3, back), IW_SUCCESS);
    EXPECT_FALSE(folded.IsLine(10, 1e-10));

    auto circle = MakeCircle(2, {1, 0, 0});
    IwAxis2Placement frame;
    double radius = 0;
    ASSERT_TRUE(circle->IsArc(10, 1e-10, frame, radius));
    EXPECT_NEAR(radius, 2, 1e-12);
    ExpectNear(frame.GetOrigin(), {1, 0, 0}, 1e-12);
    ExpectNear(frame.GetZAxis(), {0, 0, 1}, 1e-12);
    // The x axis points from the centre to the start of the curve, here from (1, 0, 0) to (3, 0,
    // 0). Together with the z axis this fixes where the arc begins.
    ExpectNear(frame.GetXAxis(), {1, 0, 0}, 1e-12);
    std::unique_ptr<IwBSplineCurve> reversed(circle->CopyBSpline(GetKernelContext()));
    reversed->ReverseParameterization();
    // The normal follows the direction of travel. Reversing the circle turns z over, so that the
    // arc still runs counter-clockwise when seen against the axis.
    ASSERT_TRUE(reversed->IsArc(10, 1e-10, frame, radius));
    ExpectNear(frame.GetZAxis(), {0, 0, -1}, 1e-12, "counter-clockwise about z");
    EXPECT_FALSE(MakeCubic()->IsArc(10, 1e-10, frame, radius));
    EXPECT_FALSE(line->IsArc(10, 1e-10, frame, radius));

    auto point = Line({1, 1, 1}, {1, 1, 1 + 1e-13});
    EXPECT_TRUE(point->IsDegenerate(1e-12));
    EXPECT_FALSE(line->IsDegenerate(1e-12));
}

TEST(GeomCurveShapeTest, ContinuitiesAndSubdivision) {
    // Degree 2: a double knot at 1 with collinear poles around it (smooth), a double knot at 2 with a corner,
    // a simple knot at 3.
    double points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 2, 4, 0, 3, 3, 0, 4, 3, 0};
    double knots[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 4, 4};
    IwBSplineCurve curve(GetKernelContext());
    ASSERT_EQ(curve.SetExpert(3, 2, 5, 0, 11, knots, false, 3, points), IW_SUCCESS);
    std::vector<int32_t> continuity;
    ASSERT_EQ(curve.CalculateContinuities(continuity), IW_SUCCESS);
    // One entry per knot, not per distinct knot, so both copies of a doubled knot carry the same
    // value.
    ASSERT_EQ(continuity.size(), 11u);
    // At t = 1 the poles (1, 0), (1, 1), (1, 2) are evenly spaced and the spans on both sides are
    // equally long, so even the first derivative agrees. At t = 2 the direction turns from (0, 1)
    // to (1, 1), which leaves only a shared point.
    EXPECT_EQ(continuity[3], IW_CONT_C1);
    EXPECT_EQ(continuity[4], IW_CONT_C1);
    EXPECT_EQ(continuity[5], IW_CONT_G0);
    EXPECT_EQ(continuity[6], IW_CONT_G0);
    EXPECT_EQ(continuity[7], IW_CONT_C1);
    EXPECT_EQ(continuity[0], IW_CONT_C2);

    // The curve is cut where its continuity is lower than the one asked for. The corner at 2 fails
    // G1 and C1, the knots at 1 and 3 fail only G2, and for G0 nothing is cut and one whole piece
    // is returned.
    struct Case {
        IwContinuity_Type below;
        std::vector<double> starts;
    };
    for (const Case& c : {Case{IW_CONT_G1, {0, 2}}, Case{IW_CONT_C1, {0, 2}}, Case{IW_CONT_G2, {0, 1, 2, 3}},
                          Case{IW_CONT_G0, {0}}}) {
        IwTArray<IwBSplineCurve*> pieces;
        ASSERT_EQ(curve.SubdivideAtDiscontinuity(GetKernelContext(), c.below, pieces), IW_SUCCESS);
        ASSERT_EQ(pieces.GetSize(), c.starts.size()) << c.below;
        for (size_t i = 0; i < pieces.GetSize(); ++i) {
            // The pieces keep the parameters of the curve, and the array holds plain pointers that
            // the caller has to delete.
            EXPECT_NEAR(pieces[i]->GetNaturalInterval().GetMin(), c.starts[i], 1e-15);
            delete pieces[i];
        }
    }
}

TEST(GeomCurveShapeTest, ApproximateArcIsCloseAndHasTheAskedForSpans) {
    // The frame is moved and turned so that its x axis is the global y and its y axis the global
    // z. Confusing local and global coordinates would then show.
    IwAxis2Placement frame({1, 2, 3}, {0, 1, 0}, {0, 0, 1});
    // Angles are given in degrees, and tolerance is a fraction of the radius: 3e-3 on radius 5
    // allows 0.015.
    struct Case {
        double start, end;
        long spans;
        double tolerance;
    };
    // A C2 cubic fit parameterised by the angle: the error falls with the fourth power of the span.
    for (const Case& c :
         {Case{0, 90, 1, 3e-3}, Case{0, 360, 8, 1e-3}, Case{0, 360, 16, 1e-4}, Case{30, 200, 4, 1.5e-3}}) {
        IwBSplineCurve* raw = nullptr;
        ASSERT_EQ(
            IwBSplineCurve::ApproximateArc(GetKernelContext(), 3, c.spans, frame, 5, c.start, c.end, 0, raw),
            IW_SUCCESS);
        std::unique_ptr<IwBSplineCurve> arc(raw);
        EXPECT_FALSE(arc->IsRational());
        EXPECT_EQ(arc->GetDegree(), 3);
        // A cubic with simple interior knots has three more control points than spans. A doubled
        // knot, and with it a loss of the second derivative, would raise this count.
        EXPECT_EQ(arc->GetNumberControlPoints(), c.spans + 3);
        // The angles go in as degrees, but the curve is parameterised in radians: 30 to 200
        // degrees becomes about 0.524 to 3.491.
        EXPECT_NEAR(arc->GetNaturalInterval().GetMin(), c.start * M_PI / 180, 1e-15);
        EXPECT_NEAR(arc->GetNaturalInterval().GetMax(), c.end * M_PI / 180, 1e-15);
        ExpectNear(
            arc->GetStartPoint(),
            frame.LocalToGlobal({5 * std::cos(c.start * M_PI / 180), 5 * std::sin(c.start * M_PI / 180), 0}),
            1e-12);
        IwExtent1d interval = arc->GetNaturalInterval();
        for (int k = 0; k <= 50; ++k) {
            double t = interval.Evaluate(k / 50.0);
            IwPoint3d p;
            arc->EvaluatePoint(t, p);
            EXPECT_NEAR(p.DistanceBetween(frame.GetOrigin()), 5, c.tolerance * 5)
                << c.spans << " spans at " << t;
        }
    }
    IwBSplineCurve* none = nullptr;
    // The end angle is below the start angle. The call must fail and leave the pointer null
    // instead of wrapping around the circle.
    EXPECT_NE(IwBSplineCurve::ApproximateArc(GetKernelContext(), 3, 2, frame, 5, 90, 10, 0, none),
              IW_SUCCESS);
    EXPECT_EQ(none, nullptr);
}

} // namespace

namespace {

TEST(GeomCurveSolveTest, ClosestPointToALine) {
    auto circle = MakeCircle(2);
    // A vertical line through (5, 0): nearest circle point (2, 0, 0), distance 3.
    IwSolutionArray solutions;
    IwVector3d up(0, 0, 1);
    // The distance is to the whole line through the point, so the 7 in z does not count. Measured
    // to the point itself it would be sqrt(9 + 49), about 7.6, instead of 3.
    ASSERT_EQ(circle->GlobalPointSolve(circle->GetNaturalInterval(), IW_SO_MINIMIZE_TO_LINE, {5, 0, 7}, 1e-6,
                                       nullptr, &up, solutions),
              IW_SUCCESS);
    ASSERT_EQ(solutions.GetSize(), 1u);
    IwPoint3d p;
    circle->EvaluatePoint(solutions[0].m_vEnd[0], p);
    ExpectNear(p, {2, 0, 0}, 1e-7);
    EXPECT_NEAR(solutions[0].m_dDistance, 3, 1e-7);
    // Without a direction there is no line, and the call must report an error rather than fall
    // back to the distance from the point.
    EXPECT_NE(circle->GlobalPointSolve(circle->GetNaturalInterval(), IW_SO_MINIMIZE_TO_LINE, {5, 0, 7}, 1e-6,
                                       nullptr, nullptr, solutions),
              IW_SUCCESS);
}

} // namespace

namespace {

TEST(GeomCurveTest, EditEndPointMovesOnlyThatEnd) {
    auto cubic = MakeCubic();
    IwPoint3d endBefore = cubic->GetEndPoint();
    // The flag chooses the start or the end. On a clamped curve that end is a control point, so
    // moving it leaves the other end equal to the last bit, as the tolerance of 0 below demands.
    ASSERT_EQ(cubic->EditEndPoint({-1, -1, 0}, true), IW_SUCCESS);
    ExpectNear(cubic->GetStartPoint(), {-1, -1, 0}, 1e-15);
    ExpectNear(cubic->GetEndPoint(), endBefore, 0);
    IwVector3d along(0, 0, 2);
    // The direction is given with length 2 and only its direction counts: the tangent read back is
    // the unit vector (0, 0, 1). It is read from below because t = 2 is the upper end of the
    // interval.
    ASSERT_EQ(cubic->EditEndPoint({5, 0, 0}, false, &along), IW_SUCCESS);
    IwVector3d tangent;
    cubic->EvaluateTangent(2, IW_EVAL_FROM_BELOW, tangent);
    ExpectNear(tangent, {0, 0, 1}, 1e-12);
    ExpectNear(cubic->GetEndPoint(), {5, 0, 0}, 1e-15);
    // An unclamped end cannot be moved this way.
    double knots[11];
    // With simple knots 0 to 10 the start at t = 3 is a blend of three control points. No single
    // point can be set to move it, so this kind of curve gets its own error code.
    for (int i = 0; i < 11; ++i)
        knots[i] = i;
    double points[21] = {};
    for (int i = 0; i < 7; ++i)
        points[3 * i] = i;
    IwBSplineCurve open(GetKernelContext());
    ASSERT_EQ(open.SetExpert(3, 3, 5, 0, 11, knots, false, 3, points), IW_SUCCESS);
    EXPECT_EQ(open.EditEndPoint({0, 1, 0}, true), IW_ERR_NOT_SUPPORTED);
}

} // namespace

namespace {

// OpenCASCADE's curve on the same full knot vector, poles and weights: the reference for evaluation.
Handle(Geom_BSplineCurve)
    ReferenceCurve(int degree, const std::vector<double>& knots, const std::vector<gp_Pnt>& poles,
                   const std::vector<double>& weights) {
    std::vector<double> distinct;
    std::vector<int> mults;
    // OpenCASCADE wants distinct knots with multiplicities, so 0, 0, 0, 1, 1, 1 becomes {0, 1}
    // with {3, 3}. Comparing for exact equality works because the caller repeats a knot by storing
    // the same value again.
    for (double k : knots) {
        if (!distinct.empty() && distinct.back() == k)
            ++mults.back();
        else
            distinct.push_back(k), mults.push_back(1);
    }
    // OpenCASCADE arrays are indexed from 1 here, hence the + 1 in the loops that fill them.
    TColgp_Array1OfPnt p(1, int(poles.size()));
    TColStd_Array1OfReal w(1, int(poles.size()));
    for (size_t i = 0; i < poles.size(); ++i)
        p(int(i) + 1) = poles[i], w(int(i) + 1) = weights[i];
    TColStd_Array1OfReal k(1, int(distinct.size()));
    TColStd_Array1OfInteger m(1, int(distinct.size()));
    for (size_t i = 0; i < distinct.size(); ++i)
        k(int(i) + 1) = distinct[i], m(int(i) + 1) = mults[i];
    return new Geom_BSplineCurve(p, w, k, m, degree);
}

} // namespace

// Points come from the curve's own record; they must be OpenCASCADE's on random clamped and unclamped,
// rational and polynomial curves of degrees 1 to 5, at random parameters, the interval's ends and knots.
TEST(GeomCurveTest, PointsMatchTheReferenceOnRandomCurves) {
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> coordinate(-10, 10), weight(0.3, 3), unit(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        // The degree repeats every 5 trials, rational every 2 and clamped every 3. Sixty trials
        // are two full rounds of 30, so each degree meets each combination of the other two.
        const int degree = 1 + trial % 5;
        const int count = degree + 1 + int(random() % 6);
        const bool rational = trial % 2 == 1;
        const bool clamped = trial % 3 != 2;
        // Now and then a doubled interior knot (degree 2 and up), never more.
        std::vector<double> knots;
        double t = 0;
        bool doubled = false;
        for (int i = 0; i < count + degree + 1; ++i) {
            // For a clamped curve the first degree + 1 knots stay at 0 and the last degree knots
            // repeat knot number count. With degree 2 and count 4, t moves only at i = 3 and i =
            // 4, giving seven knots with threefold ends.
            const bool clampedEnd = clamped && (i <= degree || i > count);
            // Restricted to knots strictly inside the domain. Checking doubled keeps a third copy
            // from following at once, so the multiplicity stays within the degree, beyond which
            // the curve could break apart.
            const bool doubleHere =
                degree >= 2 && !doubled && i > degree + 1 && i < count && random() % 4 == 0;
            if (i > 0 && !clampedEnd && !doubleHere)
                t += 0.2 + unit(random);
            doubled = doubleHere;
            knots.push_back(t);
        }
        std::vector<gp_Pnt> poles;
        std::vector<double> weights, homogeneous;
        for (int i = 0; i < count; ++i) {
            // The order in which the three coordinates are drawn is up to the compiler, so poles
            // may differ between builds. The comparison is unaffected, because both curves are
            // made from the stored pole.
            poles.emplace_back(coordinate(random), coordinate(random), coordinate(random));
            weights.push_back(rational ? weight(random) : 1.0);
            const double w = weights.back();
            // The kernel's curve gets weighted coordinates while the reference gets plain poles
            // and weights, so a mistake in handling the weights shows as a difference.
            homogeneous.insert(homogeneous.end(),
                               {poles.back().X() * w, poles.back().Y() * w, poles.back().Z() * w});
            if (rational)
                homogeneous.push_back(w);
        }
        IwBSplineCurve curve(GetKernelContext());
        ASSERT_EQ(curve.SetExpert(3, degree, 5, 0, long(knots.size()), knots.data(), rational,
                                  rational ? 4 : 3, homogeneous.data()),
                  IW_SUCCESS)
            << trial;
        Handle(Geom_BSplineCurve) reference = ReferenceCurve(degree, knots, poles, weights);
        const IwExtent1d interval = curve.GetNaturalInterval();
        std::vector<double> at = {interval.GetMin(), interval.GetMax()};
        // Knots degree to count are the ones bounding the domain. They are sampled exactly because
        // the choice of span changes there.
        for (int i = degree; i <= count; ++i)
            at.push_back(knots[i]);
        for (int i = 0; i < 20; ++i)
            at.push_back(interval.Evaluate(unit(random)));
        for (double s : at) {
            IwPoint3d ours;
            ASSERT_EQ(curve.EvaluatePoint(s, ours), IW_SUCCESS);
            gp_Pnt theirs = reference->Value(s);
            EXPECT_LT(std::hypot(ours.x - theirs.X(), ours.y - theirs.Y(), ours.z - theirs.Z()), 1e-10)
                << "trial " << trial << " degree " << degree << (rational ? " rational" : "")
                << (clamped ? " clamped" : " unclamped") << " at " << s;
        }
    }
}

// Collinear control points decide a line only when they also run in order along it.
TEST(GeomCurveShapeTest, CollinearControlPointsMakeALineOnlyInOrder) {
    struct Case {
        const char* name;
        // Positions along the direction (1, 2, -1), so the points are collinear in each case and
        // only their order differs.
        std::vector<double> xs;
        bool rational;
        bool line;
    };
    const Case cases[] = {
        {"cubic in order", {0, 1, 2.5, 4}, false, true},
        {"rational cubic in order", {0, 1, 2.5, 4}, true, true},
        {"cubic doubling back", {0, 3, 1, 4}, false, false},
        {"cubic past its end", {0, 5, 2, 4}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<double> points;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            // The weights alternate between 1 and 1.5, so the answer has to come from the points
            // after division by the weight, not from the stored products.
            double w = c.rational ? 1.0 + 0.5 * double(i % 2) : 1.0;
            points.insert(points.end(), {c.xs[i] * w, 2 * c.xs[i] * w, -c.xs[i] * w});
            if (c.rational)
                points.push_back(w);
        }
        double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        IwBSplineCurve curve(GetKernelContext());
        ASSERT_EQ(curve.SetExpert(3, 3, 5, 0, 8, knots, c.rational, c.rational ? 4 : 3, points.data()),
                  IW_SUCCESS);
        // The order of the control points decides, not the curve's own motion. For 0, 3, 1, 4 the
        // derivative in x is still 3 * (0.75 - 1 + 0.75) = 1.5 at its lowest, so the curve moves
        // forward throughout and is nevertheless not accepted as a line.
        EXPECT_EQ(curve.IsLine(10, 1e-10), c.line) << c.name;
    }
}
