// Rail frames, the frame lookup, profile parameters and their snapping, and the sorting of profiles drawn
// away from the rail.
#include <cmath>
#include <memory>

#include "FactoryTestSupport.h"
#include "factories/solids/SweepRailFrames.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using SweepRailFramesTest = FactoryTest;

CComClassPtr<Curve> Held(Curve* curve) {
    return CComClassPtr<Curve>(curve);
}

// Frames are stored per segment, so the segment is looked up first and its index passed on with t.
// A failed lookup is reported by EXPECT_GE, which does not stop the test, so the clamp to 0 keeps
// a negative index from turning into a huge size_t.
ParamPlane FrameAt(const Curve* rail, double t, const RailFrames& frames) {
    const int segment = rail->FindSegmentAt(t);
    EXPECT_GE(segment, 0);
    return GetRailFrameAt(rail->GetSegment(size_t(std::max(segment, 0)))->GetIwCurve(), t, segment, frames);
}

// The tolerance bounds each coordinate on its own, not the length of the difference.
void ExpectVector(const Point3d& v, const Point3d& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

TEST_F(SweepRailFramesTest, FlatFramesOnStraightAndVerticalRails) {
    RailFrames frames;
    ASSERT_TRUE(MakeFlatRailFrames({0, 0, 1}, frames));
    auto rail = Held(CreateLineObject({0, 0, 0}, {3, 4, 0}));
    for (double f : {0.0, 0.3, 1.0}) {
        const double t = rail->GetDomain().Evaluate(f);
        const ParamPlane frame = FrameAt(rail.Get(), t, frames);
        EXPECT_NEAR(frame.xAxis.z, 0, 1e-12) << "X horizontal";
        ExpectVector(frame.yAxis, {0, 0, 1});
        // The rail runs along (0.6, 0.8, 0), so the frame's Z is the reversed tangent. Y stays on
        // the up direction at each of the three sampled parameters.
        ExpectVector(frame.zAxis, {-0.6, -0.8, 0});
        ExpectVector(frame.origin, rail->EvaluatePoint(t));
    }
    // Along the up direction no nearby parameter helps: the side is the up direction's perpendicular.
    auto vertical = Held(CreateLineObject({1, 2, 0}, {1, 2, 5}));
    const ParamPlane frame = FrameAt(vertical.Get(), vertical->GetDomain().GetMid(), frames);
    ExpectVector(frame.xAxis, PerpendicularUnitVector(Point3d(0, 0, 1)));
    // The tangent is parallel to up here, so it cannot supply Z. With Y still up, an X of (1, 0,
    // 0) goes with a Z of (0, -1, 0) in a right-handed frame.
    ExpectVector(frame.zAxis, {0, -1, 0});
}

TEST_F(SweepRailFramesTest, RotationMinimisingFramesCloseUpOnClosedRails) {
    ParamPlane plane;
    plane.origin = {1, -2, 3};
    auto circle = Held(CreateCircleObject(plane, 5, nullptr));
    RailFrames frames;
    ASSERT_TRUE(ComputeRailFrames(circle.Get(), frames));
    for (const auto& twist : frames.twist)
        for (double angle : twist)
            EXPECT_NEAR(angle, 0, 1e-9) << "a planar circle closes without twist";

    // A closed rail climbing and falling: the transported frame comes back turned by g, spread linearly.
    std::vector<Point3d> points;
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * M_PI * k / 12;
        // The angles stop at 330 degrees, so the first point is not repeated; the closed builder
        // joins the last point back to it. The height mixes two frequencies to take the rail out
        // of a plane.
        points.push_back({4 * std::cos(a), 4 * std::sin(a), 1.5 * std::sin(2 * a) + 0.8 * std::cos(a)});
    }
    auto helix = Held(CreateClosedCurveFromControlPoints(points.data(), int(points.size()), 3));
    ASSERT_TRUE(helix && helix->IsClosed());
    ASSERT_TRUE(ComputeRailFrames(helix.Get(), frames));
    const auto& twist = frames.twist.back();
    // The twist stored at the last sample undoes the turn g, hence the sign. The correction runs
    // from exactly 0 at the first sample to -g at the last.
    const double g = -twist.back();
    EXPECT_GT(std::abs(g), 1e-3) << "this rail does twist";
    EXPECT_EQ(frames.twist.front().front(), 0);
    // Linear in the length travelled.
    double total = 0;
    // run[k] is the chord length from the first sample to sample k, with run[0] = 0 so that its
    // indices match those of twist.
    std::vector<double> run{0};
    const auto& f = frames.frames.back();
    for (size_t k = 1; k < f.size(); ++k)
        run.push_back(total += (f[k].origin - f[k - 1].origin).Length());
    // A sample at half the length should carry -g / 2. The lengths start from zero within the last
    // segment, so the formula presumes that this rail is a single segment.
    for (size_t k = 1; k < f.size(); k += 5)
        EXPECT_NEAR(twist[k], -g * run[k] / total, 1e-9);
    // The frame at the end is the frame at the start.
    const IwExtent1d d = helix->GetDomain();
    const ParamPlane start = FrameAt(helix.Get(), d.GetMin(), frames),
                     end = FrameAt(helix.Get(), d.GetMax(), frames);
    // X depends on the transport added up around the whole rail and on the twist, so it gets a
    // wider tolerance than Z, which follows the tangent.
    ExpectVector(end.xAxis, start.xAxis, 2e-3);
    ExpectVector(end.zAxis, start.zAxis, 1e-6);
}

