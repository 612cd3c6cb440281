/*
 * Tests a space curve made by carrying a (u, v) curve over a surface: its points and derivatives,
 * the local search for the nearest point, and the requests it turns down. The tests build the
 * cylinder and the path first and then the curve from both, so these outlive it. Expected values
 * come from evaluating path and cylinder separately or from differences between nearby points.
 */
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCrvOnSurf.h"
#include "kernel/geom/IwCylinder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A quadratic (u, v) path across a cylinder of radius 2, its speed uneven along it.
struct PathOnCylinder {
    // The surface spans u from 0 to 2 * pi and v from 0 to 6. The control points of the path lie
    // inside that range, so the whole path does too.
    IwCylinder cylinder{GetKernelContext(), IwAxis2Placement(), 2, IwExtent2d(0, 0, 2 * M_PI, 6)};
    IwBSplineCurve uv{GetKernelContext()};
    PathOnCylinder() {
        double knots[] = {0, 0, 0, 3, 3, 3};
        double points[] = {0.2, 0, 4, 2, 6, 5};
        EXPECT_EQ(uv.SetExpert(2, 2, 0, 0, 6, knots, false, 2, points), IW_SUCCESS);
    }
};

TEST(CurveOnSurface, DerivativesFollowThePointsAlongTheCurve) {
    PathOnCylinder f;
    IwCrvOnSurf curve(GetKernelContext(), f.uv, f.cylinder);
    EXPECT_EQ(curve.GetDim(), 3);
    EXPECT_EQ(curve.GetNaturalInterval(), IwExtent1d(0, 3));
    // The central difference has an error of order h * h = 1e-8, well within the 1e-6 allowed. The
    // samples stay more than h away from both ends.
    const double h = 1e-4;
    for (double t : {0.3, 1.1, 2.0, 2.7}) {
        IwVector3d r[3], a[3], b[3];
        ASSERT_EQ(curve.Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r), IW_SUCCESS);
        ASSERT_EQ(curve.Evaluate(t - h, 1, IW_EVAL_FROM_ABOVE, a), IW_SUCCESS);
        ASSERT_EQ(curve.Evaluate(t + h, 1, IW_EVAL_FROM_ABOVE, b), IW_SUCCESS);
        IwVector3d uv;
        f.uv.EvaluatePoint(t, uv);
        IwPoint3d s;
        f.cylinder.EvaluatePoint(IwPoint2d(uv.x, uv.y), s);
        EXPECT_LT((r[0] - s).Length(), 1e-12) << t;
        // Dividing by the full step 2 * h is the factor 0.5 / h. Slot 0 holds the point, slot 1
        // the first derivative and slot 2 the second.
        EXPECT_LT(((b[0] - a[0]) * (0.5 / h) - r[1]).Length(), 1e-6) << t;
        EXPECT_LT(((b[1] - a[1]) * (0.5 / h) - r[2]).Length(), 1e-6) << t;
    }
    IwVector3d r[4];
    EXPECT_EQ(curve.Evaluate(1, 3, IW_EVAL_FROM_ABOVE, r), IW_ERR_NOT_SUPPORTED);
}

TEST(CurveOnSurface, LocalPointSolveFindsTheFootNearTheStart) {
    PathOnCylinder f;
    IwCrvOnSurf curve(GetKernelContext(), f.uv, f.cylinder);
    const IwExtent1d interval = curve.GetNaturalInterval();
    for (double foot : {0.4, 1.5, 2.6}) {
        // Off the curve along the surface normal: the foot stays where it was.
        IwPoint3d p;
        curve.EvaluatePoint(foot, p);
        IwVector3d uv, normal;
        f.uv.EvaluatePoint(foot, uv);
        f.cylinder.EvaluateNormal(IwPoint2d(uv.x, uv.y), normal);
        // The offset 0.3 is well below the radius 2, so the foot stays a local minimum whichever
        // way the normal points.
        const IwPoint3d target = p + normal * 0.3;
        // Starting on either side shows that the result does not depend on the direction of
        // approach.
        for (double start : {foot - 0.2, foot + 0.2}) {
            IwSolutionArray solutions;
            ASSERT_EQ(curve.LocalPointSolve(interval, IW_SO_MINIMIZE, target, start, solutions), IW_SUCCESS);
            ASSERT_EQ(solutions.GetSize(), 1u);
            EXPECT_NEAR(solutions[0].m_vEnd[0], foot, 1e-9) << foot << " from " << start;
            EXPECT_NEAR(solutions[0].m_dDistance, 0.3, 1e-9);
        }
    }
    // Beyond the end the solve stops at the end; a start outside the interval is brought into it.
    IwPoint3d end;
    curve.EvaluatePoint(3, end);
    IwVector3d d[2];
    curve.Evaluate(3, 1, IW_EVAL_FROM_ABOVE, d);
    IwSolutionArray solutions;
    // The target lies ahead of the end along the tangent, so the distance is still falling at 3.
    // The start 7.5 lies outside the interval 0 to 3.
    ASSERT_EQ(curve.LocalPointSolve(interval, IW_SO_MINIMIZE, end + d[1] * 0.2, 7.5, solutions), IW_SUCCESS);
    ASSERT_EQ(solutions.GetSize(), 1u);
    EXPECT_DOUBLE_EQ(solutions[0].m_vEnd[0], 3);
}

TEST(CurveOnSurface, LocalPointSolveRefusesWhatItCannotDo) {
    PathOnCylinder f;
    IwCrvOnSurf curve(GetKernelContext(), f.uv, f.cylinder);
    IwSolutionArray solutions;
    EXPECT_EQ(curve.LocalPointSolve(curve.GetNaturalInterval(), IW_SO_MAXIMIZE, {0, 0, 0}, 1, solutions),
              IW_ERR_NOT_SUPPORTED);
    EXPECT_EQ(curve.LocalPointSolve(curve.GetNaturalInterval(), IW_SO_MINIMIZE, {0, 0, 0}, NAN, solutions),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(curve.LocalPointSolve(IwExtent1d(), IW_SO_MINIMIZE, {0, 0, 0}, 1, solutions),
              IW_ERR_BAD_ARGUMENT);
    // The refused calls above share one array, so this shows that none of them left a solution
    // behind.
    EXPECT_EQ(solutions.GetSize(), 0u);
    // No OpenCASCADE form: solves that need one say the curve is empty.
    EXPECT_EQ(curve.GlobalPointSolve(curve.GetNaturalInterval(), IW_SO_MINIMIZE, {0, 0, 0}, 1e-9, nullptr,
                                     nullptr, solutions),
              IW_ERR_EMPTY_OBJECT);
    IwExtent3d box = curve.CalculateBoundingBox();
    // Height equals v on this cylinder and the path runs from v = 0 to 5. The box may be larger
    // than the curve but must contain both ends.
    EXPECT_LE(box.GetMin().z, 0);
    EXPECT_GE(box.GetMax().z, 5);
}

} // namespace
