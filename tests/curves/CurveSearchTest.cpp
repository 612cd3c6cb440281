// Closest points and intersections of kernel curves by their Bezier pieces, checked against dense
// sampling and against OpenCASCADE's extrema on the same curves.
#include <gtest/gtest.h>

#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>

#include <cmath>
#include <memory>
#include <random>

#include "core/KernelContext.h"
#include "geometry/CurveEditing.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwCurveSearch.h"

namespace {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// Builds a curve owned by the test. The number of spans follows from the input: points minus
// degree, so two points of degree 1 give one straight span.
CurvePtr FromPoints(const std::vector<Point3d>& points, int degree) {
    return CurvePtr(CurveFromControlPoints(points.data(), static_cast<int>(points.size()), degree));
}

// A cubic wandering along x (or y) with random sideways offsets: spans + 3 control points.
CurvePtr Wiggle(int spans, unsigned seed, bool alongY, double amplitude = 1.0) {
    // A fixed seed gives the same curve on every run of the same build, so a failing case can be
    // repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-amplitude, amplitude);
    std::vector<Point3d> points;
    for (int i = 0; i < spans + 3; ++i) {
        // The control points advance evenly from 0 to 10; one span gives 0, 3.33, 6.67 and 10. The
        // sideways offset is about 5, so a curve along x and one along y pass through the same
        // region. The height is a hundredth of an offset: the curve is slightly out of plane,
        // which tests of real crossings must undo.
        const double along = 10.0 * i / (spans + 2), side = offset(random), z = 0.01 * offset(random);
        points.push_back(alongY ? Point3d(5 + side, along, z) : Point3d(along, 5 + side, z));
    }
    return FromPoints(points, 3);
}

// The smallest distance over 20001 even parameter steps. A sample lies on the curve, so this can
// only be equal to or above the true minimum, which makes it an upper bound for a correct search.
double SampledClosest(const IwCurve& curve, const IwPoint3d& p) {
    const IwExtent1d iv = curve.GetNaturalInterval();
    double best = 1e300;
    for (int i = 0; i <= 20000; ++i) {
        IwPoint3d c;
        curve.EvaluatePoint(iv.Evaluate(i / 20000.0), c);
        best = std::min(best, c.DistanceBetween(p));
    }
    return best;
}

// Returns n + 1 points for n legs, both ends included. The steps are even in parameter, not in
// length.
std::vector<IwPoint3d> Polyline(const IwCurve& curve, int n) {
    std::vector<IwPoint3d> points;
    const IwExtent1d iv = curve.GetNaturalInterval();
    for (int i = 0; i <= n; ++i) {
        IwPoint3d p;
        curve.EvaluatePoint(iv.Evaluate(double(i) / n), p);
        points.push_back(p);
    }
    return points;
}

// Crossings of the two curves' fine polylines in the xy plane.
size_t PolylineCrossings(const IwCurve& a, const IwCurve& b, int n) {
    // Every leg is tried against every other, which is 9 million pairs for n = 3000.
    const std::vector<IwPoint3d> pa = Polyline(a, n), pb = Polyline(b, n);
    // Twice the signed area of the triangle o, d, p in xy: positive when p lies left of the
    // direction from o to d, zero on the line.
    auto side = [](const IwPoint3d& o, const IwPoint3d& d, const IwPoint3d& p) {
        return (d.x - o.x) * (p.y - o.y) - (d.y - o.y) * (p.x - o.x);
    };
    size_t count = 0;
    for (size_t i = 0; i + 1 < pa.size(); ++i)
        for (size_t j = 0; j + 1 < pb.size(); ++j) {
            const double s1 = side(pa[i], pa[i + 1], pb[j]), s2 = side(pa[i], pa[i + 1], pb[j + 1]);
            // Zero counts as not negative, so a vertex exactly on the other leg is counted once.
            // Side values -1, 0, 2 along three vertices change sign between the first two and not
            // again between the last two.
            if ((s1 < 0) == (s2 < 0))
                continue;
            const double s3 = side(pb[j], pb[j + 1], pa[i]), s4 = side(pb[j], pb[j + 1], pa[i + 1]);
            // A pair counts only if each leg also separates the ends of the other; the comparison
            // adds 0 or 1.
            count += (s3 < 0) != (s4 < 0);
        }
    return count;
}

struct SpanCase {
    int spans;
    unsigned seed;
};

class ClosestPointBySpans : public testing::TestWithParam<SpanCase> {};

TEST_P(ClosestPointBySpans, NeverWorseThanSamplingOrOcct) {
    CurvePtr curve = Wiggle(GetParam().spans, GetParam().seed, false, 3.0);
    ASSERT_TRUE(curve);
    // Another seed than the curve's, so the query points do not repeat the numbers that shaped it.
    std::mt19937 random(GetParam().seed + 7);
    // The range reaches beyond the curve's 0 to 10 in x, so for some points the nearest place may
    // be an end of the curve and not a perpendicular foot.
    std::uniform_real_distribution<double> coordinate(-2, 12);
    for (int k = 0; k < 25; ++k) {
        const IwPoint3d p(coordinate(random), coordinate(random), 0.5 * coordinate(random));
        std::vector<IwCurveCandidate> found;
        ASSERT_TRUE(IwFindClosestParameters(*curve, curve->GetNaturalInterval(), p, 1e-9, found));
        ASSERT_GE(found.size(), 1u);
        double ours = found[0].distance;
        // The first candidate is only a starting value: the order of the answers is not relied on,
        // and the smallest distance is taken over all of them.
        for (const IwCurveCandidate& c : found) {
            IwPoint3d at;
            curve->EvaluatePoint(c.t, at);
            // The reported distance must belong to the reported parameter, so it is measured again
            // from the evaluated point.
            EXPECT_NEAR(at.DistanceBetween(p), c.distance, 1e-12);
            ours = std::min(ours, c.distance);
        }
        EXPECT_LE(ours, SampledClosest(*curve, p) + 1e-12);
        GeomAPI_ProjectPointOnCurve occt(p.ToPnt(), curve->GetGeomCurve());
        // The OpenCASCADE projection lists perpendicular feet. When the nearest place is an end of
        // the curve there may be none, and then it has no lowest distance to ask for.
        if (occt.NbPoints() > 0) {
            EXPECT_LE(ours, occt.LowerDistance() + 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, ClosestPointBySpans,
                         testing::Values(SpanCase{1, 1}, SpanCase{10, 2}, SpanCase{100, 3},
                                         SpanCase{300, 4}));

class ClosestPairBySpans : public testing::TestWithParam<SpanCase> {};

TEST_P(ClosestPairBySpans, NeverWorseThanSamplingOrOcct) {
    CurvePtr a = Wiggle(GetParam().spans, GetParam().seed, false, 3.0);
    // The second curve runs along y with its own seed, so the two pass over each other near the
    // middle.
    CurvePtr b = Wiggle(GetParam().spans, GetParam().seed + 50, true, 3.0);
    // Lift B clear of A so that they do not meet.
    for (long i = 0; i < b->GetNumberControlPoints(); ++i) {
        // Heights start within 0.03 of zero (0.01 times the amplitude 3). After the lift A stays
        // within -0.03 to 0.03 and B within 0.67 to 0.73, so the distance is at least 0.64 and the
        // search cannot end at a meeting.
        IwPoint3d q = b->GetControlPoint(i);
        q.z += 0.7;
        b->SetControlPoint(i, q);
    }
    std::vector<IwCurveMeeting> found;
    ASSERT_TRUE(
        IwFindClosestCurvePair(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), 1e-9, found));
    ASSERT_FALSE(found.empty());
    // Unlike the point test, this one relies on the order: the first entry has to be the closest
    // pair.
    IwPoint3d pa, pb;
    a->EvaluatePoint(found[0].a0, pa);
    b->EvaluatePoint(found[0].b0, pb);
    EXPECT_NEAR(pa.DistanceBetween(pb), found[0].distance, 1e-12);
    // Dense samples of both curves.
    double sampled = 1e300;
    // 1501 samples on each curve give about 2.25 million distances. As before, the smallest can
    // only lie on or above the true minimum.
    const std::vector<IwPoint3d> sa = Polyline(*a, 1500), sb = Polyline(*b, 1500);
    for (const IwPoint3d& p : sa)
        for (const IwPoint3d& q : sb)
            sampled = std::min(sampled, p.DistanceBetween(q));
    EXPECT_LE(found[0].distance, sampled + 1e-9);
    GeomAPI_ExtremaCurveCurve occt(a->GetGeomCurve(), b->GetGeomCurve());
    // Two open curves may have no common perpendicular at all, so the comparison is made only when
    // extrema exist.
    if (occt.NbExtrema() > 0) {
        EXPECT_LE(found[0].distance, occt.LowerDistance() + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, ClosestPairBySpans,
                         testing::Values(SpanCase{1, 21}, SpanCase{8, 22}, SpanCase{30, 23}));

class CrossingsBySpans : public testing::TestWithParam<SpanCase> {};

TEST_P(CrossingsBySpans, EveryCrossingOfOcctAndOfFinePolylines) {
    CurvePtr a = Wiggle(GetParam().spans, GetParam().seed, false, 4.0);
    CurvePtr b = Wiggle(GetParam().spans, GetParam().seed + 100, true, 4.0);
    // Flatten both so that they really cross.
    for (IwBSplineCurve* c : {a.get(), b.get()})
        for (long i = 0; i < c->GetNumberControlPoints(); ++i) {
            // With amplitude 4 each curve's height may reach 0.04, so curves that cross in xy
            // could still be 0.08 apart, far more than the tolerance of 1e-7. Zero heights turn
            // each crossing in the plane into a real one.
            IwPoint3d q = c->GetControlPoint(i);
            q.z = 0;
            c->SetControlPoint(i, q);
        }
    const double tol = 1e-7;
    IwSolutionArray ours;
    ASSERT_EQ(IwCurveIntersect(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), tol, ours),
              IW_SUCCESS);
    GeomAPI_ExtremaCurveCurve occt(a->GetGeomCurve(), b->GetGeomCurve());
    std::vector<std::pair<double, double>> expected;
    // The extrema are numbered from 1. They also include pairs where the distance is merely
    // stationary, so only those within the tolerance count as meetings.
    for (int i = 1; i <= occt.NbExtrema(); ++i)
        if (occt.Distance(i) <= tol) {
            double u, v;
            occt.Parameters(i, u, v);
            bool repeat = false;
            // The same crossing can be reported more than once; one whose parameter on the first
            // curve is already known within 1e-6 is dropped.
            for (auto& e : expected)
                repeat = repeat || std::abs(e.first - u) < 1e-6;
            if (!repeat)
                expected.emplace_back(u, v);
        }
    // Every crossing OpenCASCADE finds is among ours, and ours are real and as many as the polylines cross.
    for (const auto& e : expected) {
        // Both parameters must agree, since nearness on one curve alone could belong to another
        // crossing.
        bool matched = false;
        for (size_t i = 0; i < ours.GetSize(); ++i)
            matched = matched || (std::abs(ours[i].m_vStart[0] - e.first) < 1e-7 &&
                                  std::abs(ours[i].m_vStart[1] - e.second) < 1e-7);
        EXPECT_TRUE(matched) << e.first << ", " << e.second;
    }
    for (size_t i = 0; i < ours.GetSize(); ++i) {
        EXPECT_EQ(ours[i].m_eType, IW_ST_POINT);
        IwPoint3d pa, pb;
        a->EvaluatePoint(ours[i].m_vStart[0], pa);
        b->EvaluatePoint(ours[i].m_vStart[1], pb);
        // Much tighter than the tolerance of 1e-7 given to the search: a solution has to be
        // refined onto the crossing, not just be close enough to be accepted.
        EXPECT_LE(pa.DistanceBetween(pb), 1e-10);
        // Solutions come sorted by their parameter on the first curve. The gap of at least 1e-9
        // also rules out the same crossing listed twice.
        if (i > 0) {
            EXPECT_GT(ours[i].m_vStart[0], ours[i - 1].m_vStart[0] + 1e-9);
        }
    }
    // OpenCASCADE's list is only required to be contained in ours, so the exact number is taken
    // from the polylines.
    EXPECT_EQ(ours.GetSize(), PolylineCrossings(*a, *b, 3000));
    // Without a single expected crossing the matching loop above would pass without testing
    // anything.
    EXPECT_GT(expected.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Spans, CrossingsBySpans,
                         testing::Values(SpanCase{1, 11}, SpanCase{10, 12}, SpanCase{60, 13}));

// A planar curve of the given degree and span count wandering along x (or y) about the square's middle,
// with random sideways offsets and, when rational, random weights in [0.4, 2.5].
CurvePtr RandomPlanar(int degree, int spans, bool rational, bool alongY, double amplitude,
                      std::mt19937& random) {
    std::uniform_real_distribution<double> offset(-amplitude, amplitude), weight(0.4, 2.5);
    std::vector<HomogeneousPoint> points;
    // Degree 5 with 20 spans needs 25 control points. The smallest case, degree 2 with one span,
    // has three, so n - 1 below is never zero.
    const int n = spans + degree;
    for (int i = 0; i < n; ++i) {
        // The order of the draws matters for repeatable curves: first the offset, then the weight.
        // A polynomial curve draws no weight and so uses one number for each point instead of two.
        const double along = 10.0 * i / (n - 1), side = 5 + offset(random), w = rational ? weight(random) : 1;
        const double x = alongY ? side : along, y = alongY ? along : side;
        // Homogeneous points hold coordinates already multiplied by the weight: (3, 5) with weight
        // 2 is stored as (6, 10, 0, 2). The height is exactly zero, so a crossing in xy is a real
        // meeting.
        points.push_back({x * w, y * w, 0, w});
    }
    return CurvePtr(CurveFromHomogeneousControlPoints(points.data(), n, degree, !rational));
}

struct PolylineCrossing {
    double ta, tb;
};

// Crossings of the two curves' polylines of n legs in the xy plane, with the curve parameters there (boxes
// of runs of legs prune the pairs).
std::vector<PolylineCrossing> PolylineCrossingParameters(const IwCurve& a, const IwCurve& b, int n) {
    const std::vector<IwPoint3d> pa = Polyline(a, n), pb = Polyline(b, n);
    const IwExtent1d ia = a.GetNaturalInterval(), ib = b.GetNaturalInterval();
    auto side = [](const IwPoint3d& o, const IwPoint3d& d, const IwPoint3d& p) {
        return (d.x - o.x) * (p.y - o.y) - (d.y - o.y) * (p.x - o.x);
    };
    // With 6000 legs there are 120 runs on each curve, so 14400 pairs of boxes are tested first in
    // place of 36 million pairs of legs.
    constexpr int run = 50;
    auto runBox = [](const std::vector<IwPoint3d>& p, size_t first) {
        IwExtent3d box;
        // The box takes run + 1 points, because the last leg of a run ends at the first point of
        // the next. Without that point the box could miss part of the leg and a crossing would be
        // pruned away.
        for (size_t i = first; i <= std::min(first + run, p.size() - 1); ++i)
            box.Union(p[i]);
        return box;
    };
    std::vector<PolylineCrossing> found;
    for (size_t ra = 0; ra + 1 < pa.size(); ra += run) {
        const IwExtent3d boxA = runBox(pa, ra);
        for (size_t rb = 0; rb + 1 < pb.size(); rb += run) {
            const IwExtent3d boxB = runBox(pb, rb);
            // Only x and y are compared, and boxes that merely touch are kept, so a crossing on a
            // shared border is not lost.
            if (boxA.GetMin().x > boxB.GetMax().x || boxB.GetMin().x > boxA.GetMax().x ||
                boxA.GetMin().y > boxB.GetMax().y || boxB.GetMin().y > boxA.GetMax().y)
                continue;
            for (size_t i = ra; i < std::min(ra + run, pa.size() - 1); ++i)
                for (size_t j = rb; j < std::min(rb + run, pb.size() - 1); ++j) {
                    const double s1 = side(pa[i], pa[i + 1], pb[j]), s2 = side(pa[i], pa[i + 1], pb[j + 1]);
                    if ((s1 < 0) == (s2 < 0))
                        continue;
                    const double s3 = side(pb[j], pb[j + 1], pa[i]), s4 = side(pb[j], pb[j + 1], pa[i + 1]);
                    if ((s3 < 0) == (s4 < 0))
                        continue;
                    // The side values change linearly along a leg, so the crossing lies where they
                    // reach zero: s3 = 1 and s4 = -3 give 1 / 4 of the way. The sign tests above
                    // make one value negative and the other not, so neither denominator can be
                    // zero.
                    const double fa = s3 / (s3 - s4), fb = s1 / (s1 - s2);
                    // Leg index plus fraction, divided by n, is the share of the domain: leg 1500
                    // at 0.5 of 6000 gives 0.250083. It is an estimate, since the curve between
                    // two samples is not a straight line run at even speed.
                    found.push_back({ia.Evaluate((i + fa) / n), ib.Evaluate((j + fb) / n)});
                }
        }
    }
    return found;
}

struct RandomCrossingCase {
    int degree;
    bool rational;
    int spans;
    bool sameDirection; // both curves along x: many crossings at shallow angles
};

// Every crossing of two random planar curves that a fine polyline finds is found once, and every one found
// is real: degrees 2, 3 and 5, polynomial and rational, 1 to 100 spans, crossing steeply and shallowly.
TEST(CurveSearch, RandomCurvesMeetWhereTheirPolylinesCross) {
    const RandomCrossingCase cases[] = {
        {2, false, 1, true},  {2, false, 5, true},  {2, false, 60, false}, {2, true, 30, true},
        {3, false, 1, true},  {3, false, 12, true}, {3, false, 60, true},  {3, false, 100, false},
        {3, true, 1, true},   {3, true, 40, true},  {3, true, 100, false}, {5, false, 1, true},
        {5, false, 20, true}, {5, false, 80, true}, {5, true, 8, true},    {5, true, 60, false},
    };
    const int legs = 6000;
    size_t total = 0;
    for (const RandomCrossingCase& c : cases)
        for (unsigned seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << "degree " << c.degree << (c.rational ? " rational" : "")
                                            << ", " << c.spans << " spans, seed " << seed);
            // Mixes the case into the seed so that cases get different curves: polynomial, degree
            // 3, 12 spans and seed 1 give 3121, and the rational kind adds 500.
            std::mt19937 random(1000 * c.degree + 10 * c.spans + seed + (c.rational ? 500 : 0));
            const double amplitude = c.spans < 5 ? 3.0 : 1.5;
            // Both curves draw from one generator, so the order of these two lines decides their
            // shapes.
            CurvePtr a = RandomPlanar(c.degree, c.spans, c.rational, false, amplitude, random);
            CurvePtr b = RandomPlanar(c.degree, c.spans, c.rational, !c.sameDirection, amplitude, random);
            ASSERT_TRUE(a && b);
            const double tol = 1e-7;
            IwSolutionArray ours;
            ASSERT_EQ(IwCurveIntersect(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), tol, ours),
                      IW_SUCCESS);
            const std::vector<PolylineCrossing> expected = PolylineCrossingParameters(*a, *b, legs);
            total += expected.size();
            // The polyline's parameters are only estimates, so a match may be off by three legs,
            // which is 0.0005 of the domain. Two crossings closer than that on both curves could
            // not be told apart.
            const double stepA = 3 * a->GetNaturalInterval().GetLength() / legs;
            const double stepB = 3 * b->GetNaturalInterval().GetLength() / legs;
            for (const PolylineCrossing& e : expected) {
                size_t matches = 0;
                for (size_t i = 0; i < ours.GetSize(); ++i)
                    matches += std::abs(ours[i].m_vStart[0] - e.ta) < stepA &&
                               std::abs(ours[i].m_vStart[1] - e.tb) < stepB;
                // Exactly one match: zero means a missed crossing, two mean that one was reported
                // twice.
                EXPECT_EQ(matches, 1u) << "polyline crossing at " << e.ta << ", " << e.tb;
            }
            for (size_t i = 0; i < ours.GetSize(); ++i) {
                IwPoint3d pa, pb;
                a->EvaluatePoint(ours[i].m_vStart[0], pa);
                b->EvaluatePoint(ours[i].m_vStart[1], pb);
                EXPECT_LE(pa.DistanceBetween(pb), tol);
            }
            // The loops above would accept a real meeting that no polyline crossing stands for;
            // equal counts do not.
            EXPECT_EQ(ours.GetSize(), expected.size());
        }
    // The 16 cases with five seeds make 80 pairs of curves. The total makes sure that they really
    // cross, as pairs without any crossing would pass with little tested.
    EXPECT_GT(total, 200u);
}

TEST(CurveSearch, ClosestPointsOfARationalCircle) {
    IwCircle circle(GetKernelContext(), {1, 2, 0}, {1, 0, 0}, {0, 1, 0}, 0, 360, 3);
    // The centre is (1,2,0) and the radius 3. From 4 above the centre the distance is the root of
    // 9 + 16, so 5; the point at 4 from the centre is 1 outside, the one at 0.5 is 2.5 inside, and
    // the one at 11 is 8 outside.
    struct Case {
        IwPoint3d p;
        double distance;
    } cases[] = {{{1, 2, 4}, 5}, {{5, 2, 0}, 1}, {{1, 2.5, 0}, 2.5}, {{-10, 2, 0}, 8}};
    for (const Case& c : cases) {
        std::vector<IwCurveCandidate> found;
        ASSERT_TRUE(IwFindClosestParameters(circle, circle.GetNaturalInterval(), c.p, 1e-9, found));
        ASSERT_FALSE(found.empty());
        // Every candidate must be at the nearest distance. For (5,2,0) the far side of the circle
        // is a stationary point too, at distance 7, and must not be among the answers.
        for (const IwCurveCandidate& f : found)
            EXPECT_NEAR(f.distance, c.distance, 1e-9) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    // Above the centre every point ties: many answers, all at the same distance.
    std::vector<IwCurveCandidate> ties;
    ASSERT_TRUE(IwFindClosestParameters(circle, circle.GetNaturalInterval(), {1, 2, 4}, 1e-9, ties));
    EXPECT_GT(ties.size(), 4u);
}

TEST(CurveSearch, CollinearLinesOverlapOnTheirSharedStretch) {
    CurvePtr a = FromPoints({{0, 0, 0}, {10, 0, 0}}, 1);
    CurvePtr b = FromPoints({{5, 0, 0}, {15, 0, 0}}, 1);
    IwSolutionArray found;
    ASSERT_EQ(IwCurveIntersect(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), 1e-6, found),
              IW_SUCCESS);
    // The lines cover x from 0 to 10 and from 5 to 15. Their common stretch is one solution of
    // interval type, not a pair of end points.
    ASSERT_EQ(found.GetSize(), 1u);
    EXPECT_EQ(found[0].m_eType, IW_ST_INTERVAL);
    IwPoint3d s, e;
    a->EvaluatePoint(found[0].m_vStart[0], s);
    a->EvaluatePoint(found[0].m_vEnd[0], e);
    EXPECT_NEAR(s.x, 5, 1e-9);
    EXPECT_NEAR(e.x, 10, 1e-9);
    // Index 0 of a solution is the parameter on the first curve and index 1 that on the second, so
    // this is the same place found through the other line.
    b->EvaluatePoint(found[0].m_vStart[1], s);
    EXPECT_NEAR(s.x, 5, 1e-9);
}

TEST(CurveSearch, CircleTouchingALineMeetsItOnce) {
    IwContext& context = GetKernelContext();
    IwCircle circle(context, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 360, 1);
    CurvePtr line = FromPoints({{-3, 1, 0}, {3, 1, 0}}, 1);
    IwSolutionArray found;
    ASSERT_EQ(
        IwCurveIntersect(circle, circle.GetNaturalInterval(), *line, line->GetNaturalInterval(), 1e-6, found),
        IW_SUCCESS);
    // The line y = 1 touches the unit circle at (0,1). Around a tangent point many places are
    // within the tolerance, and they must be merged into one solution.
    ASSERT_EQ(found.GetSize(), 1u);
    IwPoint3d p;
    circle.EvaluatePoint(found[0].m_vStart[0], p);
    // The looser bound on x comes from the contact: the gap between circle and line grows as x
    // squared over 2, so at x = 0.001 it is only 5e-7, still within the tolerance of 1e-6.
    EXPECT_NEAR(p.x, 0, 1e-3);
    EXPECT_NEAR(p.y, 1, 1e-6);
}

TEST(CurveSearch, CoincidentArcsOverlap) {
    IwContext& context = GetKernelContext();
    IwCircle a(context, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 180, 2);
    IwCircle b(context, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 90, 270, 2);
    IwSolutionArray found;
    ASSERT_EQ(IwCurveIntersect(a, a.GetNaturalInterval(), b, b.GetNaturalInterval(), 1e-6, found),
              IW_SUCCESS);
    ASSERT_EQ(found.GetSize(), 1u);
    EXPECT_EQ(found[0].m_eType, IW_ST_INTERVAL);
    // The arcs are built in degrees, 0 to 180 and 90 to 270, but parameters are in radians. The
    // shared part, 90 to 180 degrees, therefore runs from half of pi to pi on the first arc.
    EXPECT_NEAR(found[0].m_vStart[0], M_PI / 2, 1e-6);
    EXPECT_NEAR(found[0].m_vEnd[0], M_PI, 1e-6);
}

TEST(CurveSearch, LoopMeetsItselfOnceAndACircleOnlyAtItsEnds) {
    // A cubic whose control polygon crosses itself makes one loop.
    CurvePtr loop = FromPoints({{0, 0, 0}, {4, 3, 0}, {-1, 3, 0}, {3, 0, 0}}, 3);
    IwSolutionArray found;
    ASSERT_EQ(IwCurveSelfIntersect(*loop, loop->GetNaturalInterval(), 1e-8, found), IW_SUCCESS);
    // The control points are symmetric about x = 1.5, so the curve crosses itself on that line, at
    // about 0.21 and 0.79 of its domain. One crossing is one solution holding both parameters, not
    // two with the parameters swapped.
    ASSERT_EQ(found.GetSize(), 1u);
    IwPoint3d p, q;
    loop->EvaluatePoint(found[0].m_vStart[0], p);
    loop->EvaluatePoint(found[0].m_vStart[1], q);
    EXPECT_LT(found[0].m_vStart[0], found[0].m_vStart[1]);
    EXPECT_LT(p.DistanceBetween(q), 1e-8);
    // Each point trivially meets itself at equal parameters, and its neighbours are within the
    // tolerance too. A clear gap shows that the solution is the true crossing.
    EXPECT_GT(found[0].m_vStart[1] - found[0].m_vStart[0], 0.1);

    IwCircle circle(GetKernelContext(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 360, 1);
    // The array is reused, so it is emptied to let the size check count this call's results alone.
    found.RemoveAll();
    ASSERT_EQ(IwCurveSelfIntersect(circle, circle.GetNaturalInterval(), 1e-8, found), IW_SUCCESS);
    ASSERT_EQ(found.GetSize(), 1u);
    // A full circle meets itself only where its end returns to its start, so the pair is 0 and two
    // pi.
    EXPECT_NEAR(found[0].m_vStart[0], 0, 1e-9);
    EXPECT_NEAR(found[0].m_vStart[1], 2 * M_PI, 1e-9);

    // The control points advance steadily in x, so the curve never turns back and cannot meet
    // itself. With 40 spans this also checks that joints between neighbouring pieces are not
    // reported as meetings.
    CurvePtr open = Wiggle(40, 5, false, 0.5);
    found.RemoveAll();
    ASSERT_EQ(IwCurveSelfIntersect(*open, open->GetNaturalInterval(), 1e-8, found), IW_SUCCESS);
    EXPECT_EQ(found.GetSize(), 0u);
}

} // namespace
