/*
 * Interpolates points, derivatives, end tangents and grids with B-splines, then edits curves,
 * makes them compatible and skins a surface through them, checking the shape by evaluation. A fit
 * runs in a fixed order: N_fitcpa or a relative gives parameters, a knot routine builds knots from
 * them, and the interpolation takes both. The same parameters are then used to find where the
 * result should meet the data. Point counts are mostly passed as the highest index, so n points go
 * in as n - 1. The edits change a record in place, so tests copy it with NCurveFromRecord
 * beforehand to have something to compare with.
 */
#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/NCurveEdits.h"
#include "kernel/nlib/NFitting.h"
#include "kernel/nlib/NSkinning.h"

#include <Geom_BSplineCurve.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double Dist(const gw_point& a, const gw_point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::vector<gw_point> WavyPoints(int n) {
    std::vector<gw_point> pts;
    for (int i = 0; i < n; ++i) {
        // The steps in x repeat as 1.5, 1.5, 0.9, so the points are unevenly spaced and different
        // parameter kinds give different parameters. x always grows, so no two points coincide,
        // which parameters based on distance rely on.
        double x = i * 1.3 + 0.2 * (i % 3);
        pts.push_back({x, std::sin(x), 0.3 * std::cos(2 * x)});
    }
    return pts;
}

gw_point Derivative(const NCurveData& c, double t) {
    // The derivative comes from the Open CASCADE curve. It is taken by the parameter t and not
    // normalised, so its length can be compared too.
    Handle(Geom_BSplineCurve) g = NCurveToGeom(c);
    gp_Pnt p;
    gp_Vec d;
    g->D1(t, p, d);
    return {d.X(), d.Y(), d.Z()};
}

// A curve that is not clamped to its data: cubic through wavy points, then a second, quadratic one.
gw_curve* FitCurve(const std::vector<gw_point>& pts, int degree, int kind, gw_Bracket& b) {
    // Runs the three fitting steps in order and returns null as soon as one fails, so callers
    // check the pointer before using it. The parameters stay inside; a caller who needs them
    // repeats N_fitcpa with the same points and kind.
    const int last = static_cast<int>(pts.size()) - 1;
    double* params = b.AllocDoubles(pts.size());
    if (N_fitcpa(pts.data(), last, 1, kind, params) == GW_FAILURE)
        return nullptr;
    // The knot count is control points + degree + 1, and there are last + 1 control points. Nine
    // points of degree 3 give 8 + 3 + 2 = 13.
    gw_knots* knots = S_getknt(last + degree + 2, b);
    if (N_fitkni(params, last, degree, *knots) == GW_FAILURE)
        return nullptr;
    gw_curve* curve = nullptr;
    if (N_fitciu(pts.data(), last, 1, params, *knots, degree, curve, b) == GW_FAILURE)
        return nullptr;
    return curve;
}

// kind selects how N_fitcpa spaces the parameters; 1 is uniform. points must be at least degree +
// 1.
struct FitCase {
    int points, degree, kind;
};

class NlibCurveFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(NlibCurveFit, PassesThroughEveryPointAtItsParameter) {
    const FitCase fc = GetParam();
    gw_Bracket b;
    std::vector<gw_point> pts = WavyPoints(fc.points);
    std::vector<double> params(pts.size());
    // FitCurve computes its own parameters and does not return them. This call has the same input,
    // so params holds the values the curve was fitted at.
    ASSERT_NE(N_fitcpa(pts.data(), fc.points - 1, 1, fc.kind, params.data()), GW_FAILURE);
    EXPECT_EQ(params.front(), 0.0);
    EXPECT_EQ(params.back(), 1.0);
    gw_curve* curve = FitCurve(pts, fc.degree, fc.kind, b);
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(gw_IsValidCurve(*curve));
    EXPECT_EQ(curve->degree, fc.degree);
    NCurveData c = NCurveFromRecord(*curve);
    for (int i = 0; i < fc.points; ++i)
        EXPECT_LT(Dist(NEvalPoint(c, params[i]), pts[i]), 1e-9) << i;
}

