// Shape builders, derived copies, intersections, split parameters, grips and orientation of curve objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using CurveRef = CComClassPtr<Curve>;

// Wraps the new object at once, so the tests need no clean-up of their own.
CurveRef Polyline(std::vector<Point3d> p) {
    return CurveRef(CreatePolylineObject(p.data(), p.size()));
}

// Fewer than three sides are raised to three instead of being refused, unlike the star below,
// which gives null for zero points.
TEST(CurveBuilders, PolygonHasAtLeastThreeSides) {
    struct Case {
        int asked;
        size_t sides;
    } cases[] = {{0, 3}, {1, 3}, {2, 3}, {5, 5}, {8, 8}};
    for (const Case& c : cases) {
        CurveRef polygon(CreateRegularPolygonObject(ParamPlane(), 2, c.asked, false));
        ASSERT_TRUE(polygon);
        EXPECT_EQ(polygon->GetSegmentCount(), c.sides) << c.asked;
        EXPECT_TRUE(polygon->IsClosed());
        // Inscribed: the first corner lies on the circle itself, on the plane's x axis.
        EXPECT_NEAR(polygon->GetStartPoint().x, 2, 1e-12);
    }
    // Circumscribed: every side touches the circle of the radius.
    CurveRef square(CreateRegularPolygonObject(ParamPlane(), 1, 4, true));
    for (const auto& s : square->GetSegments())
        EXPECT_NEAR(MidPoint(s->GetStartPoint(), s->GetEndPoint()).Length(), 1, 1e-12);
}

// Five points give ten sides, as outer and inner corners take turns. The second side starts at the
// first inner corner, at radius 1.
TEST(CurveBuilders, StarAlternatesRadii) {
    CurveRef star(CreateStarPolygonObject(ParamPlane(), 2, 1, 5));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->GetSegmentCount(), 10u);
    EXPECT_NEAR(star->GetSegment(1)->GetStartPoint().Length(), 1, 1e-12);
    EXPECT_EQ(CreateStarPolygonObject(ParamPlane(), 2, 1, 0), nullptr);
}

TEST(CurveBuilders, RectangleWithNegativeWidth) {
    CurveRef r(CreateRectangleObject(ParamPlane(), -2, 3));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetSegmentCount(), 4u);
    std::vector<Point3d> corners;
    for (const auto& s : r->GetSegments())
        corners.push_back(s->GetStartPoint());
    // The corners are reordered for the negative width: they start at x = -2 and still run
    // counterclockwise. Going from the origin to (-2, 0) first would turn the rectangle clockwise.
    std::vector<Point3d> expected = {{-2, 0, 0}, {0, 0, 0}, {0, 3, 0}, {-2, 3, 0}};
    EXPECT_EQ(corners, expected);
    EXPECT_TRUE(r->IsClosed());
}

// A radius that is too large is cut to half the shorter side: 5 on a 10 by 4 rectangle becomes 2,
// the short sides vanish, and 2 lines and 4 arcs remain. On the 4 by 4 square with radius 2 all
// straight sides vanish. A radius near zero gives plain corners, a negative one no curve.
TEST(CurveBuilders, RoundedRectangles) {
    struct Case {
        double w, h, r;
        int segments;  // -1: null
        double radius; // of the corner arcs (0: none)
    } cases[] = {
        {10, 4, 5, 6, 2}, {10, 4, 1e-13, 4, 0}, {10, 4, -1, -1, 0}, {10, 4, 1, 8, 1}, {4, 4, 2, 4, 2}};
    for (const Case& c : cases) {
        CurveRef r(CreateRoundedRectangleObject(ParamPlane(), c.w, c.h, c.r));
        if (c.segments < 0) {
            EXPECT_FALSE(r) << c.r;
            continue;
        }
        ASSERT_TRUE(r) << c.r;
        EXPECT_EQ(r->GetSegmentCount(), static_cast<size_t>(c.segments)) << c.r;
        EXPECT_TRUE(r->IsClosed()) << c.r;
        size_t arcs = 0;
        for (const auto& s : r->GetSegments()) {
            ParamPlane frame;
            double radius = 0, sweep = 0;
            // Straight sides answer false here, which separates them from the corner arcs.
            if (!s->GetArcData(frame, radius, sweep))
                continue;
            ++arcs;
            EXPECT_NEAR(radius, c.radius, 1e-9) << c.r;
        }
        EXPECT_EQ(arcs, c.radius > 0 ? 4u : 0u) << c.r;
    }
}

