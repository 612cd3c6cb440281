// Curve objects against B-reps, faces, other curves seen along a view and themselves; crossings, split
// parameters and the parameter minimiser across a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

std::vector<double> Xs(const Curve* curve, const std::vector<double>& ts) {
    std::vector<double> xs;
    for (double t : ts)
        xs.push_back(curve->EvaluatePoint(t).x);
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST(CurveIntersectionObjects, LineThroughABoxAndOneOfItsFaces) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 2, 2, 2));
    ASSERT_TRUE(box);
    CurveRef line(CreateLineObject({-1, 1, 1}, {3, 1, 1}));
    std::vector<double> ts;
    GetCurveIntersectionParameters(line.Get(), box.Get(), ts);
    const std::vector<double> xs = Xs(line.Get(), ts);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 0, 1e-7);
    EXPECT_NEAR(xs[1], 2, 1e-7);

    // Only the face at x = 2 is pierced by the line's part beyond it.
    size_t piercedFaces = 0;
    for (Face* face : box->GetFaces()) {
        std::vector<double> onFace;
        GetCurveIntersectionParameters(line.Get(), face, onFace);
        for (double t : onFace)
            EXPECT_TRUE(std::abs(line->EvaluatePoint(t).x) < 1e-7 ||
                        std::abs(line->EvaluatePoint(t).x - 2) < 1e-7);
        piercedFaces += onFace.size();
    }
    EXPECT_EQ(piercedFaces, 2u);

    CurveRef outside(CreateLineObject({-1, 5, 1}, {3, 5, 1}));
    ts.clear();
    GetCurveIntersectionParameters(outside.Get(), box.Get(), ts);
    EXPECT_TRUE(ts.empty());
}

TEST(CurveIntersectionObjects, ApparentCrossingOnlyWhenAskedAndOutOfPlane) {
    CurveRef low(CreateLineObject({-1, 0, 0}, {1, 0, 0}));
    CurveRef high(CreateLineObject({0, -1, 1}, {0, 1, 1}));
    const ParamPlane top;
    std::vector<double> ts;
    GetCurveIntersectionParameters(low.Get(), high.Get(), false, top, ts);
    EXPECT_TRUE(ts.empty());
    GetCurveIntersectionParameters(low.Get(), high.Get(), true, top, ts);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_NEAR(low->EvaluatePoint(ts[0]).x, 0, 1e-9);

    // Seen from the front (along y) the two do not cross.
    ParamPlane front;
    front.xAxis = {1, 0, 0};
    front.yAxis = {0, 0, 1};
    front.zAxis = {0, -1, 0};
    ts.clear();
    GetCurveIntersectionParameters(low.Get(), high.Get(), true, front, ts);
    EXPECT_TRUE(ts.empty());

    // Both in the view plane and apart: nothing apparent either.
    CurveRef other(CreateLineObject({0, 1, 0}, {0, 3, 0}));
    ts.clear();
    GetCurveIntersectionParameters(low.Get(), other.Get(), true, top, ts);
    EXPECT_TRUE(ts.empty());

    // A real interior crossing ends the search before any apparent one.
    CurveRef crossing(CreateLineObject({0.5, -1, 0}, {0.5, 1, 0}));
    ts.clear();
    GetCurveIntersectionParameters(low.Get(), crossing.Get(), true, top, ts);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_NEAR(low->EvaluatePoint(ts[0]).x, 0.5, 1e-9);
}

TEST(CurveIntersectionObjects, SelfIntersectionsSkipTheSeam) {
    CurveRef circle(CreateCircleObject(ParamPlane(), 2, nullptr));
    std::vector<double> ts;
    GetCurveSelfIntersectionParameters(circle.Get(), ts);
    EXPECT_TRUE(ts.empty());

    // A figure eight crosses itself once at the origin: both parameters are reported.
    const Point3d eight[] = {{1, 1, 0}, {2, 0, 0}, {1, -1, 0}, {-1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}};
    CurveRef figure(CreateClosedCurveFromControlPoints(eight, 6, 3));
    ASSERT_TRUE(figure);
    GetCurveSelfIntersectionParameters(figure.Get(), ts);
    ASSERT_EQ(ts.size(), 2u);
    EXPECT_GT(std::abs(ts[0] - ts[1]), 0.1);
    for (double t : ts)
        EXPECT_LT(figure->EvaluatePoint(t).Length(), 1e-6);
}

