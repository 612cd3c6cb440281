// Section curves for surface building: oriented segments, one common parameterisation, joints.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FittedCurveChecks.h"
#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveParameterMatching.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

TEST(SectionCurves, CommonParameterisationFitsEveryCurve) {
    CurveRef line(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    CurveRef arc(CreateArcObject(ParamPlane(), 5, 0, 180, nullptr));
    const Point3d wave[] = {{0, 0, 3}, {2, 1, 3}, {4, -1, 3}, {6, 2, 3}, {8, -2, 3}, {10, 0, 3}};
    std::unique_ptr<IwBSplineCurve> wavy(CurveFromControlPoints(wave, 6, 3));
    // These are plain pointers into curves that line, arc and wavy own, so all three must stay
    // alive until the last comparison with in[i].
    const std::vector<IwBSplineCurve*> in{line->GetIwCurve(), arc->GetIwCurve(), wavy.get()};
    OwnedCurves out;
    ASSERT_TRUE(MatchCurveParameterizations(in, 1e-4, 1, out.curves));
    ASSERT_EQ(out.curves.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Comparing with curve 0 is enough: if each knot vector equals that one, they also equal
        // one another.
        EXPECT_EQ(out.curves[i]->GetKnots(), out.curves[0]->GetKnots());
        EXPECT_EQ(out.curves[i]->GetDegree(), 3);
        // The interior may differ by up to the 1e-4 passed to the call, while both end points must
        // be kept to within rounding, 1e-12.
        EXPECT_LE(Deviation(*in[i], *out.curves[i]), 1e-4) << i;
        EXPECT_LT(out.curves[i]->GetStartPoint().DistanceBetween(in[i]->GetStartPoint()), 1e-12);
        EXPECT_LT(out.curves[i]->GetEndPoint().DistanceBetween(in[i]->GetEndPoint()), 1e-12);
    }
    // By arc length: the line's middle parameter is its middle point.
    IwPoint3d mid;
    out.curves[0]->EvaluatePoint(0.5, mid);
    EXPECT_NEAR(mid.x, 5, 1e-3);

    // A tolerance of zero must be refused, and the output vector must stay empty after the
    // refusal.
    std::vector<IwBSplineCurve*> untouched;
    EXPECT_FALSE(MatchCurveParameterizations(in, 0, 1, untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST(SectionCurves, ModeOneMakesCurvesCompatible) {
    CurveRef a(CreateArcObject(ParamPlane(), 2, 0, 90, nullptr));
    const Point3d pts[] = {{0, 0, 1}, {1, 2, 1}, {2, 0, 1}, {3, 2, 1}, {4, 0, 1}};
    // The vector is both input and output, so the arc's curve goes in as a copy and a keeps its
    // own.
    std::vector<IwBSplineCurve*> curves{CopyBSplineCurve(a->GetIwCurve()), CurveFromControlPoints(pts, 5, 3)};
    OwnedCurves keep;
    ASSERT_TRUE(MakeSectionCurvesCompatible(curves, 1e-4, 1, 0));
    // The pointers are taken over only now because the call may have replaced the entries it was
    // given.
    keep.curves = curves;
    EXPECT_EQ(curves[0]->GetKnots(), curves[1]->GetKnots());
    EXPECT_EQ(curves[0]->GetDegree(), curves[1]->GetDegree());
}

TEST(SectionCurves, SectionsFollowTheirRecords) {
    ParamPlane lower, upper;
    upper.origin = {0, 0, 5};
    CurveRef c1(CreateCircleObject(lower, 2, nullptr)), c2(CreateCircleObject(upper, 3, nullptr));
    const std::vector<Curve*> curves{c1.Get(), c2.Get()};
    // The first circle stays as it is; the second is reversed and its start moved by a quarter of
    // its range.
    const std::vector<CurveOrientationData> records{{false, 0}, {true, 0.25}};
    OwnedCurves out;
    std::vector<double> joints;
    ASSERT_TRUE(PrepareSectionCurves(curves, records, 1e-4, 0, 10, out.curves, joints));
    ASSERT_EQ(out.curves.size(), 2u);
    EXPECT_TRUE(joints.empty());
    EXPECT_EQ(out.curves[0]->GetKnots().size(), out.curves[1]->GetKnots().size());
    // The second starts a quarter turn round and runs clockwise.
    const IwPoint3d start = out.curves[1]->GetStartPoint();
    // The radius 3 circle starts at (3, 0) by itself, so a quarter turn moves its start to (0, 3).
    EXPECT_NEAR(start.x, 0, 1e-6);
    EXPECT_NEAR(start.y, 3, 1e-6);
    IwVector3d tangent;
    // At the lowest parameter the curve exists only on the upper side, hence the evaluation from
    // above. Clockwise travel at (0, 3) heads towards +x.
    out.curves[1]->EvaluateTangent(out.curves[1]->GetNaturalInterval().GetMin(), IW_EVAL_FROM_ABOVE, tangent);
    EXPECT_GT(tangent.x, 0.9);

    // No records: the curves as they are.
    OwnedCurves plain;
    ASSERT_TRUE(PrepareSectionCurves(curves, {}, 1e-4, 0, 10, plain.curves, joints));
    EXPECT_NEAR(plain.curves[1]->GetStartPoint().x, 3, 1e-6);
}

TEST(SectionCurves, SegmentedSectionsKeepTheirJoints) {
    // The first point is repeated at the end to close the square, so five points make four
    // segments.
    const Point3d small[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const Point3d large[] = {{-1, -1, 4}, {3, -1, 4}, {3, 3, 4}, {-1, 3, 4}, {-1, -1, 4}};
    CurveRef a(CreatePolylineObject(small, 5)), b(CreatePolylineObject(large, 5));
    ASSERT_EQ(a->GetSegmentCount(), 4u);
    OwnedCurves out;
    std::vector<double> joints;
    ASSERT_TRUE(PrepareSectionCurves({a.Get(), b.Get()}, {}, 1e-4, 0, 10, out.curves, joints));
    // Each segment takes one unit of parameter. Four segments run from 0 to 4, and only the inner
    // boundaries 1, 2 and 3 count as joints.
    EXPECT_EQ(joints, (std::vector<double>{1, 2, 3}));
    for (IwBSplineCurve* c : out.curves) {
        EXPECT_DOUBLE_EQ(c->GetNaturalInterval().GetMin(), 0);
        EXPECT_DOUBLE_EQ(c->GetNaturalInterval().GetMax(), 4);
    }
    IwPoint3d corner;
    // Parameter 2 is the end of the second segment, which is large[2], so the corner must survive
    // exactly and not be rounded by a fit.
    out.curves[1]->EvaluatePoint(2, corner);
    EXPECT_LT(corner.DistanceBetween({3, 3, 4}), 1e-9);

    // A section that cannot be collected fails the call and leaves the outputs alone.
    OwnedCurves none;
    std::vector<double> noJoints;
    EXPECT_FALSE(PrepareSectionCurves({a.Get(), nullptr}, {}, 1e-4, 0, 10, none.curves, noJoints));
    EXPECT_TRUE(none.curves.empty());
    EXPECT_TRUE(noJoints.empty());
}

} // namespace
