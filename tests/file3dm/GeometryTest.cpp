// NURBS evaluation and the NURBS forms of lines and polylines.
#include <gtest/gtest.h>

#include <cmath>

#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_PolylineCurve.h"

namespace {

// Compares curve evaluation with values worked out by hand. Some NURBS curves are built from knots
// and control points, others come from GetNurbForm, which has to keep the domain of the polyline
// or line. ExpectNear allows 1e-12 in each coordinate.
void ExpectNear(const ON_3dPoint& a, const ON_3dPoint& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(NurbsEvaluationTest, QuadraticBezierPointsAndDerivatives) {
    ON_NurbsCurve curve(2, false, 3, 3);
    // Order 3 with 3 control points takes 3 + 3 - 2 = 4 knots. At 0.5 the point is (P0 + 2 P1 +
    // P2) / 4 = (1, 1).
    curve.m_knot = {0, 0, 1, 1};
    curve.m_cv = {0, 0, 1, 2, 2, 0};
    ExpectNear(curve.PointAt(0.5), {1, 1, 0});
    ExpectNear(curve.PointAt(0.0), {0, 0, 0});
    ExpectNear(curve.PointAt(1.0), {2, 0, 0});
    ExpectNear(curve.DerivativeAt(0.0), {2, 4, 0});
    ExpectNear(curve.DerivativeAt(1.0), {2, -4, 0});
}

TEST(NurbsEvaluationTest, RationalQuarterCircleStaysOnTheCircle) {
    const double w = std::sqrt(0.5);
    ON_NurbsCurve curve(3, true, 3, 3);
    curve.m_knot = {0, 0, 1, 1};
    // Coordinates are stored multiplied by the weight: (w, w, 0, w) is the point (1, 1, 0).
    curve.m_cv = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        const ON_3dPoint p = curve.PointAt(t);
        EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0, 1e-12) << t;
        const ON_3dVector d = curve.DerivativeAt(t);
        EXPECT_NEAR(p.x * d.x + p.y * d.y, 0.0, 1e-12) << t; // tangent is perpendicular to the radius
    }
    const ON_3dVector start = curve.DerivativeAt(0.0);
    EXPECT_NEAR(start.x, 0.0, 1e-12);
    EXPECT_GT(start.y, 0.0);
}

TEST(NurbsFormTest, PolylineKinkHasOneSidedDerivatives) {
    ON_PolylineCurve polyline;
    polyline.m_pline = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    polyline.m_t = {0, 1, 2};
    ON_NurbsCurve nurbs;
    ASSERT_TRUE(polyline.GetNurbForm(nurbs));
    EXPECT_EQ(nurbs.Domain(), ON_Interval(0, 2));
    // The side picks the span: -1 gives the one ending at t = 1, +1 the one starting there.
    ExpectNear(nurbs.DerivativeAt(1.0, -1), {1, 0, 0});
    ExpectNear(nurbs.DerivativeAt(1.0, +1), {0, 2, 0});
    ExpectNear(nurbs.PointAt(1.5), {1, 1, 0});
}

TEST(NurbsFormTest, LineKeepsItsParameterisation) {
    ON_LineCurve line({1, 2, 3}, {5, 2, 3});
    // 4 units over a domain of length 2 give a derivative of 2.
    line.m_t = {10, 12};
    ON_NurbsCurve nurbs;
    ASSERT_TRUE(line.GetNurbForm(nurbs));
    ExpectNear(nurbs.PointAt(11), {3, 2, 3});
    ExpectNear(nurbs.DerivativeAt(11), {2, 0, 0});
    ON_LineCurve degenerate;
    degenerate.m_t = {1, 1};
    EXPECT_FALSE(degenerate.GetNurbForm(nurbs));
}

} // namespace