// A line cutting a shallow cap off a circle crosses it twice, the crossings a cap's width apart at half the
// cap's angle: both are found at the production tolerance, wherever the cap lies on the circle.
TEST(CurveIntersectionObjects, LineCuttingAShallowCapMeetsTheCircleTwice) {
    const double radius = 10;
    CurveRef circle(CreateCircleObject(ParamPlane(), radius, nullptr));
    ASSERT_TRUE(circle);
    for (double capDegrees : {2.0, 4.0, 8.0, 12.0, 30.0})
        for (int position = 0; position < 72; ++position) {
            const double middle = position * 5.0 * M_PI / 180 + 0.01, half = 0.5 * capDegrees * M_PI / 180;
            const Point3d first(radius * std::cos(middle - half), radius * std::sin(middle - half), 0);
            const Point3d second(radius * std::cos(middle + half), radius * std::sin(middle + half), 0);
            const Point3d along = second - first;
            CurveRef line(CreateLineObject(first - along * 0.5, second + along * 0.5));
            std::vector<double> ts;
            GetCurveIntersectionParameters(circle.Get(), line.Get(), ts);
            ASSERT_EQ(ts.size(), 2u) << capDegrees << "° cap at " << position * 5 << "°";
            std::vector<Point3d> found = {circle->EvaluatePoint(ts[0]), circle->EvaluatePoint(ts[1])};
            if (PointDistance(found[0], first) > PointDistance(found[1], first))
                std::swap(found[0], found[1]);
            EXPECT_LT(PointDistance(found[0], first), 1e-6) << capDegrees << "° cap at " << position * 5;
            EXPECT_LT(PointDistance(found[1], second), 1e-6) << capDegrees << "° cap at " << position * 5;
        }
}

// One quadratic piece arching over a line crosses it twice at about 6.7°, its chord parallel to the line.
TEST(CurveIntersectionObjects, QuadraticArchCrossesALineTwice) {
    const Point3d arch[] = {{0, -0.1, 0}, {5, 0.6, 0}, {10, -0.1, 0}};
    CurveRef curve(CreateCurveObjectFromIwCurve(CurveFromControlPoints(arch, 3, 2), nullptr, false, true));
    CurveRef line(CreateLineObject({-1, 0, 0}, {11, 0, 0}));
    ASSERT_TRUE(curve && line);
    std::vector<double> ts;
    GetCurveIntersectionParameters(curve.Get(), line.Get(), ts);
    ASSERT_EQ(ts.size(), 2u);
    // y(u) = -0.1 + 1.4 u - 1.4 u², x = 10 u.
    const double offset = std::sqrt(1.4) / 2.8;
    std::vector<double> xs = Xs(curve.Get(), ts);
    EXPECT_NEAR(xs[0], 10 * (0.5 - offset), 1e-7);
    EXPECT_NEAR(xs[1], 10 * (0.5 + offset), 1e-7);
}

struct CrossingCase {
    const char* name;
    Point3d a0, a1, b0, b1;
    size_t crossings;
};

