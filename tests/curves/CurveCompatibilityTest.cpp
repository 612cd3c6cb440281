// The compatible refit of curve sets: one knot vector for all, each result within the tolerance of its
// source (measured by dense sampling), kinks carried across as sections, points as point-like curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "FittedCurveChecks.h"
#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveParameterMatching.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Degree 1 makes the curve pass through each of its control points, so an inner point off the
// straight line is a true kink. The caller owns the result.
IwBSplineCurve* Polyline(std::vector<Point3d> points) {
    return CurveFromControlPoints(points.data(), static_cast<int>(points.size()), 1);
}

TEST(CurveCompatibility, TwoLinesShareOneKnotVector) {
    // The lines differ in length, 10 against about 12.17, as well as in direction.
    OwnedCurves in{{Polyline({{0, 0, 0}, {10, 0, 0}}), Polyline({{0, 5, 1}, {12, 7, 1}})}};
    OwnedCurves out;
    ASSERT_TRUE(MatchCurveParameterizations(in.curves, 1e-4, 1, out.curves));
    ASSERT_EQ(out.curves.size(), 2u);
    // Knots are compared for exact equality, since a shared knot vector has to be the same numbers
    // and not merely close ones.
    EXPECT_EQ(out.curves[0]->GetKnots(), out.curves[1]->GetKnots());
    EXPECT_EQ(out.curves[0]->GetDegree(), out.curves[1]->GetDegree());
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(Deviation(*in.curves[i], *out.curves[i], 400), 1e-4);
}

TEST(CurveCompatibility, RandomCurvesStayWithinTolerance) {
    // The fixed seed repeats the same curves from run to run, so a trial number in a failure
    // message can be reproduced.
    std::mt19937 random(31);
    std::uniform_real_distribution<double> any(-5, 5);
    for (int trial = 0; trial < 4; ++trial) {
        OwnedCurves in;
        for (int c = 0; c < 3; ++c) {
            std::vector<Point3d> points;
            // The three curves get 6, 7 and 8 control points, so their knot vectors cannot agree
            // beforehand. Points step by 3 in x with a jitter of at most 1.5 either way, which
            // keeps a curve from doubling back in x.
            for (int i = 0; i < 6 + c; ++i)
                points.push_back({i * 3.0 + any(random) * 0.3, any(random), c * 4.0 + any(random) * 0.2});
            in.curves.push_back(CurveFromControlPoints(points.data(), static_cast<int>(points.size()), 3));
        }
        const double tolerance = 1e-3;
        OwnedCurves out;
        ASSERT_TRUE(MatchCurveParameterizations(in.curves, tolerance, 1, out.curves)) << trial;
        ASSERT_EQ(out.curves.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out.curves[static_cast<std::size_t>(i)]->GetKnots(), out.curves[0]->GetKnots());
            EXPECT_LE(Deviation(*in.curves[static_cast<std::size_t>(i)],
                                *out.curves[static_cast<std::size_t>(i)], 400),
                      tolerance)
                << trial << " " << i;
        }
    }
}

TEST(CurveCompatibility, CornerGivesTheSmoothPartnerASection) {
    // An L of legs 4 and 6 (corner at 40 % of its length) against a smooth arc.
    OwnedCurves in{{Polyline({{0, 0, 0}, {4, 0, 0}, {4, 6, 0}})}};
    CComClassPtr<Curve> arc(CreateArcObject(ParamPlane({0, 0, 5}, {1, 0, 0}, {0, 1, 0}), 5, 0, 90, nullptr));
    // The arc object keeps its own curve, so the list gets a copy that it can own.
    in.curves.push_back(CopyBSplineCurve(arc->GetIwCurve()));
    std::vector<double> sections;
    for (const IwBSplineCurve* c : in.curves) {
        const IwExtent1d iv = c->GetNaturalInterval();
        // The sections form one flat list, curve after curve: start and end of the L, then start
        // and end of the arc.
        sections.insert(sections.end(), {iv.GetMin(), iv.GetMax()});
    }
    std::vector<double> sectionParameters;
    OwnedCurves out;
    ASSERT_TRUE(
        FitCurvesCompatible(in.curves, sections, 2, 2, 1e-4, 1, false, sectionParameters, out.curves));
    ASSERT_EQ(out.curves.size(), 2u);
    // There is one common parameter for each section, not one for each curve, and the corner adds
    // none to this list.
    ASSERT_EQ(sectionParameters.size(), 2u);
    EXPECT_EQ(out.curves[0]->GetKnots(), out.curves[1]->GetKnots());
    // The fitted L kinks at a knot at its corner; the arc there lies at 40 % of its length.
    double corner = -1;
    // The section parameters themselves are left out because the ends of a curve are not corners.
    // If no knot kinks, corner stays at -1 and the assertion below stops the test.
    for (double k : out.curves[0]->GetKnots())
        if (k > sectionParameters[0] && k < sectionParameters[1] && IsCurveKinkAt(out.curves[0], k, 4))
            corner = k;
    ASSERT_GE(corner, 0);
    IwPoint3d onL;
    out.curves[0]->EvaluatePoint(corner, onL);
    // Far tighter than the fit tolerance of 1e-4: the corner has to be hit, not rounded off.
    EXPECT_LT(onL.DistanceBetween(IwPoint3d(4, 0, 0)), 1e-9);
    IwPoint3d onArc;
    out.curves[1]->EvaluatePoint(corner, onArc);
    // The arc is centred on the z axis and starts on the x side, so this angle is the part already
    // swept. Dividing by a quarter turn gives the fraction, and 0.4 is 36 degrees.
    const double angle = std::atan2(onArc.y, onArc.x);
    EXPECT_NEAR(angle / (std::acos(-1.0) / 2), 0.4, 2e-3);
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(
            Deviation(*in.curves[static_cast<std::size_t>(i)], *out.curves[static_cast<std::size_t>(i)], 400),
            1e-4);
}