TEST(CurveBuilders, ArcThroughPointsRunsThroughTheMiddlePoint) {
    // Clockwise input: the arc still passes through the middle point.
    CurveRef arc(CreateArcObjectThroughPoints({-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, nullptr));
    ASSERT_TRUE(arc);
    double t = 0, closest = 0;
    // The closest parameter always exists, so the distance check further down is what proves that
    // the arc passes through the point and does not take the other way round.
    ASSERT_TRUE(arc->GetClosestParameter({0, 1, 0}, closest));
    EXPECT_TRUE(arc->GetParameterOfPoint(arc->EvaluatePoint(closest), t));
    EXPECT_NEAR(PointDistance(arc->EvaluatePoint(closest), {0, 1, 0}), 0, 1e-9);
    // Three points on a line define no circle, and a radius of 1e-13 is too small for one; both
    // give null.
    EXPECT_FALSE(CreateArcObjectThroughPoints({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, nullptr));
    EXPECT_FALSE(CreateCircleObject(ParamPlane(), 1e-13, nullptr));
}

TEST(CurveBuilders, SplitAtIntervals) {
    CurveRef p = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // An interval wholly outside the domain gives null, not an empty curve.
    EXPECT_FALSE(CurveRef(CreateCurveObjectSplitAt(p.Get(), IwExtent1d(-5, -1))));
    CurveRef one(CreateCurveObjectSplitAt(p.Get(), IwExtent1d(1, 2)));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->GetSegmentCount(), 1u);
    // The part keeps the parameters it had in the source and does not start again at 0.
    EXPECT_EQ(one->GetSegment(0)->GetDomain(), IwExtent1d(1, 2));
    // Cuts through the first and the last segment: half of one, the whole middle one and half of
    // the other make three.
    CurveRef part(CreateCurveObjectSplitAt(p.Get(), IwExtent1d(0.5, 2.5)));
    ASSERT_EQ(part->GetSegmentCount(), 3u);
    EXPECT_NEAR(part->GetStartPoint().x, 0.5, 1e-12);
    EXPECT_NEAR(part->GetEndPoint().x, 2.5, 1e-12);
}

TEST(CurveBuilders, SplitAtParametersAndBreaks) {
    CurveRef line(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    std::vector<Curve*> pieces;
    IwExtent1d d = line->GetDomain();
    // Evaluate turns a fraction of the domain into a parameter, so the cuts fall at x = 3 and x =
    // 7 whatever the line's parametrisation.
    SplitCurveObjectAtParameters(line.Get(), {d.Evaluate(0.3), d.Evaluate(0.7)}, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    // The pieces come back as raw pointers; they are wrapped before the checks that read them.
    std::vector<CurveRef> held(pieces.begin(), pieces.end());
    EXPECT_NEAR(held[1]->GetStartPoint().x, 3, 1e-9);
    EXPECT_NEAR(held[2]->GetEndPoint().x, 10, 1e-9);

    // A break at the very start would make an empty segment, so the result still has one segment,
    // but it is a curve and not null.
    CurveRef unchanged(InsertCurveBreak(line.Get(), d.GetMin()));
    EXPECT_EQ(unchanged->GetSegmentCount(), 1u);
    CurveRef broken(InsertCurveBreak(line.Get(), d.Evaluate(0.5)));
    EXPECT_EQ(broken->GetSegmentCount(), 2u);
}

// On a closed curve two cuts give two pieces, not three: the part before the first cut and the
// part after the last are one piece across the seam. So the first runs from the top (y = 1) to the
// bottom, and the second from there past the old start back to the top.
TEST(CurveBuilders, SplitClosedCurveAtTwoParameters) {
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    IwExtent1d d = circle->GetDomain();
    std::vector<Curve*> pieces;
    SplitCurveObjectAtParameters(circle.Get(), {d.Evaluate(0.25), d.Evaluate(0.75)}, pieces);
    std::vector<CurveRef> held(pieces.begin(), pieces.end());
    ASSERT_EQ(held.size(), 2u);
    EXPECT_NEAR(held[0]->GetStartPoint().y, 1, 1e-9);
    EXPECT_NEAR(held[0]->GetEndPoint().y, -1, 1e-9);
    EXPECT_NEAR(held[1]->GetEndPoint().y, 1, 1e-9);
}

TEST(CurveBuilders, ReverseAndTransform) {
    CurveRef p = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    p->SetName(u"r");
    CurveRef rev(CreateReversedCurveObject(p.Get()));
    EXPECT_EQ(rev->GetStartPoint(), Point3d(1, 2, 0));
    EXPECT_EQ(rev->GetEndPoint(), Point3d(0, 0, 0));
    // The name goes along with the derived copy.
    EXPECT_EQ(rev->GetName(), u"r");
    CurveRef moved(CreateTransformedCurveObject(p.Get(), Matrix4d::Translation({0, 0, 1})));
    EXPECT_EQ(moved->GetEndPoint(), Point3d(1, 2, 1));
}

TEST(CurveBuilders, MergeCollinearLines) {
    CurveRef p = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 3, 0}});
    CurveRef merged(MergeCollinearLineSegments(p.Get()));
    // The first two lines share the x direction and the last two the y direction, so four segments
    // become two.
    ASSERT_EQ(merged->GetSegmentCount(), 2u);
    EXPECT_EQ(merged->GetSegment(0)->GetEndPoint(), Point3d(2, 0, 0));
    // A closed square whose seam splits a side.
    CurveRef square = Polyline({{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}});
    CurveRef four(MergeCollinearLineSegments(square.Get()));
    EXPECT_EQ(four->GetSegmentCount(), 4u);
    EXPECT_TRUE(four->IsClosed());
}

