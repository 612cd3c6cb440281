/*
 * Builds conic arcs, spirals and surfaces of revolution whose exact shape is known and measures
 * the results against the closed form. A constructor hands back a record through a reference
 * parameter; NCurveFromRecord or NSurfaceFromRecord turns it into the data that NEvalPoint and
 * NEvalSurfacePoint sample. The gw_Bracket passed to the constructors is local to a test or to one
 * loop pass, and the records are used within its scope. The rejection cases expect GW_FAILURE, and
 * for spirals and revolutions also an output pointer that is still null.
 */
#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/NConics.h"
#include "kernel/nlib/NErrors.h"
#include "kernel/nlib/NRevolution.h"
#include "kernel/nlib/NSpiral.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

double Dist(const gw_point& a, const gw_point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
gw_point Diff(const gw_point& a, const gw_point& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A circular arc of the given sweep on radius r about the origin, in the plane z = 1.
struct ArcCase {
    double sweepDegrees;
    double r;
};

class NlibConicArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P(NlibConicArc, CircleDataGiveTheCircle) {
    const ArcCase ac = GetParam();
    // Half the sweep in radians, hence 360 and not 180: a sweep of 90 degrees gives pi/4.
    const double half = ac.sweepDegrees * kPi / 360.0;
    const gw_point p0{ac.r, 0, 1}, p2{ac.r * std::cos(2 * half), ac.r * std::sin(2 * half), 1};
    // The apex: where the tangents meet, at distance r / cos(half) on the bisector.
    const gw_point apex{ac.r / std::cos(half) * std::cos(half), ac.r / std::cos(half) * std::sin(half), 1};
    // This point sits at 15% of the sweep, away from the middle of the arc, so the weight has to
    // be solved for and cannot be read off the shoulder.
    const gw_point through{ac.r * std::cos(0.3 * half), ac.r * std::sin(0.3 * half), 1};
    gw_Bracket b;
    double w = 0;
    // Both tangents point along the direction of travel: from p0 to the apex, then from the apex
    // to p2.
    ASSERT_NE(B_makcon(p0, Diff(apex, p0), p2, Diff(p2, apex), through, b, &w), GW_FAILURE);
    // A circular arc with end weights 1 has the middle weight cos(half), about 0.7071 for 90
    // degrees.
    EXPECT_NEAR(w, std::cos(half), 1e-12);
    gw_curve* arc = nullptr;
    ASSERT_NE(N_conarc(p0, Diff(apex, p0), p2, Diff(p2, apex), through, arc, b), GW_FAILURE);
    NCurveData c = NCurveFromRecord(*arc);
    // The end points lie on the circle whatever the weight is, so it takes the interior samples to
    // show a wrong one.
    for (int k = 0; k <= 20; ++k) {
        gw_point p = NEvalPoint(c, k / 20.0);
        EXPECT_NEAR(std::hypot(p.x, p.y), ac.r, 1e-12 * ac.r);
        EXPECT_NEAR(p.z, 1.0, 1e-12);
    }
    int16_t type = -1;
    ASSERT_NE(N_contyp(*arc, &type), GW_FAILURE);
    // A circle has no kind of its own here; it is reported as an ellipse, with two equal radii.
    EXPECT_EQ(type, NCONIC_ELLIPSE);
    gw_point centre, a1, a2;
    double r1 = 0, r2 = 0;
    ASSERT_NE(N_congeo(*arc, &centre, &a1, &a2, &r1, &r2), GW_FAILURE);
    EXPECT_LT(Dist(centre, {0, 0, 1}), 1e-9 * ac.r);
    EXPECT_NEAR(r1, ac.r, 1e-9 * ac.r);
    EXPECT_NEAR(r2, ac.r, 1e-9 * ac.r);
}

// Sweeps stay below 180 degrees, where the end tangents become parallel and the apex has no finite
// position. At 179 degrees and radius 2 the apex is already about 229 away and the weight is about
// 0.0087.
INSTANTIATE_TEST_SUITE_P(Sweeps, NlibConicArc,
                         ::testing::Values(ArcCase{90, 1}, ArcCase{30, 5}, ArcCase{150, 0.01},
                                           ArcCase{179, 2}));

TEST(NlibConics, EllipseAxesAndRadiiFromAPiece) {
    // Quarter of the ellipse x²/9 + y²/4 = 1 turned by 30° and moved: p0 = (3, 0), apex (3, 2), p2 = (0, 2).
    const double a = 30 * kPi / 180;
    // Turns by a, then moves by (1, -2) into the plane z = 4. Such a map keeps tangents and
    // lengths, so placing the apex like the other points keeps it the apex, and the radii remain 3
    // and 2.
    auto place = [&](double x, double y) {
        return gw_point{1 + x * std::cos(a) - y * std::sin(a), -2 + x * std::sin(a) + y * std::cos(a), 4};
    };
    const gw_point p0 = place(3, 0), apex = place(3, 2), p2 = place(0, 2);
    const gw_point through = place(3 * std::cos(0.4), 2 * std::sin(0.4));
    gw_Bracket b;
    gw_curve* arc = nullptr;
    ASSERT_NE(N_conarc(p0, Diff(apex, p0), p2, Diff(p2, apex), through, arc, b), GW_FAILURE);
    gw_point centre, a1, a2;
    double r1 = 0, r2 = 0;
    ASSERT_NE(N_congeo(*arc, &centre, &a1, &a2, &r1, &r2), GW_FAILURE);
    EXPECT_LT(Dist(centre, place(0, 0)), 1e-9);
    EXPECT_NEAR(r1, 3, 1e-9);
    EXPECT_NEAR(r2, 2, 1e-9);
    // The difference of two placed points cancels the move and leaves the turned unit x axis, (cos
    // a, sin a, 0).
    const gw_point major = Diff(place(1, 0), place(0, 0));
    // An axis may come back pointing either way, so the absolute value of the dot product is
    // compared.
    EXPECT_NEAR(std::abs(a1.x * major.x + a1.y * major.y + a1.z * major.z), 1.0, 1e-9);
    // Every point of the piece satisfies the ellipse equation in the found frame.
    NCurveData c = NCurveFromRecord(*arc);
    for (int k = 0; k <= 10; ++k) {
        gw_point d = Diff(NEvalPoint(c, k / 10.0), centre);
        double x = d.x * a1.x + d.y * a1.y + d.z * a1.z, y = d.x * a2.x + d.y * a2.y + d.z * a2.z;
        EXPECT_NEAR(x * x / 9 + y * y / 4, 1.0, 1e-9);
    }
}

TEST(NlibConics, KindsAndFailures) {
    gw_Bracket b;
    const gw_point p0{0, 0, 0}, apex{1, 1, 0}, p2{2, 0, 0};
    // Heights on the line x = 1 give the weight directly: the shoulder is (midpoint + w * apex) /
    // (1 + w), with height h = w / (1 + w), so w = h / (1 - h). Height 0.2 gives 0.2 / 0.8 = 0.25.
    struct Case {
        gw_point through;
        bool ok;
        double weight; // when ok
    };
    // A parabola's shoulder lies midway between the chord midpoint and the apex.
    const Case cases[] = {
        {{1, 0.5, 0}, true, 1.0},  {{1, 0.7, 0}, true, 0.7 / 0.3},
        {{1, 0.2, 0}, true, 0.25}, {{1, 0.5, 0.1}, false, 0}, // off the plane
        {{-1, 0.5, 0}, false, 0},                             // outside the tangents' wedge
    };
    for (const Case& cs : cases) {
        double w = 0;
        int16_t status = B_makcon(p0, Diff(apex, p0), p2, Diff(p2, apex), cs.through, b, &w);
        EXPECT_EQ(status != GW_FAILURE, cs.ok) << cs.through.x << " " << cs.through.y << " " << cs.through.z;
        if (cs.ok) {
            EXPECT_NEAR(w, cs.weight, 1e-12);
        }
    }
    gw_curve* arc = nullptr;
    // The weight decides the kind: 1 is a parabola, and the 0.7 / 0.3 of the next arc is above 1,
    // a hyperbola.
    ASSERT_NE(N_conarc(p0, Diff(apex, p0), p2, Diff(p2, apex), {1, 0.5, 0}, arc, b), GW_FAILURE);
    int16_t type = -1;
    N_contyp(*arc, &type);
    EXPECT_EQ(type, NCONIC_PARABOLA);
    ASSERT_NE(N_conarc(p0, Diff(apex, p0), p2, Diff(p2, apex), {1, 0.7, 0}, arc, b), GW_FAILURE);
    N_contyp(*arc, &type);
    EXPECT_EQ(type, NCONIC_HYPERBOLA);
    gw_point c, x, y;
    double r1, r2;
    // N_congeo is expected to refuse a hyperbola, so the centre, axes and radii are not read
    // afterwards.
    EXPECT_EQ(N_congeo(*arc, &c, &x, &y, &r1, &r2), GW_FAILURE);
    // Collinear control points.
    double w = 0;
    EXPECT_EQ(B_makcon(p0, {1, 0, 0}, p2, {1, 0, 0}, {0.5, 0, 0}, b, &w), GW_FAILURE);
}

// The radius runs linearly from r0 to r1 while z rises from 0 to length. turns may be fractional,
// and direction is 1 or -1, the sign of y.
struct SpiralCase {
    double length, r0, r1, turns;
    int direction;
};

class NlibSpiralShape : public ::testing::TestWithParam<SpiralCase> {};

TEST_P(NlibSpiralShape, FollowsTheClosedForm) {
    const SpiralCase sc = GetParam();
    // The order in this array is fixed: length, start radius, end radius, turns.
    const double values[4] = {sc.length, sc.r0, sc.r1, sc.turns};
    gw_Bracket b;
    gw_curve* curve = nullptr;
    // tol goes in as the wanted tolerance and is read again after the call, when it must not have
    // grown.
    double tol = 1e-7;
    int32_t flags = 0;
    ASSERT_NE(N_appcSpiral(values, static_cast<int16_t>(sc.direction), &flags, &tol, curve, b), GW_FAILURE);
    EXPECT_LE(tol, 1e-7);
    NCurveData c = NCurveFromRecord(*curve);
    // The curve's parameter is the turning angle, so the domain ends at 2 * pi * turns, about
    // 15.708 for 2.5 turns.
    const double total = 2 * kPi * sc.turns;
    EXPECT_NEAR(c.DomainMax(), total, 1e-12);
    for (int k = 0; k <= 200; ++k) {
        const double s = k / 200.0;
        const gw_point p = NEvalPoint(c, s * total);
        // For the case {5, 1, 3, 2.5, -1} at s = 0.5, r is 2 and th is 2.5 * pi, so the expected
        // point is (0, -2, 2.5).
        const double r = sc.r0 + (sc.r1 - sc.r0) * s, th = s * total;
        EXPECT_LT(Dist(p, {r * std::cos(th), sc.direction * r * std::sin(th), sc.length * s}), 2e-7) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NlibSpiralShape,
                         ::testing::Values(SpiralCase{10, 2, 2, 3, 1}, SpiralCase{5, 1, 3, 2.5, -1},
                                           SpiralCase{0, 0, 4, 4, 1}, SpiralCase{1, 0.5, 0.5, 0.25, 1}));

TEST(NlibSpiral, RejectsDegenerateValues) {
    gw_Bracket b;
    int32_t zero = 0, one = 1;
    struct Case {
        double v[4];
        int16_t direction;
        int32_t* flags;
    };
    // In order: no turns, a negative start radius, a spiral without length or radius, a direction
    // of 0, a nonzero flag, and a radius that is not a number. The other values in each row are
    // acceptable, so a row tests one reason.
    const Case cases[] = {{{1, 1, 1, 0}, 1, &zero}, {{1, -1, 1, 1}, 1, &zero}, {{0, 0, 0, 1}, 1, &zero},
                          {{1, 1, 1, 1}, 0, &zero}, {{1, 1, 1, 1}, 1, &one},   {{1, NAN, 1, 1}, 1, &zero}};
    for (const Case& cs : cases) {
        gw_curve* curve = nullptr;
        double tol = 0;
        EXPECT_EQ(N_appcSpiral(cs.v, cs.direction, cs.flags, &tol, curve, b), GW_FAILURE);
        EXPECT_EQ(curve, nullptr);
    }
}

// A profile from the axis out and up: (0, 0, 0) on the axis, then off it.
gw_curve* Profile(gw_Bracket& b, bool rational, bool onAxis) {
    NCurveData c;
    c.degree = 2;
    c.rational = rational;
    // Four control points of degree 2 need 4 + 2 + 1 = 7 knots. The threefold end knots make the
    // curve start at its first control point, which is how onAxis puts the start on the axis.
    c.knots = {0, 0, 0, 0.5, 1, 1, 1};
    c.points = {{onAxis ? 0.0 : 0.5, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 1.5, 1}, {1.5, 0, 3, 1}};
    return NNewCurveRecord(c, b);
}

// 15 cubic spans keep a full turn within about 1e-6 of the radius.
TEST(NlibRevolution, EveryProfilePointTurnsOnItsCircle) {
    for (double angle : {90.0, 200.0, 360.0}) {
        gw_Bracket b;
        gw_curve* profile = Profile(b, false, true);
        gw_surface* s = nullptr;
        // The angle goes in as degrees, but the surface's v runs in radians, so 90 becomes a last
        // knot of about 1.5708. The axis vector has length 2 on purpose of the check that its
        // length does not affect the result.
        ASSERT_NE(N_APPREV2(*profile, {0, 0, 0}, {0, 0, 2}, angle, 15, s, b), GW_FAILURE) << angle;
        ASSERT_TRUE(gw_IsValidSurface(*s));
        NSurfaceData sd = NSurfaceFromRecord(*s);
        NCurveData pd = NCurveFromRecord(*profile);
        const double theta = angle * kPi / 180;
        EXPECT_NEAR(sd.vknots.back(), theta, 1e-12);
        for (int i = 0; i <= 8; ++i) {
            const double u = i / 8.0;
            const gw_point p = NEvalPoint(pd, u);
            const double r = std::hypot(p.x, p.y);
            for (int k = 0; k <= 24; ++k) {
                const double v = theta * k / 24;
                const gw_point q = NEvalSurfacePoint(sd, u, v);
                // The bound scales with r, so at u = 0, where r is 0, the surface point must lie
                // exactly on the axis.
                EXPECT_NEAR(std::hypot(q.x, q.y), r, 1e-6 * r) << angle << " " << u << " " << v;
                EXPECT_NEAR(q.z, p.z, 1e-12);
                // The parameter is near the angle (exactly so at span ends).
                EXPECT_LT(Dist(q, {r * std::cos(v), r * std::sin(v), p.z}), 1e-3 * r + 1e-12);
            }
        }
        // The profile point on the axis is a pole.
        for (int j = 0; j < sd.nv; ++j)
            EXPECT_EQ(sd.At(0, j), sd.At(0, 0));
        // A full turn must close exactly: the last column of control points equals the first bit
        // for bit, not just within a tolerance.
        if (angle == 360) {
            for (int i = 0; i < sd.nu; ++i)
                EXPECT_EQ(sd.At(i, sd.nv - 1), sd.At(i, 0));
        }
    }
}

TEST(NlibRevolution, FailsWithErrorFourteen) {
    struct Case {
        double angle;
        bool rational, onAxisOnly;
    };
    // The angles 0, 400 and -10 are out of range. The rational profile has weights that are all 1,
    // so it is refused for being marked rational, not for its shape.
    for (Case cs : {Case{0, false, false}, Case{400, false, false}, Case{-10, false, false},
                    Case{90, true, false}, Case{90, false, true}}) {
        gw_Bracket b;
        gw_curve* profile = Profile(b, cs.rational, false);
        // The control points already have y = 0, so clearing x puts the whole profile on the z
        // axis, where turning it sweeps no surface.
        if (cs.onAxisOnly)
            for (int i = 0; i < profile->cpts.Count(); ++i)
                profile->cpts.Point(i)[0] = 0;
        // Clears the error left by the previous case; otherwise a stale 14 could make this one
        // pass.
        E_clrerr();
        gw_surface* s = nullptr;
        EXPECT_EQ(N_APPREV2(*profile, {0, 0, 0}, {0, 0, 1}, cs.angle, 4, s, b), GW_FAILURE) << cs.angle;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(E_lasterr(), 14);
        EXPECT_EQ(E_lastroutine(), "N_APPREV2");
    }
}

TEST(NlibRevolution, ProfileOutOfTheAxisPlaneStillTurnsRigidly) {
    // Control points at different angles about the axis: each keeps its own radius and height.
    gw_Bracket b;
    NCurveData c;
    c.degree = 1;
    c.knots = {0, 0, 1, 1};
    // The first point has angle 0 and radius 1, the second angle 90 degrees and radius 2. A
    // quarter turn takes the second, (0, 2, 1), to (-2, 0, 1).
    c.points = {{1, 0, 0, 1}, {0, 2, 1, 1}};
    gw_curve* profile = NNewCurveRecord(c, b);
    gw_surface* s = nullptr;
    ASSERT_NE(N_APPREV2(*profile, {0, 0, 0}, {0, 0, 1}, 90, 8, s, b), GW_FAILURE);
    NSurfaceData sd = NSurfaceFromRecord(*s);
    const gw_point end = NEvalSurfacePoint(sd, 1, kPi / 2);
    EXPECT_LT(Dist(end, {-2, 0, 1}), 1e-6);
}

} // namespace