// The cases {2, 1}, {4, 3} and {6, 5} have the fewest points their degree allows; the ones with 90
// to 200 points exercise large systems.
INSTANTIATE_TEST_SUITE_P(Kinds, NlibCurveFit,
                         ::testing::Values(FitCase{2, 1, 1}, FitCase{4, 3, 1}, FitCase{7, 3, 2},
                                           FitCase{9, 2, 3}, FitCase{12, 5, 2}, FitCase{6, 5, 3},
                                           FitCase{30, 3, 3}, FitCase{200, 3, 2}, FitCase{120, 5, 3},
                                           FitCase{90, 2, 1}));

TEST(NlibFitting, RejectsBadInput) {
    gw_Bracket b;
    std::vector<gw_point> same(4, gw_point{1, 2, 3});
    std::vector<double> params(4);
    // Four equal points have a total distance of 0, which leaves kind 2 nothing to divide by.
    EXPECT_EQ(N_fitcpa(same.data(), 3, 1, 2, params.data()), GW_FAILURE);
    EXPECT_EQ(N_fitcpa(same.data(), 3, 1, 1, params.data()), GW_SUCCESS); // uniform needs no distances
    // Kind 4 lies outside the kinds 1 to 3, and the next call has a last index of 0, a single
    // point.
    EXPECT_EQ(N_fitcpa(same.data(), 3, 1, 4, params.data()), GW_FAILURE);
    EXPECT_EQ(N_fitcpa(same.data(), 0, 1, 1, params.data()), GW_FAILURE);
    // Degree above the point count allows.
    gw_knots* knots = S_getknt(4 + 4 + 1, b);
    // Four points carry degree 3 at most. The knot record has the right size for degree 4, 4 + 4 +
    // 1 = 9, so its size is not the reason for the failure.
    EXPECT_EQ(N_fitkni(params.data(), 3, 4, *knots), GW_FAILURE);
    // Repeated parameters cannot be interpolated.
    double twice[4] = {0, 0.5, 0.5, 1};
    gw_knots* k3 = S_getknt(8, b);
    EXPECT_EQ(N_fitkni(twice, 3, 3, *k3), GW_FAILURE);
}

TEST(NlibFitting, PointsAndDerivativesAreBothMatched) {
    for (int degree : {2, 3}) {
        gw_Bracket b;
        std::vector<gw_point> pts = WavyPoints(6), ders;
        // WavyPoints follows (x, sin x, 0.3 cos 2x), and these are its derivatives by x. The
        // curve's parameter runs from 0 to 1 instead, so the fit has to reproduce the given
        // vectors themselves, length included.
        for (const gw_point& p : pts)
            ders.push_back({1.0, std::cos(p.x), -0.6 * std::sin(2 * p.x)});
        std::vector<double> params(6);
        ASSERT_NE(N_fitcpa(pts.data(), 5, 1, 2, params.data()), GW_FAILURE);
        // Six points and six derivatives are twelve conditions, so there are twelve control
        // points: 15 knots for degree 2 and 16 for degree 3.
        gw_knots* knots = S_getknt(2 * 6 + degree + 1, b);
        ASSERT_NE(N_fitkad(params.data(), 5, degree, *knots), GW_FAILURE);
        gw_curve* curve = nullptr;
        ASSERT_NE(N_fitcfu(pts.data(), ders.data(), 5, 1, params.data(), *knots, degree, curve, b),
                  GW_FAILURE);
        NCurveData c = NCurveFromRecord(*curve);
        for (int i = 0; i < 6; ++i) {
            EXPECT_LT(Dist(NEvalPoint(c, params[i]), pts[i]), 1e-9) << degree << " " << i;
            EXPECT_LT(Dist(Derivative(c, params[i]), ders[i]), 1e-7) << degree << " " << i;
        }
    }
    gw_Bracket b;
    std::vector<gw_point> pts = WavyPoints(3);
    double params[3] = {0, 0.5, 1};
    gw_knots* knots = S_getknt(2 * 3 + 5 + 1, b);
    // Three points with derivatives give six control points, enough for degree 5, yet N_fitkad is
    // expected to refuse that degree.
    EXPECT_EQ(N_fitkad(params, 2, 5, *knots), GW_FAILURE);
}