TEST(CurveBuilders, JoinMergesNearlyTangentNeighbours) {
    // Lines meeting at 2° join into one segment when turning the second onto the first moves it by no more
    // than the tolerance; long lines keep their visible corner, and 4° is beyond the join angle.
    struct Case {
        double degrees, length;
        size_t segments;
    } cases[] = {{2, 0.05, 1}, {4, 0.05, 2}, {2, 1, 2}, {0.01, 1, 1}};
    for (const Case& c : cases) {
        const double a = c.degrees * kPi / 180, l = c.length;
        // The second line leaves the first at angle a. Turning it straight moves its end by
        // 2·l·sin(a/2): about 0.0017 for 2° and length 0.05, but about 0.035 for 2° and length 1.
        const Point3d end(l + l * std::cos(a), l * std::sin(a), 0);
        std::vector<IwBSplineCurve*> curves = {CreateLineSegmentCurve({0, 0, 0}, {l, 0, 0}, 3),
                                               CreateLineSegmentCurve({l, 0, 0}, end, 3)};
        CurveRef joined(JoinCurvesToObject(curves));
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->GetSegmentCount(), c.segments) << c.degrees << " " << l;
        // The far end has to stay in place even when both lines become one segment.
        EXPECT_NEAR(PointDistance(joined->GetEndPoint(), end), 0, 1e-9);
        // Wherever it joined, the shape stays within the tolerance of the corner point.
        double t = 0;
        ASSERT_TRUE(joined->GetClosestParameter({l, 0, 0}, t));
        EXPECT_LE(PointDistance(joined->EvaluatePoint(t), {l, 0, 0}), GetGeometryTolerance()) << c.degrees;
    }
    // A list holding nothing but a null curve gives no object.
    EXPECT_FALSE(JoinCurvesToObject({nullptr}));
}