TEST(CurveIntersectionObjects, CrossingsOfLines) {
    const CrossingCase cases[] = {
        {"interior crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 1},
        {"meeting at the ends", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, 1},
        {"apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0},
    };
    for (const CrossingCase& c : cases) {
        CurveRef a(CreateLineObject(c.a0, c.a1)), b(CreateLineObject(c.b0, c.b1));
        std::vector<double> ta, tb;
        FindCurveCurveCrossings(a->GetIwCurve(), b->GetIwCurve(), ta, tb);
        EXPECT_EQ(ta.size(), c.crossings) << c.name;
        EXPECT_EQ(tb.size(), ta.size()) << c.name;
        for (size_t i = 0; i < ta.size(); ++i)
            EXPECT_LT(PointDistance(a->EvaluatePoint(ta[i]), b->EvaluatePoint(tb[i])), 1e-9) << c.name;
    }
}

TEST(CurveIntersectionObjects, CrossingsSkipTheInsideOfOverlaps) {
    // Two arcs on one circle overlap from 90° to 180°: only the overlap's ends remain.
    ParamPlane frame;
    CurveRef a(CreateArcObject(frame, 2, 0, 180, nullptr)), b(CreateArcObject(frame, 2, 90, 270, nullptr));
    ASSERT_TRUE(a && b);
    std::vector<double> ta, tb;
    FindCurveCurveCrossings(a->GetIwCurve(), b->GetIwCurve(), ta, tb);
    ASSERT_EQ(ta.size(), 2u);
    const IwExtent1d ia = a->GetIwCurve()->GetNaturalInterval();
    const IwExtent1d ib = b->GetIwCurve()->GetNaturalInterval();
    for (size_t i = 0; i < ta.size(); ++i) {
        const bool atEnd = std::abs(ta[i] - ia.GetMin()) < 1e-9 || std::abs(ta[i] - ia.GetMax()) < 1e-9 ||
                           std::abs(tb[i] - ib.GetMin()) < 1e-9 || std::abs(tb[i] - ib.GetMax()) < 1e-9;
        EXPECT_TRUE(atEnd) << ta[i] << " " << tb[i];
    }
}

TEST(CurveIntersectionObjects, SplitParametersAtEndsOrMergedReportNoCut) {
    CurveRef line(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    const IwExtent1d iv = line->GetIwCurve()->GetNaturalInterval();
    const double t0 = iv.GetMin(), t1 = iv.GetMax(), span = t1 - t0;
    struct Case {
        std::vector<double> in;
        bool cuts;
        size_t left;
    } cases[] = {
        {{t0}, false, 1},
        {{t0, t1}, false, 2},
        {{t1, t0}, false, 2},
        {{t0 + 0.5 * span, t0 + 0.5 * span + 1e-9 * span}, true, 1},
        {{t0 + 0.25 * span, t0 + 0.75 * span}, true, 2},
        {{t0 - 0.1 * span}, false, 1},
    };
    for (Case& c : cases) {
        std::vector<double> ts = c.in;
        EXPECT_EQ(PrepareSplitParameters(ts, line.Get()), c.cuts) << c.in.size();
        EXPECT_EQ(ts.size(), c.left);
    }
    std::vector<double> none;
    EXPECT_FALSE(PrepareSplitParameters(none, line.Get()));
    // A closed curve needs two cuts.
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    std::vector<double> one{circle->GetIwCurve()->GetNaturalInterval().GetMid()};
    EXPECT_FALSE(PrepareSplitParameters(one, circle.Get()));
}

class DistanceToPoint : public CurveParameterObjective {
public:
    explicit DistanceToPoint(Point3d p) : m_p(p) {}
    double Value(const std::vector<const IwCurve*>& curves, const std::vector<double>& t) override {
        IwPoint3d q;
        curves[0]->EvaluatePoint(t[0], q);
        return PointDistance(FromIwPoint(q), m_p);
    }
    bool Accept(const std::vector<const IwCurve*>&, const std::vector<double>&) override { return m_accept; }
    bool m_accept = true;

private:
    Point3d m_p;
};

TEST(CurveIntersectionObjects, MinimiserCrossesTheSeamOfAClosedCurve) {
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    const IwBSplineCurve* kc = circle->GetIwCurve();
    const IwExtent1d iv = kc->GetNaturalInterval();
    // Start just after the seam; the target lies just before it.
    const Point3d target(std::cos(-0.2) * 1.5, std::sin(-0.2) * 1.5, 0);
    DistanceToPoint objective(target);
    std::vector<double> t{iv.GetMin() + 0.05 * iv.GetLength()};
    ASSERT_TRUE(MinimizeOverCurveParameters({kc}, t, objective));
    // The answer lies in the copy before the curve; one period on it is the same place.
    EXPECT_LT(t[0], iv.GetMin());
    IwPoint3d p;
    kc->EvaluatePoint(t[0] + iv.GetLength(), p);
    EXPECT_NEAR(std::atan2(p.y, p.x), -0.2, 1e-4);

    // Refused by the final check: the start value stays.
    objective.m_accept = false;
    std::vector<double> kept{iv.GetMin() + 0.05 * iv.GetLength()};
    EXPECT_FALSE(MinimizeOverCurveParameters({kc}, kept, objective));
    EXPECT_EQ(kept[0], iv.GetMin() + 0.05 * iv.GetLength());

    // An open curve keeps to its interval.
    CurveRef line(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    DistanceToPoint beyond(Point3d(5, 1, 0));
    std::vector<double> u{line->GetIwCurve()->GetNaturalInterval().GetMid()};
    objective.m_accept = true;
    ASSERT_TRUE(MinimizeOverCurveParameters({line->GetIwCurve()}, u, beyond));
    EXPECT_NEAR(line->EvaluatePoint(u[0]).x, 1, 1e-4);
}

} // namespace