TEST(NlibFitting, EndTangentsFollowTheGivenDirections) {
    gw_Bracket b;
    std::vector<gw_point> pts = WavyPoints(5);
    std::vector<double> params(5);
    ASSERT_NE(N_fitcpa(pts.data(), 4, 1, 2, params.data()), GW_FAILURE);
    const gw_point start{0, 0, 2}, end{1, -1, 0};
    // points is the expected control point count: the five data points plus one for each end
    // tangent in effect. A null tangent leaves its end free, and a zero vector counts as none, so
    // the last case stays at 5.
    struct Case {
        const gw_point* s;
        const gw_point* e;
        int points;
    };
    const gw_point zero{0, 0, 0};
    for (Case cs :
         {Case{&start, &end, 7}, Case{&start, nullptr, 6}, Case{nullptr, &end, 6}, Case{&zero, nullptr, 5}}) {
        gw_curve* curve = nullptr;
        // Cubic curves need points + 4 knots, so the record must be sized for the tangents in
        // effect: 11 for two, 10 for one.
        gw_knots* knots = S_getknt(cs.points + 4, b);
        ASSERT_NE(N_fitcik(pts.data(), 4, params.data(), cs.s, cs.e, 1, knots, 0.0, 3, curve, b), GW_FAILURE);
        ASSERT_EQ(curve->cpts.Count(), cs.points);
        NCurveData c = NCurveFromRecord(*curve);
        for (int i = 0; i < 5; ++i)
            EXPECT_LT(Dist(NEvalPoint(c, params[i]), pts[i]), 1e-9);
        // Returns the cosine of the angle, not the angle: 1 means same direction and same sense.
        // Lengths cancel out, since the tangents prescribe directions alone.
        auto angle = [](gw_point a, gw_point d) {
            double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z),
                   ld = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            return (a.x * d.x + a.y * d.y + a.z * d.z) / (la * ld);
        };
        // Compares addresses to skip the zero tangent, which has no direction and would make the
        // cosine divide by zero.
        if (cs.s && cs.s != &zero) {
            EXPECT_NEAR(angle(Derivative(c, 0.0), *cs.s), 1.0, 1e-12);
        }
        if (cs.e) {
            EXPECT_NEAR(angle(Derivative(c, 1.0), *cs.e), 1.0, 1e-12);
        }
        EXPECT_EQ(knots->values[knots->last], 1.0);
    }
}

TEST(NlibFitting, GridInterpolationHitsEveryPoint) {
    gw_Bracket b;
    const int nu = 6, nv = 4;
    std::vector<gw_point> grid;
    // u runs fastest, so point (i, j) is at index j * nu + i. The lookup in the final check
    // depends on this order.
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            grid.push_back({i * 1.0 + 0.1 * j * j, j * 2.0, std::sin(i * 0.7) * std::cos(j * 0.9)});
    std::vector<double> up(nu), vp(nv);
    ASSERT_NE(N_fitspa(grid.data(), nu - 1, nv - 1, 1, 3, up.data(), vp.data()), GW_FAILURE);
    // The directions differ in size and degree, 6 + 3 + 1 = 10 knots against 4 + 2 + 1 = 7, so
    // mixing up u and v would show.
    gw_knots* ku = S_getknt(nu + 3 + 1, b);
    gw_knots* kv = S_getknt(nv + 2 + 1, b);
    ASSERT_NE(N_fitkni(up.data(), nu - 1, 3, *ku), GW_FAILURE);
    ASSERT_NE(N_fitkni(vp.data(), nv - 1, 2, *kv), GW_FAILURE);
    gw_surface* s = nullptr;
    ASSERT_NE(N_fitsiu(grid.data(), nu - 1, nv - 1, 1, up.data(), vp.data(), *ku, *kv, 3, 2, s, b),
              GW_FAILURE);
    ASSERT_TRUE(gw_IsValidSurface(*s));
    NSurfaceData sd = NSurfaceFromRecord(*s);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            EXPECT_LT(Dist(NEvalSurfacePoint(sd, up[i], vp[j]), grid[j * nu + i]), 1e-9);
}