TEST(CurveBuilders, LengthParameterisedCopyChainsIntervals) {
    CurveRef p = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    CurveRef c(CreateLengthParameterizedCopy(p.Get()));
    // Each interval is as long as its segment and starts where the one before ended: 3 for the
    // first, then 3 to 7 for the second.
    EXPECT_DOUBLE_EQ(c->GetDomain().GetMax(), 7);
}

struct IntersectionCase {
    const char* name;
    std::vector<Point3d> expected;
};

TEST(CurveIntersections, LinesAndCirclesAgainstClosedForms) {
    CurveRef a(CreateLineObject({-2, -1, 0}, {2, 1, 0}));
    CurveRef b(CreateLineObject({-2, 1, 0}, {2, -1, 0}));
    std::vector<double> ta, tb;
    // Entries with the same index in ta and tb belong to the same crossing, each in its own
    // curve's parameter. The lines y = x/2 and y = -x/2 meet at the origin.
    FindCurveCurveIntersectionParameters(a->GetIwCurve(), b->GetIwCurve(), ta, &tb);
    ASSERT_EQ(ta.size(), 1u);
    EXPECT_NEAR(a->EvaluatePoint(ta[0]).Length(), 0, 1e-9);
    EXPECT_NEAR(b->EvaluatePoint(tb[0]).Length(), 0, 1e-9);

    // Two unit circles with centres 1 apart meet at (0.5, ±√3/2).
    ParamPlane p1, p2;
    p2.origin = {1, 0, 0};
    CurveRef c1(CreateCircleObject(p1, 1, nullptr)), c2(CreateCircleObject(p2, 1, nullptr));
    // Emptied so that the count below speaks for this pair alone.
    ta.clear();
    FindCurveCurveIntersectionParameters(c1->GetIwCurve(), c2->GetIwCurve(), ta);
    ASSERT_EQ(ta.size(), 2u);
    for (double t : ta) {
        Point3d q = c1->EvaluatePoint(t);
        EXPECT_NEAR(q.x, 0.5, 1e-7);
        EXPECT_NEAR(std::abs(q.y), std::sqrt(3) / 2, 1e-7);
    }
    // A line through a circle of radius 2 at distance 1 from its centre: chord ends at x = ±√3.
    CurveRef big(CreateCircleObject(ParamPlane(), 2, nullptr));
    CurveRef chord(CreateLineObject({-5, 1, 0}, {5, 1, 0}));
    ta.clear();
    FindCurveCurveIntersectionParameters(chord->GetIwCurve(), big->GetIwCurve(), ta);
    ASSERT_EQ(ta.size(), 2u);
    std::vector<double> xs;
    for (double t : ta)
        xs.push_back(chord->EvaluatePoint(t).x);
    // The order of the crossings is not part of what is tested, so they are sorted before
    // comparing.
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], -std::sqrt(3), 1e-7);
    EXPECT_NEAR(xs[1], std::sqrt(3), 1e-7);

    // Disjoint and identical curves.
    CurveRef far(CreateLineObject({10, 10, 0}, {11, 10, 0}));
    ta.clear();
    FindCurveCurveIntersectionParameters(a->GetIwCurve(), far->GetIwCurve(), ta);
    // A curve lies on itself everywhere, so there are no single crossing points to report; both
    // the kernel curve version and the object version answer with none.
    FindCurveCurveIntersectionParameters(a->GetIwCurve(), a->GetIwCurve(), ta);
    EXPECT_TRUE(ta.empty());
    GetCurveIntersectionParameters(a.Get(), a.Get(), ta);
    EXPECT_TRUE(ta.empty());
}

