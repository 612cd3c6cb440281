// Local solves of one curve against another from seed parameters: closest places, meetings and the circle
// of a given radius touching both, checked against OpenCASCADE's extrema, exact forms and dense sampling.
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurveSearch.h"
#include "tests/kernel/CurveTestShapes.h"

#include <GeomAPI_ExtremaCurveCurve.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using test_curves::At;
using test_curves::CurvePtr;
using test_curves::MakeCurve;

IwVector3d Tangent(const IwCurve& curve, double t) {
    IwVector3d r[2];
    EXPECT_EQ(curve.Evaluate(t, 1, IW_EVAL_FROM_ABOVE, r), IW_SUCCESS);
    return r[1];
}

// A random curve of the degree wandering through the cube [0, 10]³ (flat at z = 0 when planar).
CurvePtr RandomCurve(std::mt19937& random, long degree, int spans, bool planar, bool rational) {
    std::uniform_real_distribution<double> coordinate(0, 10), weight(0.5, 2);
    std::vector<IwPoint3d> points;
    std::vector<double> weights;
    for (int i = 0; i < spans + degree; ++i) {
        points.push_back({coordinate(random), coordinate(random), planar ? 0 : coordinate(random)});
        if (rational)
            weights.push_back(weight(random));
    }
    return MakeCurve(points, degree, 0, 1, weights);
}

IwSolutionArray Solve(const IwCurve& a, const IwCurve& b, long operation, double tolerance, double sa,
                      double sb, double radius = 0, const IwVector3d* normal = nullptr) {
    IwSolutionArray found;
    EXPECT_EQ(a.LocalCurveSolve(a.GetNaturalInterval(), b, b.GetNaturalInterval(), operation, tolerance, sa,
                                sb, 0, radius, normal, found),
              IW_SUCCESS);
    return found;
}

// Seeded pairs of random space curves: the descent from any seeds ends at a local minimum of the distance
// (no sampled neighbour is nearer, the joining segment stands square to both curves inside their
// intervals); seeded from every basin of a sampled grid, the best it reaches is OpenCASCADE's smallest
// distance (or an end's, where the minimum sits at an end).
TEST(GeomLocalSolve, DescentEndsAtALocalMinimumAndItsBasinsReachTheGlobalOne) {
    std::mt19937 random(2025);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const long degree = 2 + trial % 3;
        CurvePtr a = RandomCurve(random, degree, 1 + trial % 5, false, trial % 4 == 3);
        CurvePtr b = RandomCurve(random, degree, 1 + trial % 7, false, trial % 5 == 4);
        const double sa = unit(random), sb = unit(random);
        IwSolutionArray found = Solve(*a, *b, IW_SO_MINIMIZE, 0, sa, sb);
        ASSERT_EQ(found.GetSize(), 1u);
        const double s = found[0].m_vEnd[0], t = found[0].m_vEnd[1];
        const double d = At(*a, s).DistanceBetween(At(*b, t));
        EXPECT_NEAR(found[0].m_dDistance, d, 1e-12);
        const IwPoint3d point(found[0].m_vEnd[2], found[0].m_vEnd[3], found[0].m_vEnd[4]);
        EXPECT_LT(point.DistanceBetween(At(*a, s)), 1e-12);
        const IwVector3d gap = At(*a, s) - At(*b, t);
        if (s > 1e-9 && s < 1 - 1e-9) {
            EXPECT_LT(std::fabs(gap.Dot(Tangent(*a, s).Unit())), 1e-8 * std::max(1.0, d));
        }
        if (t > 1e-9 && t < 1 - 1e-9) {
            EXPECT_LT(std::fabs(gap.Dot(Tangent(*b, t).Unit())), 1e-8 * std::max(1.0, d));
        }
        for (double ds : {-1e-3, 0.0, 1e-3})
            for (double dt : {-1e-3, 0.0, 1e-3}) {
                const double ns = std::clamp(s + ds, 0.0, 1.0), nt = std::clamp(t + dt, 0.0, 1.0);
                EXPECT_GE(At(*a, ns).DistanceBetween(At(*b, nt)), d - 1e-12);
            }

        // Every cell of a 200 × 200 grid nearer than its eight neighbours seeds a descent; the best of them
        // is the global minimum.
        constexpr int n = 200;
        std::vector<IwPoint3d> pa, pb;
        for (int i = 0; i <= n; ++i)
            pa.push_back(At(*a, double(i) / n)), pb.push_back(At(*b, double(i) / n));
        auto grid = [&](int i, int j) { return pa[i].DistanceBetween(pb[j]); };
        double best = HUGE_VAL;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                bool lowest = true;
                for (int di = -1; di <= 1 && lowest; ++di)
                    for (int dj = -1; dj <= 1 && lowest; ++dj)
                        if ((di || dj) && i + di >= 0 && i + di <= n && j + dj >= 0 && j + dj <= n)
                            lowest = grid(i, j) <= grid(i + di, j + dj);
                if (!lowest)
                    continue;
                IwSolutionArray local = Solve(*a, *b, IW_SO_MINIMIZE, 0, double(i) / n, double(j) / n);
                ASSERT_EQ(local.GetSize(), 1u);
                best = std::min(best, local[0].m_dDistance);
            }
        GeomAPI_ExtremaCurveCurve extrema(a->GetGeomCurve(), b->GetGeomCurve(), 0, 1, 0, 1);
        double reference =
            std::min({pa.front().DistanceBetween(pb.front()), pa.front().DistanceBetween(pb.back()),
                      pa.back().DistanceBetween(pb.front()), pa.back().DistanceBetween(pb.back())});
        if (extrema.NbExtrema() > 0)
            reference = std::min(reference, extrema.LowerDistance());
        // The ends of each curve against the other: the minimum may sit at one end of one curve only.
        for (const IwCurve* curve :
             {static_cast<const IwCurve*>(a.get()), static_cast<const IwCurve*>(b.get())})
            for (double end : {0.0, 1.0}) {
                const IwCurve& other = curve == a.get() ? *b : *a;
                IwSolutionArray closest;
                ASSERT_EQ(other.GlobalPointSolve(other.GetNaturalInterval(), IW_SO_MINIMIZE, At(*curve, end),
                                                 1e-12, nullptr, nullptr, closest),
                          IW_SUCCESS);
                for (const IwSolution& c : closest)
                    reference = std::min(reference, c.m_dDistance);
            }
        EXPECT_NEAR(best, reference, 1e-9);
    }
}