TEST(NlibCurveEdits, UnclampAndClampKeepTheShape) {
    for (int degree : {2, 3, 4}) {
        gw_Bracket b;
        gw_curve* curve = FitCurve(WavyPoints(9), degree, 2, b);
        ASSERT_NE(curve, nullptr);
        const NCurveData before = NCurveFromRecord(*curve);
        // Works in place: the first knot moves below the start of the domain while the domain
        // stays 0 to 1 and the shape stays the same.
        ASSERT_NE(N_curunc(*curve), GW_FAILURE);
        NCurveData unclamped = NCurveFromRecord(*curve);
        EXPECT_LT(unclamped.knots[0], unclamped.knots[degree]) << degree;
        EXPECT_EQ(unclamped.DomainMin(), 0.0);
        EXPECT_EQ(unclamped.DomainMax(), 1.0);
        for (int k = 0; k <= 20; ++k)
            EXPECT_LT(Dist(NEvalPoint(unclamped, k / 20.0), NEvalPoint(before, k / 20.0)), 1e-9)
                << degree << " " << k;
        const double domain[2] = {0.25, 0.8};
        // Takes the unclamped curve, cuts it to the given domain and repeats the end knots there.
        // Parameters are not rescaled, so the same t can be compared on both curves.
        ASSERT_NE(N_igsccp(*curve, domain, b), GW_FAILURE);
        ASSERT_TRUE(gw_IsValidCurve(*curve));
        NCurveData clamped = NCurveFromRecord(*curve);
        EXPECT_EQ(clamped.knots.front(), 0.25);
        EXPECT_EQ(clamped.knots[degree], 0.25);
        EXPECT_EQ(clamped.knots.back(), 0.8);
        for (int k = 0; k <= 20; ++k) {
            double t = 0.25 + 0.55 * k / 20.0;
            EXPECT_LT(Dist(NEvalPoint(clamped, t), NEvalPoint(before, t)), 1e-9) << degree << " " << k;
        }
        // The curve now covers 0.25 to 0.8, so a start of -0.5 lies outside it and must be
        // refused.
        const double outside[2] = {-0.5, 0.5};
        EXPECT_EQ(N_igsccp(*curve, outside, b), GW_FAILURE);
    }
}

TEST(NlibCurveEdits, ShapingMovesThePointWithOnlyFreeControlPoints) {
    gw_Bracket b;
    gw_curve* curve = FitCurve(WavyPoints(8), 3, 2, b);
    const NCurveData before = NCurveFromRecord(*curve);
    const double t = 0.43;
    const gw_point d{0.5, -0.25, 1.0};
    std::vector<int16_t> flags(before.Count(), 1);
    // At t a cubic depends on four control points, from the span index minus 3 up to the span
    // index. Those are the ones that can move the point.
    int first = NFindSpan(before.knots, 3, before.Count(), t) - 3;
    // Locks the second of the four, so the other three have to produce the whole displacement. A
    // flag of 1 means free, 0 fixed.
    flags[first + 1] = 0;
    double residual = -1, spare = -1;
    ASSERT_NE(N_shacca(*curve, &t, 0, flags.data(), &d, &residual, &spare, 1, nullptr, b), GW_FAILURE);
    NCurveData after = NCurveFromRecord(*curve);
    gw_point p0 = NEvalPoint(before, t), p1 = NEvalPoint(after, t);
    EXPECT_LT(Dist(p1, {p0.x + d.x, p0.y + d.y, p0.z + d.z}), 1e-12);
    EXPECT_LT(residual, 1e-12);
    // Control points that are locked or have no influence at t must be exactly equal to before,
    // not merely close.
    for (int i = 0; i < before.Count(); ++i)
        if (!flags[i] || i < first || i > first + 3) {
            EXPECT_EQ(after.points[i], before.points[i]) << i;
        }
    // No free control point under the parameter: failure, record unchanged.
    std::vector<int16_t> none(before.Count(), 0);
    EXPECT_EQ(N_shacca(*curve, &t, 0, none.data(), &d, nullptr, nullptr, 1, nullptr, b), GW_FAILURE);
    // The comparison is with after, the state left by the successful call, because the curve was
    // already moved once.
    EXPECT_EQ(NCurveFromRecord(*curve).points, after.points);
}

