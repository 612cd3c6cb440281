// The circle, arc and conic factories and the tangent-circle solver, checked against exact circles, lines
// at known distances and the conic's rational form.
#include <cmath>
#include <numbers>
#include <random>

#include <GCE2d_MakeLine.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dGcc_Circ2d2TanRad.hxx>
#include <Geom2dGcc_QualifiedCurve.hxx>

#include "FactoryTestSupport.h"
#include "core/KernelContext.h"
#include "factories/curves/ArcFactories.h"
#include "factories/curves/CircleFactories.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CircleArcFactoriesTest = FactoryTest;

// The cast gives null when the object behind the interface doesn't derive from
// GeometryFactoryBase. The callers here use the result unchecked, so pass only factories that do.
GeometryFactoryBase* FactoryOf(const ComPtr<IVynGeometryFactory>& f) {
    return dynamic_cast<GeometryFactoryBase*>(f.Get());
}

// Each call runs update() first, so a factory can be given new inputs and asked again, which
// several tests rely on. Null stands for "no single curve": nothing was created, or more than one
// object was. The tests for refused input compare against that null.
Curve* ResultCurve(const ComPtr<IVynGeometryFactory>& factory) {
    factory->update();
    const GeomObjectVector& created = FactoryOf(factory)->GetCreatedObjectVector();
    return created.size() == 1 ? AsKind<Curve>(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
// used in a function that returns one. A failed conversion is recorded and the test goes on with
// whatever the variant holds.
Variant FrameValue(const ParamPlane& frame) {
    Variant v;
    EXPECT_EQ(CoordinateFrameToVariant(frame, &v), S_OK);
    return v;
}
Variant PointAt(const Point3d& p) {
    Variant v;
    EXPECT_EQ(PointToVariant(p, &v), S_OK);
    return v;
}
// A picked point snapped on the object at the parameter.
Variant SnappedAt(const Point3d& p, GeomObjectBase* object, double t) {
    // The same point serves as the pick and as the snap position. Nothing here checks that t
    // really belongs to p, so the caller must pass a matching pair.
    std::vector<ObjectSnapInfo> snaps{ObjectSnapInfo(0, ToIVynGeomObject(object), t, ObjectSnap_On, p)};
    ComPtr<PickedPoint> picked = NewPickedPoint(p, 0, 0, snaps, nullptr);
    return Variant::Dispatch(picked.Get());
}

// Snapped on the curve's only segment at the point's own parameter.
Variant SnappedOn(const Point3d& p, Curve* curve) {
    double t = 0;
    EXPECT_TRUE(curve->GetClosestParameter(p, t));
    return SnappedAt(p, curve->GetSegment(0), t);
}

// The property of the factory class's own members.
HRESULT Member(GeometryFactoryBase* factory, const char16_t* name, Variant& out) {
    // A linear search by exact, case-sensitive name. A missing table and an unlisted name both end
    // in DISP_E_UNKNOWNNAME, while a listed property hands back its getter's own result, so a test
    // can tell a property that has no value now from one that doesn't exist.
    const FactoryPropertyTable* table = factory->GetPropertyTable();
    for (std::uint32_t i = 0; table && i < table->count; ++i)
        if (std::u16string_view(table->entries[i].name) == name)
            return table->entries[i].getter(factory, &out);
    return DISP_E_UNKNOWNNAME;
}

struct CircleData {
    ParamPlane frame;
    double radius = 0;
};
// Accepts null, so the result of ResultCurve can go straight in and a refused input simply reads
// as false.
bool AsCircle(const Curve* curve, CircleData& out) {
    return curve && curve->GetArc(out.frame, out.radius);
}

// Takes away from w its part along the unit direction and measures what is left. For p (3,2,0) and
// the line from (-10,0,0) to (10,0,0), w is (13,2,0), the part along the line is (13,0,0), and the
// remaining (0,2,0) gives 2. The line is treated as endless, and a and b must differ.
double DistanceToLine(const Point3d& p, const Point3d& a, const Point3d& b) {
    Point3d d = b - a;
    d.Normalize();
    const Point3d w = p - a;
    return (w - d * w.Dot(d)).Length();
}

TEST_F(CircleArcFactoriesTest, CircleRadiusAndFrame) {
    ParamPlane frame;
    frame.origin = {1, 2, 3};
    // An empty isRadius means the input is never set, which must act like true: 10 stays 10,
    // whereas false halves it to 5. An expected radius of 0 means that no circle may be made.
    struct Case {
        const char* what;
        Variant isRadius;
        Variant radius;
        double expected;
    } cases[] = {
        {"a diameter", Variant::Bool(false), Variant::Double(10), 5},
        {"no Is radius", Variant(), Variant::Double(10), 10},
        {"a radius", Variant::Bool(true), Variant::Double(10), 10},
        {"zero", Variant::Bool(true), Variant::Double(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto factory = Create(u"circle");
        if (c.isRadius.vt != VT_EMPTY)
            factory->setInput(0, c.isRadius);
        factory->setInput(1, FrameValue(frame));
        factory->setInput(3, c.radius);
        CircleData circle;
        const bool made = AsCircle(ResultCurve(factory), circle);
        EXPECT_EQ(made, c.expected > 0);
        if (made) {
            EXPECT_NEAR(circle.radius, c.expected, 1e-12);
            EXPECT_NEAR(PointDistance(circle.frame.origin, frame.origin), 0, 1e-12);
        }
    }

    // A radius point above the frame's plane tilts the circle through it.
    auto tilted = Create(u"circle");
    tilted->setInput(1, FrameValue(frame));
    // The offset from the centre (1,2,3) is (3,0,4), hence the radius 5. The radius alone wouldn't
    // show that the plane tilted, so the closest point on the curve is checked as well.
    tilted->setInput(2, PointAt({4, 2, 7}));
    Curve* curve = ResultCurve(tilted);
    CircleData circle;
    ASSERT_TRUE(AsCircle(curve, circle));
    EXPECT_NEAR(circle.radius, 5, 1e-12);
    double t = 0;
    ASSERT_TRUE(curve->GetClosestParameter({4, 2, 7}, t));
    EXPECT_LT(PointDistance(curve->EvaluatePoint(t), Point3d(4, 2, 7)), 1e-9);

    // Vertical: the circle stands on the plane along the radius direction.
    auto vertical = Create(u"circle");
    vertical->setInput(1, FrameValue(frame));
    vertical->setInput(2, PointAt({4, 2, 3}));
    vertical->setInput(4, Variant::Bool(true));
    ASSERT_TRUE(AsCircle(ResultCurve(vertical), circle));
    // The radius direction is (3,0,0), so a circle standing upright along it has its normal along
    // y. The absolute value accepts either sense of that normal.
    EXPECT_NEAR(std::fabs(circle.frame.zAxis.Dot(Point3d(0, 1, 0))), 1, 1e-12);
}

TEST_F(CircleArcFactoriesTest, DiameterAndThreePointCircles) {
    ParamPlane frame;
    auto diameter = Create(u"circlediameter");
    diameter->setInput(0, FrameValue(frame));
    // Only the in-plane part of the offset counts for the size: (6,8) has length 10, so the radius
    // is 5, where the full 3D distance would give about 5.39. The height is halved for the centre,
    // z = 2, and the circle stays parallel to the frame.
    diameter->setInput(1, PointAt({6, 8, 4}));
    CircleData circle;
    ASSERT_TRUE(AsCircle(ResultCurve(diameter), circle));
    EXPECT_NEAR(circle.radius, 5, 1e-12);
    EXPECT_NEAR(PointDistance(circle.frame.origin, Point3d(3, 4, 2)), 0, 1e-12);
    EXPECT_NEAR(std::fabs(circle.frame.zAxis.z), 1, 1e-12);

    // The fixed seed makes a failing trial repeatable with the same build. The order in which the
    // constructor arguments draw their numbers is unspecified, so other compilers may form other
    // points; the checks therefore rest only on a, b and c.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> any(-10, 10);
    for (int trial = 0; trial < 20; ++trial) {
        const Point3d a(any(random), any(random), any(random)), b(any(random), any(random), any(random)),
            c(any(random), any(random), any(random));
        auto three = Create(u"circle3pt");
        three->setInput(0, PointAt(a));
        three->setInput(1, PointAt(b));
        three->setInput(2, PointAt(c));
        ASSERT_TRUE(AsCircle(ResultCurve(three), circle));
        for (const Point3d& p : {a, b, c}) {
            // Equal distances hold for every centre on the axis through the three points' circle.
            // The LocalZ check below rules out the others by requiring the points to lie in the
            // circle's own plane.
            EXPECT_NEAR(PointDistance(circle.frame.origin, p), circle.radius, 1e-9);
            EXPECT_NEAR(circle.frame.LocalZ(p), 0, 1e-9);
        }
    }
    auto collinear = Create(u"circle3pt");
    collinear->setInput(0, PointAt({0, 0, 0}));
    collinear->setInput(1, PointAt({1, 1, 1}));
    collinear->setInput(2, PointAt({2, 2, 2}));
    EXPECT_EQ(ResultCurve(collinear), nullptr);
}

// Counts the points labelled "Tan" among the factory's UI objects, not its created objects. The
// comparison adds 1 or 0; objects that aren't points are skipped.
int TanPoints(GeometryFactoryBase* factory) {
    int count = 0;
    for (const auto& object : factory->GetUIObjectVector())
        if (auto* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            count += point->GetLabel() == u"Tan";
    return count;
}

TEST_F(CircleArcFactoriesTest, TangentCircles) {
    // Two lines through the origin at a random angle, radius 2: a circle touching both near the picks.
    std::mt19937 random(23);
    // About 17 to 160 degrees, which keeps the two lines well away from parallel. Staying below
    // 180 also keeps da.y positive, so the region between the picks lies above the x axis, as the
    // side checks below assume.
    std::uniform_real_distribution<double> angle(0.3, 2.8);
    for (int trial = 0; trial < 10; ++trial) {
        const double a = angle(random);
        const Point3d da(std::cos(a), std::sin(a), 0);
        CComClassPtr<Curve> l1(CreateLineObject({-10, 0, 0}, {10, 0, 0}));
        CComClassPtr<Curve> l2(CreateLineObject(da * -10.0, da * 10.0));
        auto factory = Create(u"circletangent");
        const Point3d p1(4, 0, 0), p2 = da * 4.0;
        factory->setInput(1, SnappedOn(p1, l1.Get()));
        factory->setInput(2, SnappedOn(p2, l2.Get()));
        factory->setInput(4, Variant::Double(2));
        CircleData circle;
        ASSERT_TRUE(AsCircle(ResultCurve(factory), circle)) << a;
        EXPECT_NEAR(circle.radius, 2, 1e-9);
        EXPECT_NEAR(DistanceToLine(circle.frame.origin, {-10, 0, 0}, {10, 0, 0}), 2, 1e-4);
        EXPECT_NEAR(DistanceToLine(circle.frame.origin, {0, 0, 0}, da), 2, 1e-4);
        // On the side of the picks: inside the angle between them.
        EXPECT_GT(circle.frame.origin.y, 0);
        // A negative z means the centre is clockwise from da, towards the first line. At 90
        // degrees da is (0,1,0) and the centre (2,2,0), giving 0*2 - 1*2 = -2.
        EXPECT_LT(CrossProduct(da, circle.frame.origin).z, 0);
        // One of OpenCASCADE's circles of the radius touching both lines.
        Geom2dAdaptor_Curve ca(GCE2d_MakeLine(gp_Pnt2d(-10, 0), gp_Pnt2d(10, 0)).Value());
        Geom2dAdaptor_Curve cb(
            GCE2d_MakeLine(gp_Pnt2d(-10 * da.x, -10 * da.y), gp_Pnt2d(10 * da.x, 10 * da.y)).Value());
        // Unqualified curves put no condition on the side, so the solver offers the circles in all
        // four angles between the lines. Ours only has to coincide with one of them. Solutions are
        // numbered from 1, and with none at all nearest stays at 1e300 and the check fails.
        Geom2dGcc_Circ2d2TanRad occt(Geom2dGcc_QualifiedCurve(ca, GccEnt_unqualified),
                                     Geom2dGcc_QualifiedCurve(cb, GccEnt_unqualified), 2, 1e-9);
        ASSERT_TRUE(occt.IsDone());
        double nearest = 1e300;
        for (int k = 1; k <= occt.NbSolutions(); ++k) {
            const gp_Pnt2d c = occt.ThisSolution(k).Location();
            nearest =
                std::min(nearest, std::hypot(c.X() - circle.frame.origin.x, c.Y() - circle.frame.origin.y));
        }
        EXPECT_LT(nearest, 1e-6);
        EXPECT_EQ(TanPoints(FactoryOf(factory)), 2);
        Variant last;
        ASSERT_EQ(Member(FactoryOf(factory), u"lastRadius", last), S_OK);
        EXPECT_EQ(last.dblVal, 2);
    }

    // Between two parallels with a line across: the radius is half their distance.
    CComClassPtr<Curve> bottom(CreateLineObject({-10, 0, 0}, {10, 0, 0}));
    CComClassPtr<Curve> top(CreateLineObject({-10, 4, 0}, {10, 4, 0}));
    CComClassPtr<ConstructionLine> across(CreateConstructionLine(Line3d({1, -5, 0}, {1, 5, 0}), true));
    auto between = Create(u"circletangent");
    between->setInput(1, SnappedOn({3, 0, 0}, bottom.Get()));
    between->setInput(2, SnappedOn({3, 4, 0}, top.Get()));
    // The parameter matches the point: 0.7 of the way from y = -5 to y = 5 is y = 2. No radius is
    // set for this factory. Touching y = 0 and y = 4 forces radius 2 and centre height 2; touching
    // x = 1 leaves centres at x = 3 and x = -1, and the picks at x = 3 select the first.
    between->setInput(3, SnappedAt({1, 2, 0}, across.Get(), 0.7));
    CircleData circle;
    ASSERT_TRUE(AsCircle(ResultCurve(between), circle));
    EXPECT_NEAR(circle.radius, 2, 1e-9);
    EXPECT_NEAR(PointDistance(circle.frame.origin, Point3d(3, 2, 0)), 0, 1e-9);
    // The third object is touched too, so it adds a "Tan" point to the usual two.
    EXPECT_EQ(TanPoints(FactoryOf(between)), 3);

    // Through a point in empty space.
    auto through = Create(u"circletangent");
    CComClassPtr<Curve> vertical(CreateLineObject({0, -10, 0}, {0, 10, 0}));
    through->setInput(1, SnappedOn({3, 0, 0}, bottom.Get()));
    through->setInput(2, SnappedOn({0, 3, 0}, vertical.Get()));
    through->setInput(3, PointAt({2, 2, 0}));
    ASSERT_TRUE(AsCircle(ResultCurve(through), circle));
    // Circles touching both axes through (2,2) have centre (r,r) with r*r - 8r + 8 = 0, so r is
    // about 1.17 or 6.83. Either is accepted. Tangency is checked to a thousandth of the radius,
    // but passing through the point much more tightly.
    EXPECT_NEAR(std::fabs(circle.frame.origin.y), circle.radius, 1e-3 * circle.radius);
    EXPECT_NEAR(std::fabs(circle.frame.origin.x), circle.radius, 1e-3 * circle.radius);
    EXPECT_NEAR(PointDistance(circle.frame.origin, Point3d(2, 2, 0)), circle.radius, 1e-9);

    // Not snapped: nothing, no "Tan" points, lastRadius 0.
    auto unsnapped = Create(u"circletangent");
    unsnapped->setInput(1, PointAt({3, 0, 0}));
    unsnapped->setInput(2, PointAt({0, 3, 0}));
    unsnapped->setInput(4, Variant::Double(2));
    EXPECT_EQ(ResultCurve(unsnapped), nullptr);
    EXPECT_EQ(TanPoints(FactoryOf(unsnapped)), 0);
    Variant last;
    // The radius input is 2 here, so reading 0 shows that the property reports the circle last
    // made and not the input.
    ASSERT_EQ(Member(FactoryOf(unsnapped), u"lastRadius", last), S_OK);
    EXPECT_EQ(last.dblVal, 0);
}

TEST_F(CircleArcFactoriesTest, ArcAboutACentre) {
    ParamPlane frame;
    auto factory = Create(u"arccenter");
    factory->setInput(0, FrameValue(frame));
    factory->setInput(1, PointAt({5, 0, 0}));
    factory->setInput(3, Variant::Double(-90));
    Curve* arc = ResultCurve(factory);
    ASSERT_NE(arc, nullptr);
    // Sweeping -90 degrees from (5,0,0) leads to (0,-5,0), yet the curve starts there and ends at
    // the picked start point: the arc runs counterclockwise and its ends are swapped. The angle
    // property still keeps the sign.
    EXPECT_LT(PointDistance(arc->GetStartPoint(), Point3d(0, -5, 0)), 1e-9);
    EXPECT_LT(PointDistance(arc->GetEndPoint(), Point3d(5, 0, 0)), 1e-9);
    Variant angle;
    ASSERT_EQ(Member(FactoryOf(factory), u"angle", angle), S_OK);
    EXPECT_EQ(angle.dblVal, -90);
    // A full turn is not an arc. The same factory is reused to show that a failed update also
    // withdraws the angle, rather than leaving the earlier -90 readable.
    factory->setInput(3, Variant::Double(360));
    EXPECT_EQ(ResultCurve(factory), nullptr);
    EXPECT_EQ(Member(FactoryOf(factory), u"angle", angle), E_FAIL);

    // The end point dragged from 10 degrees back past the start to 350: clockwise, a 10 degree arc.
    auto dragged = Create(u"arccenter");
    dragged->setInput(0, FrameValue(frame));
    dragged->setInput(1, PointAt({5, 0, 0}));
    // Points at distance 7 while the start point sets the radius to 5, so the dragged end point
    // supplies a direction only.
    auto at = [](double degrees) {
        const double r = degrees * std::numbers::pi / 180;
        return Point3d(7 * std::cos(r), 7 * std::sin(r), 0);
    };
    // The order matters, with an update after each step: the direction follows from the previous
    // positions. Going from 5 to 350 degrees must count as 15 back across the start, not as 345
    // forward.
    for (double d : {10.0, 5.0, 350.0}) {
        dragged->setInput(2, PointAt(at(d)));
        ASSERT_NE(ResultCurve(dragged), nullptr) << d;
    }
    ParamPlane f;
    double r = 0, sweep = 0;
    // This call updates once more with the end point unchanged, so it also checks that a repeated
    // update keeps the clockwise direction.
    ASSERT_TRUE(ResultCurve(dragged)->GetArcData(f, r, sweep));
    EXPECT_NEAR(sweep, 10 * std::numbers::pi / 180, 1e-9);
    EXPECT_TRUE(dynamic_cast<ArcCenterFactory*>(FactoryOf(dragged))->clockwise);

    // Elliptical: through the end point with the start on its major axis.
    auto elliptical = Create(u"arccenter");
    elliptical->setInput(0, FrameValue(frame));
    elliptical->setInput(1, PointAt({5, 0, 0}));
    elliptical->setInput(2, PointAt({3, 2, 0}));
    elliptical->setInput(4, Variant::Bool(true));
    Curve* part = ResultCurve(elliptical);
    ASSERT_NE(part, nullptr);
    EXPECT_LT(PointDistance(part->GetStartPoint(), Point3d(5, 0, 0)), 1e-9);
    // (3,2,0) is only about 3.6 from the centre, so no circle of radius 5 reaches it. With a half
    // axis of 5 along x, 9/25 + 4/(b*b) = 1 gives the other half axis b = 2.5.
    EXPECT_LT(PointDistance(part->GetEndPoint(), Point3d(3, 2, 0)), 1e-6);
}

TEST_F(CircleArcFactoriesTest, ArcThroughThreePointsTakesItsPickOrder) {
    const Point3d a(5, 0, 0), b(0, 5, 0), c(-5, 0, 0);
    // Both rounds describe the same half circle. Without input 3 the second point is the end and
    // the third lies on the arc; the "start, ON, end" order swaps those roles, so b and c trade
    // places.
    for (bool startOnEnd : {false, true}) {
        auto factory = Create(u"arc3pt");
        factory->setInput(0, PointAt(a));
        factory->setInput(1, PointAt(startOnEnd ? b : c));
        factory->setInput(2, PointAt(startOnEnd ? c : b));
        if (startOnEnd)
            factory->setInput(3, Variant::String(u"start, ON, end"));
        Curve* arc = ResultCurve(factory);
        ASSERT_NE(arc, nullptr);
        const Point3d s = arc->GetStartPoint(), e = arc->GetEndPoint();
        // Either direction along the arc is accepted.
        EXPECT_TRUE((PointDistance(s, a) < 1e-9 && PointDistance(e, c) < 1e-9) ||
                    (PointDistance(s, c) < 1e-9 && PointDistance(e, a) < 1e-9));
        double t = 0;
        // The half circles above and below the x axis share the ends a and c. Only passing through
        // b tells them apart.
        ASSERT_TRUE(arc->GetClosestParameter(b, t));
        EXPECT_LT(PointDistance(arc->EvaluatePoint(t), b), 1e-9);
    }
}

TEST_F(CircleArcFactoriesTest, ArcContinuesALine) {
    CComClassPtr<Curve> line(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    // The snap parameter says which end of the line is being continued, so the cases need the
    // underlying curve's own limits.
    const IwExtent1d d = line->GetSegment(0)->GetIwCurve()->GetNaturalInterval();
    // The arc leaves the line outwards, so from its start the direction is reversed. From (10,0,0)
    // to (14,4,0) the centre is (10,4,0) with radius 4, a quarter turn; the second case mirrors it
    // about (0,4,0). An end point straight ahead would need an infinite radius, so no arc is made.
    struct Case {
        const char* what;
        Point3d start;
        double t;
        Point3d end;
        Point3d leaving; // expected direction at the arc's start; zero: nothing
    } cases[] = {
        {"from the end", {10, 0, 0}, d.GetMax(), {14, 4, 0}, {1, 0, 0}},
        {"from the start", {0, 0, 0}, d.GetMin(), {-4, 4, 0}, {-1, 0, 0}},
        {"end point on the tangent line", {10, 0, 0}, d.GetMax(), {15, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto factory = Create(u"arccontinue");
        factory->setInput(0, SnappedAt(c.start, line->GetSegment(0), c.t));
        factory->setInput(1, PointAt(c.end));
        Curve* arc = ResultCurve(factory);
        if (IsZeroVector(c.leaving)) {
            EXPECT_EQ(arc, nullptr);
            continue;
        }
        ASSERT_NE(arc, nullptr);
        EXPECT_LT(PointDistance(arc->GetStartPoint(), c.start), 1e-9);
        EXPECT_LT(PointDistance(arc->GetEndPoint(), c.end), 1e-9);
        Point3d tangent = arc->GetStartTangent();
        tangent.Normalize();
        // The dot product equals the cosine of the angle only because both vectors have unit
        // length, so a new case must give a unit leaving direction.
        EXPECT_GT(tangent.Dot(c.leaving), 1 - 1e-9);
        Variant angle;
        ASSERT_EQ(Member(FactoryOf(factory), u"angle", angle), S_OK);
        EXPECT_NEAR(angle.dblVal, 90, 1e-9);
    }
}

TEST_F(CircleArcFactoriesTest, ConicFromRhoOrThroughPoint) {
    const Point3d s(0, 0, 0), e(10, 0, 0), apex(5, 5, 0);
    auto factory = Create(u"conic");
    factory->setInput(0, PointAt(s));
    factory->setInput(1, PointAt(e));
    EXPECT_EQ(ResultCurve(factory), nullptr);
    // With just the two ends set there is no conic yet, but the factory must still offer one UI
    // object.
    EXPECT_EQ(FactoryOf(factory)->GetUIObjectVector().size(), 1u);
    factory->setInput(2, PointAt(apex));
    factory->setInput(4, Variant::Double(0.5));
    Curve* parabola = ResultCurve(factory);
    ASSERT_NE(parabola, nullptr);
    // Weight 1: the curve's middle is (S + 2 A + E) / 4.
    const IwExtent1d d = parabola->GetDomain();
    EXPECT_LT(PointDistance(parabola->EvaluatePoint(d.Evaluate(0.5)), (s + apex * 2.0 + e) * 0.25), 1e-9);

    // Random rho: the shoulder point at the middle parameter lies at rho of the way from M to the apex.
    std::mt19937 random(29);
    std::uniform_real_distribution<double> rhos(0.05, 0.95);
    for (int trial = 0; trial < 10; ++trial) {
        const double rho = rhos(random);
        factory->setInput(4, Variant::Double(rho));
        Curve* conic = ResultCurve(factory);
        ASSERT_NE(conic, nullptr);
        // For example, rho 0.8 puts the shoulder at (5,4,0), four fifths of the way from (5,0,0)
        // to the apex (5,5,0).
        const Point3d shoulder = MidPoint(s, e) + (apex - MidPoint(s, e)) * rho;
        const IwExtent1d dd = conic->GetDomain();
        EXPECT_LT(PointDistance(conic->EvaluatePoint(dd.Evaluate(0.5)), shoulder), 1e-9) << rho;
    }

    // The middle weight is rho / (1 - rho), here about 1e13, so a rho this close to 1 must be
    // refused even though it is below 1.
    factory->setInput(4, Variant::Double(0.9999999999999));
    EXPECT_EQ(ResultCurve(factory), nullptr);

    // Through a point: the conic passes it and rho is read back.
    factory->setInput(3, PointAt({5, 3, 0}));
    // Input 4 still holds the rho just refused, so getting a curve shows that the through point
    // takes precedence over it.
    Curve* through = ResultCurve(factory);
    ASSERT_NE(through, nullptr);
    double t = 0;
    ASSERT_TRUE(through->GetClosestParameter({5, 3, 0}, t));
    EXPECT_LT(PointDistance(through->EvaluatePoint(t), Point3d(5, 3, 0)), 1e-7);
    Variant rho;
    ASSERT_EQ(Member(FactoryOf(factory), u"rho", rho), S_OK);
    // The point (5,3,0) lies on the line from the chord's middle (5,0,0) to the apex (5,5,0), so
    // it is the shoulder itself and rho is 3 / 5.
    EXPECT_NEAR(rho.dblVal, 0.6, 1e-9);
}

} // namespace