// Two crossings a few degrees apart (a line cutting a shallow cap off a circle): a seed near either one
// finds that one, and a meeting is reported only within the tolerance.
TEST(GeomLocalSolve, IntersectFindsTheCrossingNearItsSeed) {
    const double radius = 10, half = 2 * M_PI / 180; // a 4° cap around the top of the circle
    const double s = 1 / std::sqrt(2.0);
    // The circle's top quarter, from 45° to 135°, as one rational quadratic.
    CurvePtr arc =
        MakeCurve({{radius * s, radius * s, 0}, {0, 2 * radius * s, 0}, {-radius * s, radius * s, 0}}, 2, 0,
                  1, {1, s, 1});
    const double y = radius * std::cos(half), x = radius * std::sin(half);
    CurvePtr line = MakeCurve({{-2 * x, y, 0}, {2 * x, y, 0}}, 1);
    for (double side : {-1.0, 1.0}) {
        SCOPED_TRACE(side);
        const IwPoint3d expected(side * x, y, 0);
        IwSolutionArray closest;
        ASSERT_EQ(arc->GlobalPointSolve(arc->GetNaturalInterval(), IW_SO_MINIMIZE, expected, 1e-12, nullptr,
                                        nullptr, closest),
                  IW_SUCCESS);
        ASSERT_EQ(closest.GetSize(), 1u);
        const double exactArc = closest[0].m_vEnd[0], exactLine = 0.5 + side * 0.25;
        IwSolutionArray found =
            Solve(*arc, *line, IW_SO_INTERSECT, 1e-9, exactArc - side * 0.01, exactLine + side * 0.1);
        ASSERT_EQ(found.GetSize(), 1u);
        EXPECT_LT(At(*arc, found[0].m_vEnd[0]).DistanceBetween(expected), 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[1], exactLine, 1e-9);
    }
    // A line above the circle does not meet it: nothing found, though the descent itself succeeds.
    CurvePtr above = MakeCurve({{-1, radius + 1, 0}, {1, radius + 1, 0}}, 1);
    EXPECT_TRUE(Solve(*arc, *above, IW_SO_INTERSECT, 1e-6, 0.5, 0.5).IsEmpty());
    IwSolutionArray nearest = Solve(*arc, *above, IW_SO_MINIMIZE, 1e-6, 0.4, 0.9);
    ASSERT_EQ(nearest.GetSize(), 1u);
    EXPECT_NEAR(nearest[0].m_dDistance, 1, 1e-9);
}