TEST(NlibCompatibility, CurvesShareDegreeAndKnotsWithoutChangingShape) {
    gw_Bracket b;
    gw_curve* c1 = FitCurve(WavyPoints(5), 2, 2, b);
    gw_curve* c2 = FitCurve(WavyPoints(9), 3, 3, b);
    gw_curve* c3 = FitCurve(WavyPoints(3), 1, 1, b);
    gw_curve* curves[3] = {c1, c2, c3};
    // N_tooacc rewrites the curves themselves, so the original shapes are copied first.
    std::vector<NCurveData> before = {NCurveFromRecord(*c1), NCurveFromRecord(*c2), NCurveFromRecord(*c3)};
    EXPECT_FALSE(U_arecco(curves, 2));
    ASSERT_NE(N_tooacc(curves, 2, 1e-6, b), GW_FAILURE);
    EXPECT_TRUE(U_arecco(curves, 2));
    for (int i = 0; i < 3; ++i) {
        // The degrees were 2, 3 and 1; the lower ones are raised to the highest, which keeps the
        // shapes exact.
        EXPECT_EQ(curves[i]->degree, 3);
        NCurveData after = NCurveFromRecord(*curves[i]);
        for (int k = 0; k <= 16; ++k)
            EXPECT_LT(Dist(NEvalPoint(after, k / 16.0), NEvalPoint(before[i], k / 16.0)), 1e-9)
                << i << " " << k;
    }
    // Already compatible: a second pass changes nothing.
    std::vector<double> knots(c1->knots.values, c1->knots.values + c1->knots.Count());
    // The knots were saved just before, so this detects a second pass that inserts knots again.
    ASSERT_NE(N_tooacc(curves, 2, 1e-6, b), GW_FAILURE);
    EXPECT_EQ(std::vector<double>(c1->knots.values, c1->knots.values + c1->knots.Count()), knots);
}

TEST(NlibSkinning, SurfaceContainsEverySection) {
    for (int direction : {1, 2}) {
        gw_Bracket b;
        std::vector<gw_curve*> sections;
        for (int s = 0; s < 4; ++s) {
            std::vector<gw_point> pts = WavyPoints(6);
            for (gw_point& p : pts) {
                p.y += 3.0 * s;
                p.z += 0.5 * s * s;
            }
            // Uniform parameters do not depend on the points, so the sections get the same knots
            // although their points differ. That is why the check below passes without a call to
            // N_tooacc.
            sections.push_back(FitCurve(pts, 3, 1, b));
        }
        ASSERT_TRUE(U_arecco(sections.data(), 3));
        // Holds the control points section by section, six for each of the four, 24 in total.
        // N_fitspr derives one parameter per section from them.
        std::vector<gw_point> cps;
        for (gw_curve* c : sections)
            for (int i = 0; i < c->cpts.Count(); ++i) {
                double xyz[3];
                c->GetPoint(i, xyz);
                cps.push_back({xyz[0], xyz[1], xyz[2]});
            }
        std::vector<double> params(4);
        ASSERT_NE(N_fitspr(cps.data(), 3, sections[0]->cpts.last, 2, 3, 1, params.data()), GW_FAILURE);
        gw_knots* knots = S_getknt(4 + 3 + 1, b);
        ASSERT_NE(N_fitkni(params.data(), 3, 3, *knots), GW_FAILURE);
        gw_surface* surface = nullptr;
        ASSERT_NE(N_ascgsu(sections.data(), 3, 0, 0, 3, direction, params.data(), *knots, surface, b),
                  GW_FAILURE);
        NSurfaceData sd = NSurfaceFromRecord(*surface);
        for (int s = 0; s < 4; ++s) {
            NCurveData c = NCurveFromRecord(*sections[s]);
            for (int k = 0; k <= 10; ++k) {
                double t = k / 10.0;
                // With direction 1 the sections lie at constant u and run along v; with 2 the
                // roles are swapped. Either way section s sits at params[s] and keeps its own
                // parameter t.
                gw_point p = direction == 1 ? NEvalSurfacePoint(sd, params[s], t)
                                            : NEvalSurfacePoint(sd, t, params[s]);
                EXPECT_LT(Dist(p, NEvalPoint(c, t)), 1e-9) << direction << " " << s << " " << k;
            }
        }
    }
}

} // namespace