TEST(CurveCompatibility, PointAmongCurvesBecomesAPointLikeCurve) {
    // Used twice as a control point below, it gives a polyline of zero length, which is how a
    // point is passed among curves.
    const Point3d apex(3, 3, 8);
    OwnedCurves in{
        {Polyline({{0, 0, 0}, {6, 0, 0}}), Polyline({apex, apex}), Polyline({{0, 6, 0}, {6, 6, 0}})}};
    OwnedCurves out;
    ASSERT_TRUE(MatchCurveParameterizations(in.curves, 1e-4, 1, out.curves));
    ASSERT_EQ(out.curves.size(), 3u);
    EXPECT_EQ(out.curves[1]->GetKnots(), out.curves[0]->GetKnots());
    // The points must equal the apex exactly, so the curve stays collapsed even though it now
    // carries the shared knots.
    for (const Point3d& p : GetCurveControlPoints(out.curves[1]))
        EXPECT_EQ(p, apex);
}

TEST(CurveCompatibility, OptionTextsKnotsAndRefusedMeasurements) {
    // The option texts come in mixed, lower and upper case, so the parser cannot lean on one
    // spelling.
    EXPECT_EQ(ParseProfileSynchType(u"Exact"), 0);
    EXPECT_EQ(ParseProfileSynchType(u"refit"), 1);
    EXPECT_EQ(ParseProfileSynchType(u"NUMPOINTS"), 3);
    EXPECT_EQ(ParseProfileSynchType(u"Auto"), 2);
    EXPECT_EQ(ParseProfileSynchType(u""), 2);

    const Point3d points[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
    std::unique_ptr<IwBSplineCurve> curve(CurveFromControlPoints(points, 6, 3));
    // Six control points of degree 3 take 6 + 3 + 1 = 10 knots. The inner two differ by 0.0005,
    // which still counts as not distinct.
    SetCurveKnots(curve.get(), {0, 0, 0, 0, 0.5, 0.5005, 1, 1, 1, 1});
    EXPECT_FALSE(HasDistinctKnots(curve.get(), 0));
    SetCurveKnots(curve.get(), {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1});
    EXPECT_TRUE(HasDistinctKnots(curve.get(), 0));
    // The list holds 10 knots with repeats counted, so 9 fails and 10 passes, while 0 sets no
    // condition on the number.
    EXPECT_FALSE(HasDistinctKnots(curve.get(), 9));
    EXPECT_TRUE(HasDistinctKnots(curve.get(), 10));

    // A measurement the kernel refuses (a reversed interval) does not count as within tolerance.
    const IwExtent1d iv = curve->GetNaturalInterval();
    EXPECT_TRUE(IsFitWithinTolerance(curve.get(), iv, curve.get(), iv, 1e-9));
    // The huge tolerance would let through any distance that was really measured, so false can
    // only come from the refusal.
    EXPECT_FALSE(IsFitWithinTolerance(curve.get(), IwExtent1d(1, 0.5), curve.get(), iv, 1e9));
}

TEST(CurveCompatibility, RailsThroughMatchingParameters) {
    std::unique_ptr<IwBSplineCurve> a(Polyline({{0, 0, 0}, {10, 0, 0}}));
    CComClassPtr<Curve> arc(CreateArcObject(ParamPlane({0, 8, 0}, {1, 0, 0}, {0, 1, 0}), 4, 0, 180, nullptr));
    const IwExtent1d ia = a->GetNaturalInterval(), ib = arc->GetIwCurve()->GetNaturalInterval();
    IwBSplineCurve *ra = nullptr, *rb = nullptr;
    std::vector<double> sectionParameters;
    // The middle pair sits at 0.3 of the line but 0.7 of the arc, so scaling both rails to one
    // interval would not bring it together.
    ASSERT_TRUE(MatchRailParameterizations(
        a.get(), arc->GetIwCurve(), {ia.GetMin(), ia.Evaluate(0.3), ia.GetMax()},
        {ib.GetMin(), ib.Evaluate(0.7), ib.GetMax()}, 1e-4, ra, rb, sectionParameters));
    // The rails come back as raw pointers that the caller owns, and are taken over before any
    // later assertion can leave the test.
    std::unique_ptr<IwBSplineCurve> keepA(ra), keepB(rb);
    EXPECT_EQ(ra->GetKnots(), rb->GetKnots());
    ASSERT_EQ(sectionParameters.size(), 3u);
    // The middle sections meet at one common parameter.
    IwPoint3d pa, pb, qa, qb;
    ra->EvaluatePoint(sectionParameters[1], pa);
    a->EvaluatePoint(ia.Evaluate(0.3), qa);
    rb->EvaluatePoint(sectionParameters[1], pb);
    arc->GetIwCurve()->EvaluatePoint(ib.Evaluate(0.7), qb);
    // Each rail is compared with its own source, because the rails run apart and share the
    // parameter, not the point.
    EXPECT_LT(pa.DistanceBetween(qa), 1e-4);
    EXPECT_LT(pb.DistanceBetween(qb), 1e-4);
}

} // namespace