TEST(CurveIntersections, EndPointsTouching) {
    CurveRef a(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    CurveRef b(CreateLineObject({1, 0, 0}, {1, 1, 0}));
    std::vector<double> ta, tb;
    FindCurveCurveIntersectionParameters(a->GetIwCurve(), b->GetIwCurve(), ta, &tb);
    // A shared end point counts once, and the parameters land on the domain ends themselves rather
    // than a rounding error inside them, so a caller can compare them with the ends.
    ASSERT_EQ(ta.size(), 1u);
    EXPECT_DOUBLE_EQ(ta[0], a->GetDomain().GetMax());
    EXPECT_DOUBLE_EQ(tb[0], b->GetDomain().GetMin());
}

TEST(CurveIntersections, PlaneCrossings) {
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    std::vector<double> t;
    // The plane x = 0.5 cuts the unit circle at y = ±√3/2, so two parameters are due.
    GetCurvePlaneIntersectionParameters(circle.Get(), PlaneEquation({0.5, 0, 0}, {1, 0, 0}), t);
    ASSERT_EQ(t.size(), 2u);
    for (double s : t)
        EXPECT_NEAR(circle->EvaluatePoint(s).x, 0.5, 1e-9);
}

// The answer says whether a real cut remains. The ends of an open curve and values outside its
// domain do not cut; two values 1e-12 apart count as one. In the last case the start parameter
// stays in the list beside the middle one, so two are left.
TEST(CurveIntersections, PrepareSplitParameters) {
    CurveRef line(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    IwExtent1d d = line->GetDomain();
    const double t0 = d.GetMin(), t1 = d.GetMax(), mid = d.GetMid();
    struct Case {
        std::vector<double> in;
        bool cuts;
        size_t left;
    } cases[] = {{{t0}, false, 1},     {{t0, t1}, false, 2}, {{mid}, true, 1}, {{mid, mid + 1e-12}, true, 1},
                 {{t1 + 1}, false, 1}, {{mid, t0}, true, 2}};
    // Taken by non-const reference because the function edits the list in place.
    for (Case& c : cases) {
        EXPECT_EQ(PrepareSplitParameters(c.in, line.Get()), c.cuts);
        // The list's content is checked only when there is something to cut.
        if (c.cuts) {
            EXPECT_EQ(c.in.size(), c.left);
        }
    }
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    std::vector<double> one = {circle->GetDomain().GetMid()};
    // One cut merely opens a circle; splitting it into pieces takes at least two.
    EXPECT_FALSE(PrepareSplitParameters(one, circle.Get()));
}

TEST(CurveIntersections, MinimiserFindsClosestPointOnCurve) {
    // The objective is the distance from the curve point to the target. Accept agrees to each
    // step, so Value alone steers the search.
    struct DistanceTo final : CurveParameterObjective {
        Point3d target;
        double Value(const std::vector<const IwCurve*>& curves, const std::vector<double>& t) override {
            IwPoint3d p;
            curves[0]->EvaluatePoint(t[0], p);
            return PointDistance(FromIwPoint(p), target);
        }
        bool Accept(const std::vector<const IwCurve*>&, const std::vector<double>&) override { return true; }
    } objective;
    objective.target = {0, 3, 0};
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    std::vector<const IwCurve*> curves = {circle->GetIwCurve()};
    // The search starts at 72° round the circle, where y is about 0.95, and writes its answer back
    // into t. The nearest point to (0, 3) is (0, 1), at 90°.
    std::vector<double> t = {circle->GetDomain().Evaluate(0.2)};
    ASSERT_TRUE(MinimizeOverCurveParameters(curves, t, objective));
    EXPECT_NEAR(circle->EvaluatePoint(t[0]).y, 1, 1e-6);
}

TEST(CurveGrips, DeleteMiddleGripGivesTheOuterLine) {
    Point3d pts[3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    IwBSplineCurve* c = CurveFromControlPoints(pts, 3, 2);
    CurveRef curve(CreateCurveObject(&c, 1, nullptr, false, false));
    // A quadratic with three control points keeps only its two ends, so the result has to be
    // recognised as a line and not stay a flat quadratic.
    CurveRef edited(DeleteCurveControlPoint(curve.Get(), 1));
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->IsLine());
    EXPECT_EQ(edited->GetEndPoint(), Point3d(2, 0, 0));

    CurveRef polyline = Polyline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    // Removing the corner replaces both neighbouring segments by one straight line between the
    // outer points.
    CurveRef joined(DeleteCurveControlPoint(polyline.Get(), 1));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetSegmentCount(), 1u);
    EXPECT_EQ(joined->GetStartPoint(), Point3d(0, 0, 0));
    EXPECT_EQ(joined->GetEndPoint(), Point3d(2, 0, 0));

    CurveRef line(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    // A line has only its two ends, and neither can be spared.
    EXPECT_FALSE(CurveRef(DeleteCurveControlPoint(line.Get(), 0)));
}

TEST(CurveGrips, MovingGripsAndTransformingSelected) {
    CurveRef p = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // A joint is one grip shared by two segments, so two lines have three grips. Moving the middle
    // one has to move the end of the first and the start of the second together.
    std::vector<Point3d> grips = {{0, 0, 0}, {1, 0, 5}, {1, 1, 0}};
    CurveRef moved(CreateCurveWithControlPointList(p.Get(), grips));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetSegment(0)->GetEndPoint(), Point3d(1, 0, 5));
    EXPECT_EQ(moved->GetSegment(1)->GetStartPoint(), Point3d(1, 0, 5));

    Matrix4d up = Matrix4d::Translation({0, 0, 1});
    // With no grip selected there is nothing to move, and the result is null.
    EXPECT_FALSE(CurveRef(TransformSelectedControlPoints(p.Get(), up)));
    p->SetShowPoints(true);
    p->SetControlPointSelected(2, true);
    CurveRef some(TransformSelectedControlPoints(p.Get(), up));
    ASSERT_TRUE(some);
    EXPECT_EQ(some->GetEndPoint(), Point3d(1, 1, 1));
    EXPECT_EQ(some->GetStartPoint(), Point3d(0, 0, 0));
    for (size_t i = 0; i < 3; ++i)
        p->SetControlPointSelected(i, true);
    // Null again with all grips selected: that case is a move of the whole object and is left to
    // CreateTransformedCopy.
    EXPECT_FALSE(CurveRef(TransformSelectedControlPoints(p.Get(), up)));
    // All grips selected: the whole curve moves.
    CComClassPtr<GeomObjectBase> whole;
    p->CreateTransformedCopy(up, up, &whole);
    ASSERT_TRUE(whole);
    EXPECT_EQ(static_cast<Curve*>(whole.Get())->GetStartPoint(), Point3d(0, 0, 1));
}

TEST(CurveGrips, ExtendLineAtBothEnds) {
    CurveRef line = Polyline({{0, 0, 0}, {10, 0, 0}});
    CurveRef longer(ExtendCurveEndsWithLines(line.Get(), true, true, 2));
    ASSERT_TRUE(longer);
    ASSERT_EQ(longer->GetSegmentCount(), 1u);
    EXPECT_NEAR(PointDistance(longer->GetStartPoint(), longer->GetEndPoint()), 14, 1e-9);
    // The old points keep their parameters: the new ends lie at -2 and 12 around the old range 0
    // to 10, and the line stays one segment.
    EXPECT_NEAR(longer->GetDomain().GetMin(), -2, 1e-6);
    EXPECT_NEAR(longer->GetDomain().GetMax(), 12, 1e-6);
    // An arc gets a tangent line after its end, starting at the old end parameter.
    CurveRef arc(CreateArcObject(ParamPlane(), 1, 0, 90, nullptr));
    CurveRef tail(ExtendCurveEndsWithLines(arc.Get(), false, true, 3));
    ASSERT_EQ(tail->GetSegmentCount(), 2u);
    EXPECT_DOUBLE_EQ(tail->GetSegment(1)->GetDomain().GetMin(), arc->GetDomain().GetMax());
    // The quarter circle ends at (0, 1) heading in the -x direction, so 3 units further is (-3,
    // 1).
    EXPECT_NEAR(PointDistance(tail->GetEndPoint(), {-3, 1, 0}), 0, 1e-9);
}

// Imitates a mouse click: the pick ray starts 10 above the point and looks straight down through
// it. The extend functions read from it which side of the curve the user meant.
void Click(Curve* c, const Point3d& at) {
    SelectionBlock block;
    block.selected = true;
    block.method = SelectionMethod_Click;
    block.pickPoint = at + Point3d(0, 0, 10);
    block.pickDirection = {0, 0, -1};
    c->SetSelectionBlock(block);
}

TEST(CurveGrips, LinesExtendedOrTrimmedToTheirCrossing) {
    // A stops short of the crossing at (5, 0); B runs past it. Each keeps its clicked side.
    CurveRef a(CreateLineObject({0, 0, 0}, {3, 0, 0}));
    CurveRef b(CreateLineObject({5, -2, 0}, {5, 4, 0}));
    Click(a.Get(), {1, 0, 0});
    Click(b.Get(), {5, 3, 0});
    CurveRef outA, outB;
    // A is clicked at x = 1 and grows from x = 3 to 5. B is clicked at y = 3, so it keeps the part
    // from y = 0 to 4 and loses the part below the crossing.
    ASSERT_TRUE(ExtendCurvesToEachOther(a.Get(), b.Get(), outA, outB));
    EXPECT_NEAR(PointDistance(outA->GetStartPoint(), {0, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(outA->GetEndPoint(), {5, 0, 0}), 0, 1e-7);
    EXPECT_NEAR(PointDistance(outB->GetStartPoint(), {5, 0, 0}), 0, 1e-7);
    EXPECT_NEAR(PointDistance(outB->GetEndPoint(), {5, 4, 0}), 0, 1e-9);

    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    // A closed curve has no end to extend, so the call is refused.
    EXPECT_FALSE(ExtendCurvesToEachOther(a.Get(), circle.Get(), outA, outB));
}

TEST(CurveGrips, ExtendToBoundary) {
    CurveRef a(CreateLineObject({0, 0, 0}, {3, 0, 0}));
    CurveRef wall(CreateLineObject({7, -5, 0}, {7, 5, 0}));
    CurveRef other(CreateLineObject({-4, -5, 0}, {-4, 5, 0}));
    // The click at x = 2.5 is nearer the end at x = 3, so that end grows to the wall at x = 7; the
    // other wall at x = -4 would need the start to move.
    Click(a.Get(), {2.5, 0, 0});
    CurveRef out;
    ASSERT_TRUE(ExtendCurveToBoundaries(a.Get(), {wall.Get(), other.Get()}, out));
    EXPECT_NEAR(PointDistance(out->GetStartPoint(), {0, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(out->GetEndPoint(), {7, 0, 0}), 0, 1e-7);
}

TEST(CurveGrips, DeleteSelectedGrips) {
    CurveRef p = Polyline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
    p->SetShowPoints(true);
    p->SetControlPointSelected(1, true);
    p->SetControlPointSelected(2, true);
    CurveRef out;
    // Both inner grips go in one call; the two outer points left make a single line.
    DeleteSelectedCurveControlPoints(p.Get(), out);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->IsLine());
    EXPECT_EQ(out->GetEndPoint(), Point3d(3, 1, 0));
}

TEST(CurveOrientation, OpenCurvesByTheirEnds) {
    std::vector<CurveRef> held = {CurveRef(CreateLineObject({0, 0, 0}, {10, 0, 0})),
                                  CurveRef(CreateLineObject({10, 5, 0}, {0, 5, 0})),
                                  CurveRef(CreateLineObject({0, 10, 0}, {10, 10, 0}))};
    std::vector<Curve*> curves;
    for (auto& c : held)
        curves.push_back(c.Get());
    std::vector<CurveOrientationData> records;
    // Flipping depends on which pairing of ends is shorter. Between the first two lines, start to
    // start and end to end sum to about 22.4, the crossed pairs to 10, so the second is flipped.
    // The third runs against the second as stored yet stays unflipped, so it is not compared with
    // the second's stored direction.
    OrientSectionCurves(curves, records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].flipped);
    EXPECT_TRUE(records[1].flipped);
    EXPECT_FALSE(records[2].flipped);

    // Straight and crossed sums equal: not flipped.
    CurveRef a(CreateLineObject({0, 0, 0}, {2, 0, 0})), b(CreateLineObject({1, -1, 0}, {1, 1, 0}));
    // Each end of b is √2 from each end of a, so both sums are 2√2. A tie has to leave the curve
    // as it is.
    OrientSectionCurves({a.Get(), b.Get()}, records);
    EXPECT_FALSE(records[1].flipped);

    // One open curve among closed ones: end points only, every seam stays 0.
    ParamPlane upper;
    upper.origin = {0, 0, 4};
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr)),
        turned(CreateCircleObject(upper, 1, nullptr));
    CurveRef turnedCopy(ReseamCurveObject(turned.Get(), turned->GetDomain().Evaluate(0.25)));
    CurveRef open(CreateLineObject({0, 0, 2}, {1, 0, 2}));
    // Old content on purpose: the call has to replace the flag and the seam of 0.5 and grow the
    // list to three records.
    records.assign(1, {true, 0.5});
    // The quarter-turned circle would need a new seam among closed curves only; with an open curve
    // in the list its seam has to stay 0.
    OrientSectionCurves({circle.Get(), open.Get(), turnedCopy.Get()}, records);
    ASSERT_EQ(records.size(), 3u);
    for (const CurveOrientationData& r : records)
        EXPECT_EQ(r.seam, 0);
    EXPECT_FALSE(records[0].flipped);
}

TEST(CurveOrientation, SegmentedClosedCurvesAlignByTheirJoints) {
    const Point3d base[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const Point3d turned[] = {{2, 2, 3}, {0, 2, 3}, {0, 0, 3}, {2, 0, 3}, {2, 2, 3}};
    const Point3d backwards[] = {{0, 0, 6}, {0, 2, 6}, {2, 2, 6}, {2, 0, 6}, {0, 0, 6}};
    CurveRef a(CreatePolylineObject(base, 5)), b(CreatePolylineObject(turned, 5)),
        c(CreatePolylineObject(backwards, 5));
    ASSERT_EQ(b->GetSegmentCount(), 4u);
    std::vector<CurveOrientationData> records;
    OrientSectionCurves({a.Get(), b.Get(), c.Get()}, records);
    ASSERT_EQ(records.size(), 3u);
    // b starts its third segment at the first corner of a; c runs the other way from its own start.
    EXPECT_FALSE(records[1].flipped);
    // The seam is a fraction of the curve's own domain. The first corner of a is where b's third
    // of four segments starts, so it is 2/4 = 0.5.
    EXPECT_NEAR(records[1].seam, 0.5, 1e-12);
    EXPECT_TRUE(records[2].flipped);
    // c already starts above a's first corner, so it needs only the flip and no new seam.
    EXPECT_NEAR(records[2].seam, 0, 1e-12);
}

TEST(CurveOrientation, ClosedCurvesBySeam) {
    CurveRef circle(CreateCircleObject(ParamPlane(), 1, nullptr));
    CurveRef same(CopyCurveObject(circle.Get()));
    std::vector<CurveOrientationData> records;
    OrientSectionCurves({circle.Get(), same.Get()}, records);
    EXPECT_FALSE(records[1].flipped);
    // An identical copy must give exactly 0, not a value close to 0 or to 1.
    EXPECT_EQ(records[1].seam, 0);

    CurveRef reversed(CreateReversedCurveObject(circle.Get()));
    OrientSectionCurves({circle.Get(), reversed.Get()}, records);
    EXPECT_TRUE(records[1].flipped);

    // A copy starting a quarter turn further along: its own 0.75 is the first circle's start.
    CurveRef turned(ReseamCurveObject(circle.Get(), circle->GetDomain().Evaluate(0.25)));
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->GetStartPoint().y, 1, 1e-9);
    OrientSectionCurves({circle.Get(), turned.Get()}, records);
    EXPECT_FALSE(records[1].flipped);
    // A circle has no corners to align by, so the position is accepted within a hundredth of the
    // domain, where the segmented curves had to match to 1e-12.
    EXPECT_NEAR(records[1].seam, 0.75, 0.01);
}

} // namespace