// Random planar curves that cross: seeds one percent off a crossing found by the intersector come back to
// it.
TEST(GeomLocalSolve, IntersectFromNearbySeedsAgreesWithTheIntersector) {
    std::mt19937 random(77);
    int checked = 0;
    for (int trial = 0; trial < 30; ++trial) {
        CurvePtr a = RandomCurve(random, 3, 4, true, trial % 3 == 0);
        CurvePtr b = RandomCurve(random, 2 + trial % 4, 3, true, false);
        IwSolutionArray crossings;
        ASSERT_EQ(IwCurveIntersect(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), 1e-9, crossings),
                  IW_SUCCESS);
        for (const IwSolution& c : crossings) {
            if (c.m_eType != IW_ST_POINT)
                continue;
            const double ta = c.m_vStart[0], tb = c.m_vStart[1];
            // Tangential touches are not a local solve's business.
            const double sine = Tangent(*a, ta).Unit().Cross(Tangent(*b, tb).Unit()).Length();
            if (sine < 0.2)
                continue;
            IwSolutionArray found = Solve(*a, *b, IW_SO_INTERSECT, 1e-9, ta + 0.002, tb - 0.002);
            ASSERT_EQ(found.GetSize(), 1u) << trial;
            EXPECT_NEAR(found[0].m_vEnd[0], ta, 1e-7);
            EXPECT_NEAR(found[0].m_vEnd[1], tb, 1e-7);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// The circle of radius r touching two lines at right angles, and a line and a circle: exact centres, on the
// sides the seeds point to.
TEST(GeomLocalSolve, TangentCircleOfExactFigures) {
    CurvePtr xAxis = MakeCurve({{-5, 0, 0}, {5, 0, 0}}, 1, -5, 5);
    CurvePtr yAxis = MakeCurve({{0, -5, 0}, {0, 5, 0}}, 1, -5, 5);
    struct Case {
        double sa, sb, cx, cy;
    } cases[] = {{1, 1, 0.5, 0.5}, {-1, 1, -0.5, 0.5}, {-1, -1, -0.5, -0.5}, {1, -1, 0.5, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sa << ", " << c.sb);
        IwSolutionArray found = Solve(*xAxis, *yAxis, IW_SO_TANGENT_CIRCLE, 1e-10, c.sa, c.sb, 0.5);
        ASSERT_EQ(found.GetSize(), 1u);
        EXPECT_NEAR(found[0].m_vEnd[0], c.cx, 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[1], c.cy, 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[2], c.cx, 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[3], c.cy, 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[4], 0, 1e-12);
    }
    // The unit circle about (3, 2) and the x axis, radius 1: centres at (3 ± √3, 1), touching the circle
    // from outside.
    const double s = 1 / std::sqrt(2.0);
    CurvePtr circle = MakeCurve(
        {{4, 2, 0}, {4, 3, 0}, {3, 3, 0}, {2, 3, 0}, {2, 2, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {4, 2, 0}},
        2, 0, 1, {1, s, 1, s, 1, s, 1, s, 1});
    // Uniform knots would not make a circle of those nine points: set the circle's own knots.
    const double knots[] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    std::vector<double> values;
    const double xy[9][2] = {{4, 2}, {4, 3}, {3, 3}, {2, 3}, {2, 2}, {2, 1}, {3, 1}, {4, 1}, {4, 2}};
    for (int i = 0; i < 9; ++i) {
        const double w = i % 2 ? s : 1;
        values.insert(values.end(), {xy[i][0] * w, xy[i][1] * w, 0, w});
    }
    ASSERT_EQ(circle->SetExpert(3, 2, 5, 0, 12, knots, true, 4, values.data()), IW_SUCCESS);
    for (double side : {-1.0, 1.0}) {
        // Seeds: the circle's lowest point region and the x axis near the expected touching point.
        const double seedOnCircle = side < 0 ? 0.6 : 0.9;
        IwSolutionArray found = Solve(*circle, *xAxis, IW_SO_TANGENT_CIRCLE, 1e-10, seedOnCircle,
                                      3 + side * std::sqrt(3.0) + 0.2, 1.0);
        ASSERT_EQ(found.GetSize(), 1u) << side;
        EXPECT_NEAR(found[0].m_vEnd[2], 3 + side * std::sqrt(3.0), 1e-9);
        EXPECT_NEAR(found[0].m_vEnd[3], 1, 1e-9);
        const IwPoint3d centre(found[0].m_vEnd[2], found[0].m_vEnd[3], found[0].m_vEnd[4]);
        EXPECT_NEAR(centre.DistanceBetween(IwPoint3d(3, 2, 0)), 2, 1e-9);
        EXPECT_NEAR(At(*circle, found[0].m_vEnd[0]).DistanceBetween(centre), 1, 1e-9);
    }
}

// Random planar curves and radii: whenever a circle is found it touches both curves at the reported
// parameters (at the radius, square to each tangent), and most seeds near a touching pair find one.
TEST(GeomLocalSolve, TangentCircleTouchesRandomCurves) {
    std::mt19937 random(4242);
    std::uniform_real_distribution<double> unit(0, 1), size(0.3, 2);
    const IwVector3d up(0, 0, 1);
    int found = 0;
    for (int trial = 0; trial < 60; ++trial) {
        CurvePtr a = RandomCurve(random, 3, 2, true, trial % 4 == 1);
        CurvePtr b = RandomCurve(random, 2, 2, true, false);
        const double r = size(random);
        IwSolutionArray solutions = Solve(*a, *b, IW_SO_TANGENT_CIRCLE, 1e-9, unit(random), unit(random), r,
                                          trial % 2 ? &up : nullptr);
        if (solutions.IsEmpty())
            continue;
        ++found;
        const double s = solutions[0].m_vEnd[0], t = solutions[0].m_vEnd[1];
        const IwPoint3d centre(solutions[0].m_vEnd[2], solutions[0].m_vEnd[3], solutions[0].m_vEnd[4]);
        for (auto [curve, u] : {std::pair<const IwCurve*, double>{a.get(), s}, {b.get(), t}}) {
            const IwVector3d towards = centre - At(*curve, u);
            EXPECT_NEAR(towards.Length(), r, 2e-9) << trial;
            EXPECT_LT(std::fabs(towards.Unit().Dot(Tangent(*curve, u).Unit())), 1e-8) << trial;
        }
    }
    EXPECT_GT(found, 15);
}

TEST(GeomLocalSolve, BadArgumentsFailAndAnEmptyCurveIsReported) {
    CurvePtr line = MakeCurve({{0, 0, 0}, {1, 0, 0}}, 1);
    IwSolutionArray found;
    const IwExtent1d unit(0, 1);
    EXPECT_EQ(line->LocalCurveSolve(unit, *line, unit, IW_SO_MAXIMIZE, 0, 0, 0, 0, 0, nullptr, found),
              IW_ERR_NOT_SUPPORTED);
    EXPECT_EQ(line->LocalCurveSolve(unit, *line, unit, IW_SO_TANGENT_CIRCLE, 0, 0, 0, 0, 0, nullptr, found),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(line->LocalCurveSolve(unit, *line, unit, IW_SO_MINIMIZE, 0, NAN, 0, 0, 0, nullptr, found),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(
        line->LocalCurveSolve(IwExtent1d(1, 0), *line, unit, IW_SO_MINIMIZE, 0, 0, 0, 0, 0, nullptr, found),
        IW_ERR_BAD_ARGUMENT);
    IwBSplineCurve empty(GetKernelContext());
    EXPECT_EQ(line->LocalCurveSolve(unit, empty, unit, IW_SO_MINIMIZE, 0, 0, 0, 0, 0, nullptr, found),
              IW_ERR_EMPTY_OBJECT);
    EXPECT_TRUE(found.IsEmpty());
    // A tangent circle needs a plane: two lines along one line give none, so nothing is found.
    CurvePtr along = MakeCurve({{2, 0, 0}, {3, 0, 0}}, 1);
    EXPECT_TRUE(Solve(*line, *along, IW_SO_TANGENT_CIRCLE, 1e-9, 0.5, 0.5, 1).IsEmpty());
}

} // namespace
