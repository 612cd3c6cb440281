// The helix factory: curves against the exact helix by dense sampling on random seeded axes, the mode
// rules, the flat spiral, the radii and twist, the construction objects and the script members.
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "factories/curves/HelixFactory.h"
#include "geometry/Curve.h"

namespace {

using HelixFactoryTest = FactoryTest;

// Describes a helix about the world z axis, 10 high, starting at radius 1. A test changes just the
// values it is about.
struct HelixSetup {
    ParamPlane base = MakeWorldFrame();
    Point3d end{0, 0, 10};
    Point3d start{1, 0, 0};
    // Zero means that the input is not set at all; MakeHelix skips it. The same goes for a null
    // mode.
    double turns = 0, pitch = 0;
    const char16_t* mode = nullptr;
    bool reverse = false;
};

// Fills the factory's inputs by slot number without running it. Slots 3 (start radius), 4 (end
// radius point) and 5 (end radius) are left to the tests, which must set them before MadeCurve
// calls update.
ComPtr<HelixFactory> MakeHelix(const HelixSetup& setup) {
    ComPtr<HelixFactory> factory = MakeFactory<HelixFactory>();
    factory->SetCoordinateFrameInput(0, setup.base);
    factory->SetPointInput(1, setup.end);
    factory->SetPointInput(2, setup.start);
    // Compares with zero rather than asking for a positive value, so that a negative count such as
    // -2 still reaches the factory.
    if (setup.turns != 0)
        factory->SetDoubleInput(6, setup.turns);
    if (setup.pitch != 0)
        factory->SetDoubleInput(7, setup.pitch);
    if (setup.mode)
        factory->setInput(8, Variant::String(setup.mode));
    if (setup.reverse)
        factory->SetBoolInput(9, true);
    return factory;
}

// Runs the factory and returns its single curve, or null when it made none. Making nothing is no
// failure: update must return S_OK either way.
Curve* MadeCurve(GeometryFactoryBase* factory) {
    EXPECT_EQ(factory->update(), S_OK);
    const auto& created = factory->GetCreatedObjectVector();
    EXPECT_LE(created.size(), 1u);
    return created.size() == 1 ? AsCurve(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
}

// The exact helix: angle s·turns·2π from the start direction x, counter-clockwise about z (or clockwise
// when reversed), radius r0 + (r1 - r0)·s, height h·s.
struct ExactHelix {
    // x, y and z must be unit vectors at right angles, with z = x × y, or the angle would not run
    // counter-clockwise for a sign of 1. A height h of 0 describes a flat spiral.
    Point3d origin, x, y, z;
    double h, r0, r1, turns;
    double sign;
    // With 2 turns, height 10 and both radii 1, s = 0.125 gives an angle of π/2 and so the point
    // (0, 1, 1.25); with sign -1 it is (0, -1, 1.25).
    Point3d At(double s) const {
        const double angle = sign * s * turns * 2 * M_PI, r = r0 + (r1 - r0) * s;
        return origin + x * (r * std::cos(angle)) + y * (r * std::sin(angle)) + z * (h * s);
    }
};

// Largest distance from curve samples to the exact helix at the same height (or, for a flat spiral, at
// the same unwrapped angle).
double WorstDeviation(Curve* curve, const ExactHelix& exact, bool flat) {
    // The curve's parameter need not run evenly along the helix, so each sample first gets its own
    // s from where it lies and is then measured against the exact point there.
    const IwExtent1d domain = curve->GetDomain();
    double worst = 0, unwrapped = 0, previous = 0;
    constexpr int kSamples = 2000;
    for (int i = 0; i <= kSamples; ++i) {
        const Point3d p = curve->EvaluatePoint(domain.Evaluate(double(i) / kSamples));
        const Point3d d = p - exact.origin;
        double s;
        if (!flat) {
            // Needs a height other than zero, which is why a spiral in the base plane has to be
            // measured with flat set.
            s = d.Dot(exact.z) / exact.h;
        } else {
            // Multiplying the y part by the sign makes the angle grow along the curve for either
            // sense of rotation.
            const double angle = std::atan2(exact.sign * d.Dot(exact.y), d.Dot(exact.x));
            if (i > 0) {
                double step = angle - previous;
                // Takes out the jump of atan2 at ±π. From 3.1 to -3.1 the raw step is -6.2;
                // rounding gives -1 turn, and adding 2π leaves 0.083. This works while
                // neighbouring samples are less than half a turn apart, which 2000 samples ensure
                // for the few turns used here.
                step -= 2 * M_PI * std::round(step / (2 * M_PI));
                unwrapped += step;
            }
            previous = angle;
            s = unwrapped / (exact.turns * 2 * M_PI);
        }
        // Clamping keeps rounding at the ends from leaving the helix. A curve that truly runs past
        // an end is then measured from that end point, so the overrun shows as a deviation.
        worst = std::max(worst, PointDistance(p, exact.At(std::clamp(s, 0.0, 1.0))));
    }
    return worst;
}

TEST_F(HelixFactoryTest, RandomHelicesFollowTheExactHelix) {
    // The fixed seed repeats the same twelve helices on each run.
    std::mt19937 random(6104);
    std::uniform_real_distribution<double> coordinate(-10, 10), radius(0.5, 5), count(0.3, 6);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        HelixSetup setup;
        setup.base.origin = {coordinate(random), coordinate(random), coordinate(random)};
        const Point3d axis(coordinate(random), coordinate(random), coordinate(random));
        setup.end = setup.base.origin + axis;
        ParamPlane frame;
        // Gives two axes perpendicular to the helix axis, from which the start direction is built.
        // The factory gets only the points, not this frame.
        frame.SetOriginAndNormal(setup.base.origin, axis);
        const double r0 = radius(random), r1 = radius(random);
        const double angle = coordinate(random);
        const Point3d direction = frame.xAxis * std::cos(angle) + frame.yAxis * std::sin(angle);
        // Off the plane: the start point is projected onto it.
        setup.start = setup.base.origin + direction * r0 + frame.zAxis * coordinate(random);
        setup.reverse = i % 2 == 1;
        // Trials 0, 3, 6 and 9 are driven by pitch. Of these 3 and 9 are also reversed, so both
        // ways of giving the count meet both senses.
        const bool byPitch = i % 3 == 0;
        const double turns = count(random);
        if (byPitch) {
            // Pitch is the height of one turn: a height of 10 with 5 turns needs a pitch of 2.
            setup.pitch = std::sqrt(axis.Dot(axis)) / turns;
            setup.mode = u"pitch";
        } else {
            setup.turns = turns;
        }
        ComPtr<HelixFactory> factory = MakeHelix(setup);
        factory->SetDoubleInput(5, r1);
        Curve* curve = MadeCurve(factory.Get());
        ASSERT_NE(curve, nullptr);
        // The cross product of the axis and the start direction completes a right-handed frame, so
        // the sign alone decides the sense of rotation.
        ExactHelix exact{setup.base.origin,
                         direction,
                         CrossProduct(frame.zAxis, direction),
                         frame.zAxis,
                         std::sqrt(axis.Dot(axis)),
                         r0,
                         r1,
                         turns,
                         setup.reverse ? -1.0 : 1.0};
        EXPECT_LT(WorstDeviation(curve, exact, false), 0.0011);
        EXPECT_NEAR(PointDistance(curve->GetStartPoint(), exact.At(0)), 0, 1e-6);
        EXPECT_NEAR(PointDistance(curve->GetEndPoint(), exact.At(1)), 0, 1e-3);
    }
}

// Tabulates which of turns and pitch decides the helix, and when neither does. Each row uses the
// default axis of height 10, so a pitch of 2 always means 5 turns.
TEST_F(HelixFactoryTest, ModeAndCountRules) {
    struct Case {
        const char* what;
        double turns, pitch;
        const char16_t* mode;
        bool makes;
        double expectedTurns;
    };
    // Without a mode, exactly one of the two counts may be positive; two positive ones are
    // ambiguous and make nothing. A mode settles it, in capitals or not: with 3 turns and pitch 2,
    // "TURNS" gives 3 and "pitch" gives 10 / 2 = 5. Under an unknown mode the turns are dropped,
    // so 5 turns alone make nothing.
    const Case cases[] = {
        {"pitch 2 over 10 is 5 turns", 0, 2, nullptr, true, 5},
        {"turns with mode turns", 3, 2, u"TURNS", true, 3},
        {"pitch wins under another mode", 3, 2, u"pitch", true, 5},
        {"turns cleared by another mode", 5, 0, u"other", false, 0},
        {"both positive without mode", 3, 2, nullptr, false, 0},
        {"negative turns", -2, 0, nullptr, false, 0},
        {"neither", 0, 0, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelixSetup setup;
        setup.turns = c.turns;
        setup.pitch = c.pitch;
        setup.mode = c.mode;
        ComPtr<HelixFactory> factory = MakeHelix(setup);
        Curve* curve = MadeCurve(factory.Get());
        if (!c.makes) {
            EXPECT_EQ(curve, nullptr);
            // The start circle and the axis show what is known.
            EXPECT_EQ(factory->GetUIObjectVector().size(), 2u);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        ExactHelix exact{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, 1, 1, c.expectedTurns, 1};
        EXPECT_LT(WorstDeviation(curve, exact, false), 0.0011);
        // Only the axis is shown beside a made curve.
        EXPECT_EQ(factory->GetUIObjectVector().size(), 1u);
    }
}

// With the end point on the origin the axis has no length, and the curve winds outwards in the
// base plane from radius 2 to radius 5 over 3 turns, one unit per turn.
TEST_F(HelixFactoryTest, FlatSpiralLiesInTheBasePlane) {
    HelixSetup setup;
    setup.base.origin = {1, 2, 3};
    setup.end = setup.base.origin;
    setup.start = {3, 2, 3};
    setup.turns = 3;
    ComPtr<HelixFactory> factory = MakeHelix(setup);
    factory->SetDoubleInput(5, 5);
    Curve* curve = MadeCurve(factory.Get());
    ASSERT_NE(curve, nullptr);
    // Points of a spline are weighted means of its control points, so control points at z = 3 keep
    // the whole curve in that plane.
    for (const Point3d& p : curve->GetControlPolygon())
        EXPECT_NEAR(p.z, 3, 1e-12);
    ExactHelix exact{setup.base.origin, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 2, 5, 3, 1};
    EXPECT_LT(WorstDeviation(curve, exact, true), 0.0011);
    EXPECT_TRUE(factory->GetUIObjectVector().empty()); // no axis without a length
    // Pitch cannot drive a flat spiral.
    setup.turns = 0;
    // A pitch says how much height a turn takes, and without any height it yields no number of
    // turns.
    setup.pitch = 1;
    EXPECT_EQ(MadeCurve(MakeHelix(setup).Get()), nullptr);
}

TEST_F(HelixFactoryTest, RadiiAndTwist) {
    HelixSetup setup;
    setup.turns = 2;
    // The start point lies 4 above the base plane; its projection (1, 0, 0) is where the curve
    // must begin.
    setup.start = {1, 0, 4};
    {
        // Without an end radius the helix is cylindrical.
        Curve* curve = MadeCurve(MakeHelix(setup).Get());
        ASSERT_NE(curve, nullptr);
        EXPECT_LT(WorstDeviation(curve, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, 1, 1, 2, 1}, false),
                  0.0011);
    }
    {
        // A start radius moves the start point out along its direction; an end radius point sets the end.
        ComPtr<HelixFactory> factory = MakeHelix(setup);
        // The given radius 3 overrides the start point's distance of 1 but keeps its direction,
        // hence a start at (3, 0, 0). The point in slot 4 is 2 away from the axis, so the radius
        // shrinks from 3 to 2.
        factory->SetDoubleInput(3, 3);
        factory->SetPointInput(4, {0, 2, 10});
        Curve* curve = MadeCurve(factory.Get());
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(PointDistance(curve->GetStartPoint(), {3, 0, 0}), 0, 1e-6);
        EXPECT_LT(WorstDeviation(curve, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, 3, 2, 2, 1}, false),
                  0.0011);
    }
    for (bool reverse : {false, true}) {
        setup.reverse = reverse;
        // At (1, 0, 0) a counter-clockwise turn about the z axis heads towards positive y, so the
        // sign of the tangent's y tells the sense.
        Curve* curve = MadeCurve(MakeHelix(setup).Get());
        ASSERT_NE(curve, nullptr);
        // Counter-clockwise about the axis unless reversed.
        EXPECT_EQ(curve->GetStartTangent().y > 0, !reverse);
    }
}

// First leaves out turns and pitch, so no curve can be made but the guides are still drawn; then
// puts the start point on the axis, where even the guides are missing.
TEST_F(HelixFactoryTest, ConstructionObjectsAndNothingForAPointOnTheAxis) {
    HelixSetup setup;
    ComPtr<HelixFactory> factory = MakeHelix(setup);
    factory->SetDoubleInput(5, 4);
    EXPECT_EQ(MadeCurve(factory.Get()), nullptr);
    // Start circle, end circle (the end radius was given) and the axis.
    ASSERT_EQ(factory->GetUIObjectVector().size(), 3u);
    // Entry 1 is the end circle: the radius set in slot 5, centred on the end of the axis.
    double radius = 0;
    ParamPlane frame;
    ASSERT_TRUE(
        AsCurve(GetGeomObjectBaseOf(factory->GetUIObjectVector()[1].Get()))->GetCircle(frame, radius));
    EXPECT_NEAR(radius, 4, 1e-9);
    EXPECT_NEAR(PointDistance(frame.origin, {0, 0, 10}), 0, 1e-12);

    // Projected onto the base plane this point falls on the origin, which leaves neither a radius
    // nor a start direction, even though the turns are given.
    setup.start = {0, 0, 5}; // on the axis
    setup.turns = 2;
    ComPtr<HelixFactory> onAxis = MakeHelix(setup);
    EXPECT_EQ(MadeCurve(onAxis.Get()), nullptr);
    EXPECT_TRUE(onAxis->GetUIObjectVector().empty());
}

TEST_F(HelixFactoryTest, ScriptMembersDescribeTheHelix) {
    ComPtr<HelixFactory> factory = MakeFactory<HelixFactory>();
    const FactoryPropertyTable* table = factory->GetPropertyTable();
    ASSERT_EQ(table->count, 5u);
    // Finds a member by the text of its name and calls it without arguments. An unknown name
    // leaves the result empty, which the checks on its type would then catch.
    auto call = [&](const char16_t* name) {
        Variant result;
        for (std::uint32_t i = 0; i < table->count; ++i)
            if (platform::WString(table->entries[i].name) == name) {
                EXPECT_EQ(table->entries[i].method(factory.Get(), nullptr, 0, &result), S_OK);
            }
        return result;
    };
    // Before any input is set the members must still answer: a height of zero, and a plane result
    // of object type that holds null.
    EXPECT_EQ(call(u"getHeight").dblVal, 0.0);
    EXPECT_EQ(call(u"getStartPlane").vt, VT_DISPATCH);
    EXPECT_EQ(call(u"getStartPlane").pdispVal, nullptr);
    ParamPlane base = MakeWorldFrame();
    base.origin = {1, 1, 1};
    factory->SetCoordinateFrameInput(0, base);
    // The axis runs from (1, 1, 1) to (1, 1, 7), a height of 6. Radii are distances from that axis
    // with the height left out: (4, 5, 3) is off by 3 and 4, so 5, and (1, 3, 0) is off by 2.
    factory->SetPointInput(1, {1, 1, 7});
    factory->SetPointInput(2, {4, 5, 3});
    factory->SetPointInput(4, {1, 3, 0});
    EXPECT_DOUBLE_EQ(call(u"getHeight").dblVal, 6);
    EXPECT_DOUBLE_EQ(call(u"getStartRadius").dblVal, 5);
    EXPECT_DOUBLE_EQ(call(u"getEndRadius").dblVal, 2);
    Variant end = call(u"getEndPlane");
    ASSERT_EQ(end.vt, VT_DISPATCH);
    EXPECT_NE(end.pdispVal, nullptr);
}

} // namespace