TEST_F(SweepRailFramesTest, ProfileParametersTakeTheFirstCrossingAndSnap) {
    auto rail = Held(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    // The first leg crosses the rail at x = 2 and the last leg at x = 7. On a rail of length 10
    // the expected answer is therefore the fraction 0.2, not 0.7.
    const Point3d zig[] = {{1, -1, 0}, {3, 1, 0}, {6, 1, 0}, {8, -1, 0}};
    auto profile = Held(CreatePolylineObject(zig, 4));
    const IwExtent1d d = rail->GetDomain();
    EXPECT_NEAR(GetProfileRailParameter(rail.Get(), profile.Get(), false), d.Evaluate(0.2), 1e-9)
        << "the first crossing, not the one nearest the profile's middle";

    const Point3d corner[] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    auto polyline = Held(CreatePolylineObject(corner, 3));
    const double joint = polyline->GetSegment(0)->GetDomain().GetMax();
    // Offsets of 0.0004 and 0.0009 snap on either side of the joint and 0.002 does not. The
    // comparison is exact because the joint's own parameter must come back, not a value close to
    // it.
    EXPECT_EQ(SnapRailParameter(joint + 0.0004, polyline.Get()), joint);
    EXPECT_EQ(SnapRailParameter(joint - 0.0009, polyline.Get()), joint);
    EXPECT_NE(SnapRailParameter(joint - 0.002, polyline.Get()), joint);

    const std::vector<Point3d> wave{{0, 0, 0}, {1, 2, 0}, {2, -1, 0}, {3, 2, 0}, {4, 0, 1}};
    auto smooth = Held(CreateCurveObjectFromIwCurve(
        CurveThroughPoints(wave.data(), int(wave.size()), 3, false, 0), nullptr, false, true));
    ASSERT_TRUE(smooth);
    const std::vector<double>& knots = smooth->GetSegment(0)->GetIwCurve()->GetKnots();
    const double knot = knots[knots.size() / 2];
    // A knot inside a smooth segment attracts from much closer than a joint does: 5e-9 away snaps,
    // while 5e-7 away must come back unchanged.
    EXPECT_EQ(SnapRailParameter(knot + 5e-9, smooth.Get()), knot);
    EXPECT_EQ(SnapRailParameter(knot + 5e-7, smooth.Get()), knot + 5e-7);
}

TEST_F(SweepRailFramesTest, ProfilesAlongWorldYAreSortedByY) {
    std::vector<CComClassPtr<Curve>> held;
    std::vector<Curve*> profiles;
    for (double y : {3.0, -2.0, 1.0}) {
        ParamPlane plane;
        plane.origin = {0.5, y, 0};
        held.push_back(Held(CreateCircleObject(plane, 0.25, nullptr)));
        profiles.push_back(held.back().Get());
    }
    std::vector<ParamPlane> frames;
    // The call reorders profiles in place. held keeps the creation order y = 3, -2, 1, so the
    // sorted list -2, 1, 3 is held[1], held[2], held[0].
    ComputeProfileSourceFrames(ParamPlane(), profiles, frames);
    ASSERT_EQ(profiles.size(), 3u);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(profiles[0], held[1].Get());
    EXPECT_EQ(profiles[1], held[2].Get());
    EXPECT_EQ(profiles[2], held[0].Get());
    ExpectVector(frames[0].origin, {0.5, -2, 0});
    // X points along the row of profiles, towards rising y. With Z still the world's Z, Y becomes
    // Z cross X, which is (-1, 0, 0).
    ExpectVector(frames[0].xAxis, {0, 1, 0});
    ExpectVector(frames[0].yAxis, {-1, 0, 0});
}

TEST_F(SweepRailFramesTest, TangentRunsAreJoinedWithTheirJointsKept) {
    const Point3d corner[] = {{0, 0, 0}, {5, 0, 0}, {9, 0, 0}, {9, 4, 0}};
    auto rail = Held(CreatePolylineObject(corner, 4));
    ASSERT_EQ(rail->GetSegmentCount(), 3u);
    // Read before the join, since JoinTangentRailSegments changes the rail itself and this segment
    // start disappears from it.
    const double joint = rail->GetSegment(1)->GetDomain().GetMin();
    const IwExtent1d before = rail->GetDomain();
    std::vector<double> joints;
    JoinTangentRailSegments(rail, &joints);
    // The legs to x = 5 and x = 9 are collinear and become one segment; the right angle at (9, 0,
    // 0) keeps the third leg apart. The parameters do not shift, so the recorded joint still
    // evaluates to (5, 0, 0).
    ASSERT_EQ(rail->GetSegmentCount(), 2u);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0], joint);
    EXPECT_EQ(rail->GetDomain(), before);
    ExpectVector(rail->EvaluatePoint(joint), {5, 0, 0});
}

