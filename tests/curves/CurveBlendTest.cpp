// Blend curves between two curves: end points, tangents, curvature and its change carried over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

#include "core/KernelContext.h"
#include "geometry/CurveBuilding.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCircle.h"

namespace {

// Values that depend on the shape and direction of a curve but not on its parametrisation, so that
// an arc and a blend can be compared directly.
struct Frame {
    IwPoint3d point;
    IwVector3d tangent, curvature;
};

// Point, unit tangent and curvature vector ((C' × C'') × C' / |C'|⁴).
Frame FrameAt(const IwCurve& curve, double t) {
    IwVector3d r[3];
    curve.Evaluate(t, 2, IW_EVAL_FROM_BELOW, r);
    const double v = r[1].Length();
    // The double cross product removes the part of C'' that lies along C', leaving only the
    // bending. On a circle of radius 2 the result has length 1/2 and points to the centre. The
    // speed v must not be zero.
    return {r[0], r[1] / v, r[1].Cross(r[2]).Cross(r[1]) / (v * v * v * v)};
}

// The change of the curvature vector per unit length, by a small step along the curve.
IwVector3d CurvatureRate(const IwCurve& curve, double t, double h) {
    const Frame f0 = FrameAt(curve, t), f1 = FrameAt(curve, t + h);
    // The chord stands in for the arc length, which is close enough for a tiny step. It is
    // positive whatever the sign of h, so the rate belongs to the direction stepped in.
    return (f1.curvature - f0.curvature) / f0.point.DistanceBetween(f1.point);
}

// reverseA leaves the first curve against its direction; keepB arrives along the direction of the
// second curve, otherwise against it.
struct BlendCase {
    int continuity;
    bool reverseA, keepB;
};

// Found by GoogleTest through the argument's namespace, so it has to stay next to BlendCase to
// name the cases in failure messages.
void PrintTo(const BlendCase& c, std::ostream* os) {
    *os << "continuity " << c.continuity << (c.reverseA ? ", A reversed" : "") << (c.keepB ? ", B kept" : "");
}

class BlendBetweenArcs : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendBetweenArcs, CarriesTheEndConditions) {
    const BlendCase c = GetParam();
    IwContext& context = GetKernelContext();
    IwCircle a(context, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 90, 2);
    IwCircle b(context, {8, 0, 0}, {1, 0, 0}, {0, 1, 0}, 90, 180, 3);
    // The arcs are given in degrees but evaluated in radians. A is left at its 90° end, or at 45°
    // when reversed; B is met at 135° when kept, otherwise at 108°.
    const double ta = M_PI / 2 * (c.reverseA ? 0.5 : 1.0), tb = M_PI * (c.keepB ? 0.75 : 0.6);
    std::unique_ptr<IwBSplineCurve> blend(
        CreateBlendCurveBetween(&a, ta, c.reverseA, &b, tb, c.keepB, c.continuity, 1.0));
    ASSERT_TRUE(blend);
    // Matching the point and c derivatives at both ends takes 2(c + 1) coefficients, hence degree
    // 3, 5 or 7 for continuity 1, 2 or 3.
    EXPECT_EQ(blend->GetDegree(), 2 * c.continuity + 1);
    const IwExtent1d iv = blend->GetNaturalInterval();
    const Frame fa = FrameAt(a, ta), fb = FrameAt(b, tb);
    const Frame s = FrameAt(*blend, iv.GetMin()), e = FrameAt(*blend, iv.GetMax());
    EXPECT_LT(s.point.DistanceBetween(fa.point), 1e-12);
    EXPECT_LT(e.point.DistanceBetween(fb.point), 1e-12);
    // Reversing a curve negates its tangent but not its curvature vector, which is why only the
    // tangent checks look at the flags.
    EXPECT_LT(s.tangent.DistanceBetween(c.reverseA ? -fa.tangent : fa.tangent), 1e-9);
    EXPECT_LT(e.tangent.DistanceBetween(c.keepB ? fb.tangent : -fb.tangent), 1e-9);
    if (c.continuity >= 2) {
        EXPECT_LT(s.curvature.DistanceBetween(fa.curvature), 1e-9);
        EXPECT_LT(e.curvature.DistanceBetween(fb.curvature), 1e-9);
    } else {
        // A cubic does not match the arcs' curvature in general.
        EXPECT_GT(s.curvature.DistanceBetween(fa.curvature) + e.curvature.DistanceBetween(fb.curvature),
                  1e-3);
    }
    if (c.continuity == 3) {
        const double h = 1e-6;
        // For a reversed A the step runs from ta - h up to ta, so it ends at the joint. It is
        // still taken forwards, and the sign is turned below.
        const IwVector3d ja = CurvatureRate(a, c.reverseA ? ta - h : ta, c.reverseA ? h : h);
        // Scaled by the interval's length, so the step is the same fraction of the blend whatever
        // its parameter range.
        const IwVector3d js = CurvatureRate(*blend, iv.GetMin(), h * iv.GetLength());
        // Along A backwards the rate changes sign with the direction.
        const IwVector3d expected = c.reverseA ? -ja : ja;
        // A difference quotient is far less exact than the direct values above, hence the wider
        // tolerance. On the arc of radius 2 the rate has length 1/4, which allows an error of
        // 0.00125.
        EXPECT_LT(js.DistanceBetween(expected), 1e-3 * (1 + expected.Length()));
    }
}

INSTANTIATE_TEST_SUITE_P(Continuities, BlendBetweenArcs,
                         testing::Values(BlendCase{1, false, true}, BlendCase{2, false, true},
                                         BlendCase{3, false, true}, BlendCase{2, true, false},
                                         BlendCase{3, true, true}));

TEST(BlendCurve, RefusesBadArguments) {
    IwContext& context = GetKernelContext();
    IwCircle a(context, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 90, 2);
    // Continuity is accepted from 1 to 3, so 0 and 4 are the nearest values outside.
    EXPECT_EQ(CreateBlendCurveBetween(&a, 0, false, &a, 1, true, 0, 1), nullptr);
    EXPECT_EQ(CreateBlendCurveBetween(&a, 0, false, &a, 1, true, 4, 1), nullptr);
    EXPECT_EQ(CreateBlendCurveBetween(&a, 0, false, nullptr, 1, true, 1, 1), nullptr);
    // The same point at both ends, and a bulge of zero.
    EXPECT_EQ(CreateBlendCurveBetween(&a, 0.5, false, &a, 0.5, true, 1, 1), nullptr);
    EXPECT_EQ(CreateBlendCurveBetween(&a, 0, false, &a, 1, true, 1, 0), nullptr);
}

TEST(BlendCurve, StraightBlendOfCollinearLinesIsUniform) {
    IwBSplineCurve* blend = nullptr;
    // Both tangents point along the line. A cubic with x = 3u on 0..1 has its control points at x
    // = 0, 1, 2 and 3, so a bulge of 1 has to place the inner two a third of the way in from each
    // end.
    ASSERT_EQ(IwBSplineCurve::CreateFairBlendCurve(GetKernelContext(), 1.0, {0, 0, 0}, {1, 0, 0}, {3, 0, 0},
                                                   {1, 0, 0}, nullptr, blend),
              IW_SUCCESS);
    std::unique_ptr<IwBSplineCurve> owned(blend);
    for (double u : {0.25, 0.5, 0.75}) {
        IwPoint3d p;
        blend->EvaluatePoint(u, p);
        EXPECT_NEAR(p.x, 3 * u, 1e-12);
        EXPECT_NEAR(p.y, 0, 1e-12);
    }
}

} // namespace