TEST_F(SweepRailFramesTest, CurveServicesOfTheSweep) {
    auto line = Held(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    const IwBSplineCurve* a = line->GetIwCurve();
    const IwExtent1d d = a->GetNaturalInterval();
    EXPECT_NEAR(GetCurveLength(a), 10, 1e-9);
    // The interval runs backwards from 0.7 to 0.2, yet the length must be the positive 0.5 * 10 =
    // 5.
    const IwExtent1d part(d.Evaluate(0.7), d.Evaluate(0.2));
    EXPECT_NEAR(GetCurveLength(a, &part), 5, 1e-9) << "either order of the interval";

    auto crossing = Held(CreateLineObject({4, -3, 0}, {4, 3, 0}));
    auto skew = Held(CreateLineObject({6, -3, 2}, {6, 3, 2}));
    // The two lists run in parallel: ta[i] on the first curve belongs with tb[i] on the second.
    std::vector<double> ta, tb;
    FindClosestRailPoints(a, crossing->GetIwCurve(), ta, tb);
    ASSERT_EQ(ta.size(), 1u);
    ExpectVector(line->EvaluatePoint(ta[0]), {4, 0, 0}, 1e-6);
    ExpectVector(crossing->EvaluatePoint(tb[0]), {4, 0, 0}, 1e-6);
    ta.clear(), tb.clear();
    // These lines never meet. The skew one passes 2 above the first at x = 6, and that closest
    // pair must still be reported, with one point on each curve.
    FindClosestRailPoints(a, skew->GetIwCurve(), ta, tb);
    ASSERT_EQ(ta.size(), 1u);
    ExpectVector(line->EvaluatePoint(ta[0]), {6, 0, 0}, 1e-6);
    ExpectVector(skew->EvaluatePoint(tb[0]), {6, 0, 2}, 1e-6);

    std::vector<double> hits;
    line->IntersectPlane(PlaneEquation({2.5, 0, 0}, {1, 0, 0}), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0], d.Evaluate(0.25), 1e-9);

    // A blend leaving the first line at its end and reaching the second at its start runs on from both.
    auto second = Held(CreateLineObject({14, 4, 0}, {14, 10, 0}));
    std::unique_ptr<IwBSplineCurve> blend(CreateBlendCurve(a, d.GetMax(), true, second->GetIwCurve(),
                                                           second->GetDomain().GetMin(), false, 2, 1));
    ASSERT_TRUE(blend);
    ExpectVector(GetCurveStartPoint(blend.get()), {10, 0, 0}, 1e-9);
    ExpectVector(GetCurveEndPoint(blend.get()), {14, 4, 0}, 1e-9);
    // The end tangents are the directions of the two lines, (1, 0, 0) and (0, 1, 0), so the blend
    // continues both without a kink.
    ExpectVector(GetCurveStartTangent(blend.get()), {1, 0, 0}, 1e-9);
    ExpectVector(GetCurveEndTangent(blend.get()), {0, 1, 0}, 1e-9);
    EXPECT_EQ(CreateBlendCurve(a, d.GetMax(), true, second->GetIwCurve(), 0, false, 4, 1), nullptr);

    const Point3d corner[] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {5, 9, 0}};
    auto polyline = Held(CreatePolylineObject(corner, 4));
    // The polyline turns at (5, 0, 0) and runs straight on through (5, 5, 0), so only the second
    // of these two joints counts as smooth.
    EXPECT_FALSE(polyline->GetSegment(0)->IsSmoothAtEnd(true));
    EXPECT_TRUE(polyline->GetSegment(1)->IsSmoothAtEnd(true));
    EXPECT_FALSE(polyline->GetSegment(0)->IsSmoothAtEnd(false)) << "no neighbour before the start";
}

} // namespace
