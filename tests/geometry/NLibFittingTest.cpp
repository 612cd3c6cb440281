/*
 * Checks curves and surfaces fitted to points, surfaces skinned over section curves, and surfaces
 * through two crossing families of curves. Each test builds its input from a formula, fits, then
 * evaluates the result and measures how far it lies from the input. A fitted curve meets a point
 * only at that point's parameter, so the tests either give the parameters or work them out with
 * the rule the fit used. The test owns the raw curve pointers it gets back and frees them through
 * smart pointers or Delete.
 */
#include "geometry/NLib.h"

#include "geometry/CurveEditing.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurveSearch.h"

#include <GeomAPI_ProjectPointOnSurf.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;
using SurfacePtr = std::unique_ptr<IwBSplineSurface>;

Point3d At(const IwBSplineCurve& c, double t) {
    IwPoint3d p;
    c.EvaluatePoint(t, p);
    return {p.x, p.y, p.z};
}

Point3d At(const IwBSplineSurface& s, double u, double v) {
    IwPoint3d p;
    s.EvaluatePoint(IwPoint2d(u, v), p);
    return {p.x, p.y, p.z};
}

// Derivatives 0..2 from below (side 1) or above (side 0).
std::vector<Point3d> Derivs(const IwBSplineCurve& c, double t, IwEvalSide_Type side) {
    // Order 2 fills three slots: the position, then the first and second derivatives.
    IwVector3d r[3];
    c.Evaluate(t, 2, side, r);
    return {{r[0].x, r[0].y, r[0].z}, {r[1].x, r[1].y, r[1].z}, {r[2].x, r[2].y, r[2].z}};
}

// The x steps alternate between 1.4 and 0.8, so the points are unevenly spaced, and x always
// grows, so no two points coincide. The phase shifts only y.
std::vector<Point3d> Wavy(int n, double phase = 0) {
    std::vector<Point3d> pts;
    for (int i = 0; i < n; ++i) {
        double x = i * 1.1 + 0.3 * (i % 2);
        pts.push_back({x, std::sin(x + phase), 0.2 * std::cos(3 * x)});
    }
    return pts;
}

// The expected degree is the smaller of the asked degree and the number of points less one: 3
// points with degree 3 give 2. The kind goes unchanged to both the parameter function and the fit.
struct OpenCase {
    int points, degree, kind;
    long expectedDegree;
};

class NLibOpenFit : public ::testing::TestWithParam<OpenCase> {};

TEST_P(NLibOpenFit, CurvePassesThroughEveryPoint) {
    const OpenCase oc = GetParam();
    std::vector<Point3d> pts = Wavy(oc.points);
    std::vector<double> params;
    // The same kind must be used here and in the fit below, because params[i] is where the curve
    // is expected to pass through point i.
    ASSERT_TRUE(FitCurveParameters(pts.data(), pts.size(), oc.kind, params));
    CurvePtr c(FitCurveThroughPoints(pts.data(), nullptr, pts.size(), oc.degree, false, oc.kind, nullptr,
                                     nullptr, nullptr));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetDegree(), oc.expectedDegree);
    for (size_t i = 0; i < pts.size(); ++i)
        EXPECT_LT(PointDistance(At(*c, params[i]), pts[i]), 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, NLibOpenFit,
                         ::testing::Values(OpenCase{2, 3, 1, 1}, // degree lowered to count - 1
                                           OpenCase{3, 3, 0, 2}, OpenCase{8, 3, 1, 3}, OpenCase{10, 5, 2, 5},
                                           OpenCase{6, 1, 1, 1}, OpenCase{20, 2, 7, 2}));

TEST(NLibFitting, RejectsBadArguments) {
    std::vector<Point3d> pts = Wavy(5), ders(5, Point3d{1, 0, 0});
    EXPECT_EQ(FitCurveThroughPoints(pts.data(), nullptr, 1, 3, false, 1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FitCurveThroughPoints(pts.data(), nullptr, 5, 0, false, 1, nullptr, nullptr, nullptr), nullptr);
    // With a derivative at each point, degrees 5 and 1 are refused, while the next test shows 2
    // and 3 accepted.
    EXPECT_EQ(FitCurveThroughPoints(pts.data(), ders.data(), 5, 5, false, 1, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(FitCurveThroughPoints(pts.data(), ders.data(), 5, 1, false, 1, nullptr, nullptr, nullptr),
              nullptr);
    // Equal points have no distance between them from which parameters could be spread.
    std::vector<Point3d> same(4, Point3d{1, 1, 1});
    EXPECT_EQ(FitCurveThroughPoints(same.data(), nullptr, 4, 3, false, 1, nullptr, nullptr, nullptr),
              nullptr);
    // A failed call still leaves one parameter for each point, so the size of the output does not
    // tell success; the returned value does.
    std::vector<double> params;
    EXPECT_FALSE(FitCurveParameters(same.data(), 4, 1, params));
    EXPECT_EQ(params.size(), 4u);
}

TEST(NLibFitting, DerivativesAndEndTangentsAreMet) {
    std::vector<Point3d> pts = Wavy(6), ders;
    // These are the derivatives by x of the wave in Wavy: sin x gives cos x, and 0.2 cos 3x gives
    // -0.6 sin 3x.
    for (const Point3d& p : pts)
        ders.push_back({1, std::cos(p.x), -0.6 * std::sin(3 * p.x)});
    // The given parameters are not the x values, so the derivatives must be met as stated at 0, 1,
    // 2 and so on, whatever the spacing of the points.
    const double params[6] = {0, 1, 2, 3, 4, 5};
    for (int degree : {2, 3}) {
        CurvePtr c(
            FitCurveThroughPoints(pts.data(), ders.data(), 6, degree, false, 1, params, nullptr, nullptr));
        ASSERT_TRUE(c) << degree;
        for (int i = 0; i < 6; ++i) {
            std::vector<Point3d> d = Derivs(*c, params[i], IW_EVAL_FROM_ABOVE);
            EXPECT_LT(PointDistance(d[0], pts[i]), 1e-9);
            EXPECT_LT(PointDistance(d[1], ders[i]), 1e-8);
        }
    }
    // Both directions have length 1, so after the curve's end derivatives are normalised a dot
    // product of 1 means the same direction. Their lengths are not checked.
    const Point3d start{0, 0, 1}, end{0, -1, 0};
    CurvePtr c(FitCurveThroughPoints(pts.data(), nullptr, 6, 3, false, 1, nullptr, &start, &end));
    ASSERT_TRUE(c);
    // Each end derivative is taken from inside the domain: from above at its start and from below
    // at its end.
    const IwExtent1d range = c->GetNaturalInterval();
    Point3d t0 = Derivs(*c, range.GetMin(), IW_EVAL_FROM_ABOVE)[1],
            t1 = Derivs(*c, range.GetMax(), IW_EVAL_FROM_BELOW)[1];
    t0.Normalize();
    t1.Normalize();
    EXPECT_NEAR(t0.Dot(start), 1.0, 1e-12);
    EXPECT_NEAR(t1.Dot(end), 1.0, 1e-12);
    std::vector<double> p;
    // The end tangents must not cost accuracy at the points, so all six are checked again at the
    // parameters of kind 1, the kind used in the fit.
    FitCurveParameters(pts.data(), 6, 1, p);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(PointDistance(At(*c, p[i]), pts[i]), 1e-9);
}

class NLibClosedFit : public ::testing::TestWithParam<int> {};

TEST_P(NLibClosedFit, ClosedCurveIsSmoothAcrossItsSeam) {
    const int degree = GetParam();
    struct Shape {
        std::vector<Point3d> pts;
        bool given;
    };
    // Each shape repeats its first point as its last. The square comes twice, once with parameters
    // left to the fit and once with given ones.
    std::vector<Shape> shapes = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, false}, // a square's corners
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, true},
        {{{2, 0, 0}, {0, 1, 1}, {-2, 0.2, 0}, {-0.5, -1, -1}, {1, -1.5, 0.5}, {2, 0, 0}}, false},
    };
    for (const Shape& sh : shapes) {
        const size_t n = sh.pts.size();
        std::vector<double> given;
        // The given parameters are 0, 2, 4 and so on, so the square's domain must run from 0 to
        // exactly 2 * (5 - 1) = 8.
        for (size_t i = 0; i < n; ++i)
            given.push_back(2.0 * i);
        CurvePtr c(FitCurveThroughPoints(sh.pts.data(), nullptr, n, degree, true, 1,
                                         sh.given ? given.data() : nullptr, nullptr, nullptr));
        ASSERT_TRUE(c);
        const IwExtent1d range = c->GetNaturalInterval();
        if (sh.given) {
            EXPECT_EQ(range.GetMin(), 0.0);
            EXPECT_EQ(range.GetMax(), 2.0 * (n - 1));
            for (size_t i = 0; i < n; ++i)
                EXPECT_LT(PointDistance(At(*c, given[i]), sh.pts[i]), 1e-9) << i;
        } else {
            // Chord parameters over the points: the domain is their span, each side a quarter of it.
            EXPECT_GT(range.GetLength(), 0.0);
            // Only the square has five points. Its sides are equal, so corner i falls at i
            // quarters of the domain; the six-point shape has uneven sides and no such simple
            // places.
            if (n == 5) {
                for (size_t i = 0; i < n; ++i)
                    EXPECT_LT(PointDistance(At(*c, range.GetMin() + range.GetLength() * i / 4.0), sh.pts[i]),
                              1e-9)
                        << i;
            }
        }
        // Clamped at both ends on the same point, with matching derivatives up to degree - 1.
        std::vector<Point3d> s = Derivs(*c, range.GetMin(), IW_EVAL_FROM_ABOVE);
        // The end is taken from below and the start from above, so the two sets of derivatives are
        // the ones that meet at the seam.
        std::vector<Point3d> e = Derivs(*c, range.GetMax(), IW_EVAL_FROM_BELOW);
        EXPECT_LT(PointDistance(s[0], e[0]), 1e-12);
        // The allowance grows with the length of the derivative, which depends on the scale of the
        // parameters, and the added 1 keeps it above zero for short ones.
        EXPECT_LT(PointDistance(s[1], e[1]), 1e-8 * (1 + s[1].Length()));
        // A quadratic is only held to a matching first derivative, so second derivatives are
        // compared from degree 3 up.
        if (degree >= 3) {
            EXPECT_LT(PointDistance(s[2], e[2]), 1e-6 * (1 + s[2].Length()));
        }
        EXPECT_FALSE(c->IsPeriodic());
        // In a clamped knot vector the first degree + 1 knots are equal, so the knot at index
        // degree equals the first one. The curve closes by shape and is not marked periodic.
        EXPECT_EQ(c->GetKnots().front(), c->GetKnots()[c->GetDegree()]);
        // The degree may come out lower than asked, as five points with degree 5 would need.
        EXPECT_LE(c->GetDegree(), degree);
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees, NLibClosedFit, ::testing::Values(2, 3, 5));

TEST(NLibFitting, ClosedNeedsThreePoints) {
    std::vector<Point3d> two = {{0, 0, 0}, {1, 0, 0}};
    // With two points the closed flag gives no loop: the result is a straight piece of degree 1
    // that ends on the second point.
    CurvePtr c(FitCurveThroughPoints(two.data(), nullptr, 2, 3, true, 1, nullptr, nullptr, nullptr));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetDegree(), 1);
    EXPECT_LT(PointDistance(At(*c, 1.0), two[1]), 1e-12);
}

// Section curves of one knot vector: the same points moved along y, all fitted with the same parameters.
std::vector<IwBSplineCurve*> Sections(int count, bool closedRing) {
    std::vector<IwBSplineCurve*> out;
    // Giving every section these parameters is what makes their knots agree, which skinning needs.
    // The caller owns the curves returned and frees them with Delete.
    const double params[6] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (int s = 0; s < count; ++s) {
        // The last section of a ring repeats the first: with 7 sections the angles are 0, 60, up
        // to 300 degrees, then 0 again. The remainder gives exactly the same angle and phase,
        // where a full turn would bring in rounding.
        const double a = closedRing ? 2 * M_PI * (s % (count - 1)) / (count - 1) : 0.0;
        std::vector<Point3d> pts = Wavy(6, 0.3 * (closedRing ? s % (count - 1) : s));
        for (Point3d& p : pts) {
            if (closedRing) {
                // The wave's y lies between -1 and 1, so the radius stays between 2 and 4 and no
                // section reaches the axis. The wave's x becomes the height.
                const double r = 3 + p.y;
                p = {r * std::cos(a), r * std::sin(a), p.x};
            } else {
                p.y += 2.0 * s;
            }
        }
        out.push_back(FitCurveThroughPoints(pts.data(), nullptr, 6, 3, false, 1, params, nullptr, nullptr));
    }
    return out;
}

// Use this on the list that owns the curves only. Lists that borrow from it, such as the pair
// taken from the ring below, must not be passed too, or curves would be deleted twice.
void Delete(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

TEST(NLibSkinning, SurfaceContainsItsSections) {
    for (bool direction : {false, true}) {
        std::vector<IwBSplineCurve*> sections = Sections(4, false);
        // The gap between 1 and 3 is wider than the others, so a fit that ignored the given values
        // and spaced the sections evenly would fail.
        const std::vector<double> params = {0, 1, 3, 4};
        // The cast gives both entries the same pointer type, without which the loop's list could
        // not be formed.
        for (const std::vector<double>* p : {&params, static_cast<const std::vector<double>*>(nullptr)}) {
            SurfacePtr s(SkinCurvesToSurface(sections, 3, false, direction, p));
            ASSERT_TRUE(s);
            const IwExtent2d domain = s->GetNaturalUVDomain();
            // The direction flag decides which surface parameter runs across the sections: v when
            // true, u when false. The other parameter runs along each section.
            const IwExtent1d skin = direction ? domain.GetVInterval() : domain.GetUInterval();
            if (p) {
                EXPECT_EQ(skin.GetMin(), 0.0);
                EXPECT_EQ(skin.GetMax(), 4.0);
            }
            // Without given parameters the section parameters are unknown here: test the given ones only.
            if (!p)
                continue;
            for (size_t k = 0; k < sections.size(); ++k)
                for (int q = 0; q <= 10; ++q) {
                    const double t = q / 10.0;
                    // Section k must lie on the surface at params[k], with the section's own
                    // parameter t carried over unchanged along the other direction.
                    const Point3d on = direction ? At(*s, t, params[k]) : At(*s, params[k], t);
                    EXPECT_LT(PointDistance(on, At(*sections[k], t)), 1e-9)
                        << direction << " " << k << " " << q;
                }
        }
        Delete(sections);
    }
}

TEST(NLibSkinning, ClosedRingOfSectionsAndItsLimits) {
    std::vector<IwBSplineCurve*> ring = Sections(7, true); // six sections and the first again
    std::vector<double> params = {0, 1, 2, 3, 4, 5, 6};
    SurfacePtr s(SkinCurvesToSurface(ring, 3, true, false, &params));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetNaturalUVDomain().GetUInterval().GetMin(), 0.0);
    EXPECT_EQ(s->GetNaturalUVDomain().GetUInterval().GetMax(), 6.0);
    for (size_t k = 0; k < ring.size(); ++k)
        for (int q = 0; q <= 5; ++q)
            EXPECT_LT(PointDistance(At(*s, params[k], q / 5.0), At(*ring[k], q / 5.0)), 1e-8) << k;
    // Smooth across the seam: u derivatives agree at u = 0 and u = 6.
    for (int q = 0; q <= 4; ++q) {
        IwPoint3d pa, pb;
        IwVector3d dua, dva, dub, dvb;
        // The values 0 and 6 are the two ends of the u domain and stand for the same place on the
        // ring, so the derivatives there come from opposite sides of the seam.
        s->Evaluate1stDerivatives(IwPoint2d(0, q / 4.0), pa, dua, dva);
        s->Evaluate1stDerivatives(IwPoint2d(6, q / 4.0), pb, dub, dvb);
        EXPECT_LT(PointDistance(Point3d{pa.x, pa.y, pa.z}, Point3d{pb.x, pb.y, pb.z}), 1e-9);
        EXPECT_LT(PointDistance(Point3d{dua.x, dua.y, dua.z}, Point3d{dub.x, dub.y, dub.z}), 1e-6);
    }
    // Two sections with closed set skin an open ruled surface.
    std::vector<IwBSplineCurve*> two = {ring[0], ring[1]};
    SurfacePtr ruled(SkinCurvesToSurface(two, 3, true, false, nullptr));
    ASSERT_TRUE(ruled);
    // Degree 3 was asked for, but two sections only allow straight lines between them.
    EXPECT_EQ(ruled->GetDegree(IW_SP_U), 1);
    // Too few curves, degree 0, or incompatible sections.
    EXPECT_EQ(SkinCurvesToSurface({ring[0]}, 3, false, false, nullptr), nullptr);
    EXPECT_EQ(SkinCurvesToSurface(two, 0, false, false, nullptr), nullptr);
    // Nine points at degree 3 give a curve with other knots and more control points than the
    // six-point sections, so the two cannot be skinned together.
    std::vector<Point3d> other = Wavy(9);
    CurvePtr odd(FitCurveThroughPoints(other.data(), nullptr, 9, 3, false, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(SkinCurvesToSurface({ring[0], odd.get()}, 3, false, false, nullptr), nullptr);
    // This also frees the curves in two, which only borrowed them.
    Delete(ring);
}

// The points are stored row by row with i running fastest, so point (i, j) is at j * nu + i. With
// poleRow set, the whole first row is one point.
std::vector<Point3d> Grid(int nu, int nv, bool poleRow) {
    std::vector<Point3d> g;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            g.push_back(poleRow && j == 0
                            ? Point3d{1, 2, 3}
                            : Point3d{i * 1.0, j * 1.5 + 0.1 * i, std::sin(0.8 * i) * std::cos(0.6 * j)});
    return g;
}

TEST(NLibGridFit, SurfaceHitsEveryGridPoint) {
    const int nu = 7, nv = 5;
    std::vector<Point3d> g = Grid(nu, nv, false);
    std::vector<double> up = {0, 1, 2, 3, 4, 5, 6}, vp = {0, 0.5, 1, 1.5, 2};
    SurfacePtr s(FitSurfaceThroughGrid(g.data(), nu, nv, 3, 3, false, false, &up, &vp));
    ASSERT_TRUE(s);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            EXPECT_LT(PointDistance(At(*s, up[i], vp[j]), g[j * nu + i]), 1e-9);
    // Degrees above the grid's sizes are lowered.
    SurfacePtr low(FitSurfaceThroughGrid(g.data(), nu, 2, 3, 5, false, false, nullptr, nullptr));
    // Only the first two rows of the grid are used, so the asked v degree of 5 comes down to 1.
    ASSERT_TRUE(low);
    EXPECT_EQ(low->GetDegree(IW_SP_V), 1);
    EXPECT_EQ(FitSurfaceThroughGrid(g.data(), 1, nv, 3, 3, false, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(FitSurfaceThroughGrid(g.data(), nu, nv, 0, 3, false, false, nullptr, nullptr), nullptr);
    // Two parameters cannot serve seven columns.
    std::vector<double> wrong = {0, 1};
    EXPECT_EQ(FitSurfaceThroughGrid(g.data(), nu, nv, 3, 3, false, false, &wrong, &vp), nullptr);
}

TEST(NLibGridFit, PoleRowStaysAPole) {
    const int nu = 6, nv = 5;
    std::vector<Point3d> g = Grid(nu, nv, true);
    // This moves the third point of the pole row off the others by a tiny amount. The checks below
    // are exact, so the fit must bring the row back to one point instead of carrying the offset
    // into the control points.
    g[2] = {1, 2, 3 + 1e-7}; // within the grid's tolerance of the pole
    SurfacePtr s(FitSurfaceThroughGrid(g.data(), nu, nv, 3, 3, false, false, nullptr, nullptr));
    ASSERT_TRUE(s);
    // The first row of control points forms the surface's edge at the start of v; if they all
    // coincide, that whole edge is a single point.
    for (long i = 0; i < s->GetNumberControlPoints(IW_SP_U); ++i) {
        IwPoint3d p = s->GetControlPoint(i, 0);
        EXPECT_EQ(p.x, 1.0);
        EXPECT_EQ(p.y, 2.0);
        EXPECT_EQ(p.z, 3.0);
    }
}

TEST(NLibGridFit, ClosedInUIsSmoothAcrossTheSeam) {
    // A ring of 8 points (and the first again) in each of 4 rows.
    const int nu = 9, nv = 4;
    std::vector<Point3d> g;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // The remainder makes column 8 the same as column 0 to the last bit. The ring is not a
            // circle: its radius swings by 0.3 around the turn and grows by 0.2 with each row.
            const double a = 2 * M_PI * (i % 8) / 8, r = 2 + 0.3 * std::cos(2 * a) + 0.2 * j;
            g.push_back({r * std::cos(a), r * std::sin(a), 1.0 * j});
        }
    std::vector<double> up;
    for (int i = 0; i < nu; ++i)
        up.push_back(i);
    std::vector<double> vp = {0, 1, 2, 3};
    SurfacePtr s(FitSurfaceThroughGrid(g.data(), nu, nv, 3, 3, true, false, &up, &vp));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetNaturalUVDomain().GetUInterval().GetMin(), 0.0);
    EXPECT_EQ(s->GetNaturalUVDomain().GetUInterval().GetMax(), 8.0);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            EXPECT_LT(PointDistance(At(*s, up[i], vp[j]), g[j * nu + i]), 1e-8);
    // 1.3 lies between two rows, so the seam is also checked away from the given points.
    for (double v : {0.0, 1.3, 3.0}) {
        IwPoint3d pa, pb;
        IwVector3d dua, dva, dub, dvb;
        s->Evaluate1stDerivatives(IwPoint2d(0, v), pa, dua, dva);
        s->Evaluate1stDerivatives(IwPoint2d(8, v), pb, dub, dvb);
        EXPECT_LT(PointDistance(Point3d{pa.x, pa.y, pa.z}, Point3d{pb.x, pb.y, pb.z}), 1e-9);
        EXPECT_LT(PointDistance(Point3d{dua.x, dua.y, dua.z}, Point3d{dub.x, dub.y, dub.z}), 1e-6);
    }
}

// A smooth test surface f(u, v) and its iso-curves as network curves, parameterised by the other value.
Point3d F(double u, double v) {
    return {u, v + 0.1 * u * u, 0.5 * std::sin(u) * std::cos(0.7 * v)};
}

// The parameter is the free coordinate itself, so the curve at t should lie at F(fixed, t) or F(t,
// fixed). The caller owns the result.
IwBSplineCurve* Iso(bool alongV, double fixed) {
    std::vector<Point3d> pts;
    std::vector<double> params;
    // The samples are 0.1 apart over 0 to 4, so every meeting value in the networks below, such as
    // 1.7 at k = 17, is itself a fitted point. That is why the meeting points can be held to 1e-9.
    for (int k = 0; k <= 40; ++k) {
        const double t = 4.0 * k / 40;
        params.push_back(t);
        pts.push_back(alongV ? F(fixed, t) : F(t, fixed));
    }
    return FitCurveThroughPoints(pts.data(), nullptr, pts.size(), 3, false, 1, params.data(), nullptr,
                                 nullptr);
}

struct GordonNetwork {
    std::vector<double> us, vs;
};

class NLibGordonNetworks : public testing::TestWithParam<GordonNetwork> {};

TEST_P(NLibGordonNetworks, SurfaceInterpolatesBothFamilies) {
    const std::vector<double> us = GetParam().us, vs = GetParam().vs;
    std::vector<IwBSplineCurve*> first, second;
    for (double u : us)
        first.push_back(Iso(true, u)); // along v at u
    for (double v : vs)
        second.push_back(Iso(false, v)); // along u at v
    const size_t h = us.size(), l = vs.size();
    // Both grids hold the meeting of first curve i and second curve j at j * h + i. pa is the
    // parameter on the first curve, which runs along v, so it is vs[j]; pb is the parameter on the
    // second, so it is us[i].
    std::vector<double> pa(h * l), pb(h * l);
    for (size_t j = 0; j < l; ++j)
        for (size_t i = 0; i < h; ++i) {
            pa[j * h + i] = vs[j];
            pb[j * h + i] = us[i];
        }
    SurfacePtr s(GordonSurface(first, second, pa, pb, false, false));
    ASSERT_TRUE(s);
    // The network's meeting points exactly, the curves between them closely.
    for (size_t i = 0; i < h; ++i)
        for (size_t j = 0; j < l; ++j)
            EXPECT_LT(PointDistance(At(*s, us[i], vs[j]), F(us[i], vs[j])), 1e-9) << i << " " << j;
    // Between the meetings the surface only has to follow the curves within 1e-5, since each curve
    // is itself a fit with its own small error.
    for (size_t i = 0; i < h; ++i)
        for (int q = 0; q <= 40; ++q) {
            const double v = 4.0 * q / 40;
            EXPECT_LT(PointDistance(At(*s, us[i], v), At(*first[i], v)), 1e-5) << i << " " << v;
        }
    for (size_t j = 0; j < l; ++j)
        for (int q = 0; q <= 40; ++q) {
            const double u = 4.0 * q / 40;
            EXPECT_LT(PointDistance(At(*s, u, vs[j]), At(*second[j], u)), 1e-5) << j << " " << u;
        }
    // Parameter grids of the wrong size, or too few curves.
    std::vector<double> shortGrid(pa.begin(), pa.end() - 1);
    EXPECT_EQ(GordonSurface(first, second, shortGrid, pb, false, false), nullptr);
    EXPECT_EQ(GordonSurface(first, second, pa, shortGrid, false, false), nullptr);
    EXPECT_EQ(GordonSurface({first[0]}, second, pa, pb, false, false), nullptr);
    Delete(first);
    Delete(second);
}

INSTANTIATE_TEST_SUITE_P(Networks, NLibGordonNetworks,
                         testing::Values(GordonNetwork{{0, 2, 4}, {0, 1.7, 4}},
                                         GordonNetwork{{0, 1.5, 2.5, 4}, {0, 1, 2.2, 3, 4}}));

// Networks whose curves do not share parameters: each curve has its own parameterisation, so the places
// where it meets the other family fall at parameters of its own.
struct UnsharedNetwork {
    const char* name;
    size_t h, l;
    bool arcs; // circular arcs on a sphere of radius 10 (rational), else curves through points
};

// The parameter of the curve's point closest to p.
double ParameterAt(const IwBSplineCurve& curve, const Point3d& p) {
    // The first candidate found is used, and -1 stands for none. The points passed in are meeting
    // points, which lie on the curve or very close to it.
    std::vector<IwCurveCandidate> found;
    IwFindClosestParameters(curve, curve.GetNaturalInterval(), IwPoint3d(p.x, p.y, p.z), 1e-12, found);
    return found.empty() ? -1 : found[0].t;
}

// The arc of the circle about centre with radius vectors a (start) and b (end, less than a half turn
// on), as one rational quadratic, its parameterisation changed by scaling its weights by rho^i.
IwBSplineCurve* ArcBetween(const Point3d& centre, const Point3d& a, const Point3d& b, double rho) {
    // Rounding can push the quotient just past 1 or -1, where acos gives no number, so it is
    // clamped first.
    const double angle = std::acos(std::clamp(a.Dot(b) / (a.Length() * b.Length()), -1.0, 1.0));
    Point3d middle = a + b;
    // The sum of two equally long vectors points halfway between them, and is scaled back to the
    // radius. For a half turn the sum would be zero, hence the limit on the angle.
    middle = middle * (a.Length() / middle.Length());
    // The tangents at the two ends meet at radius / cos(angle / 2) from the centre: for radius 10
    // and a quarter turn, about 14.14.
    const Point3d apex = centre + middle * (1 / std::cos(angle / 2));
    IwBSplineCurve* arc = NLibCreateConic(centre + a, centre + b, apex, centre + middle);
    if (!arc)
        return nullptr;
    std::vector<HomogeneousPoint> h = GetCurveControlPointsHomogeneous(arc);
    // The control points are scaled by 1, rho and rho squared, coordinates and weight together, so
    // none of them moves in space. The middle weight squared over the product of the outer two
    // stays the same, so the arc keeps its shape while its points shift to other parameters.
    double scale = 1;
    for (HomogeneousPoint& q : h) {
        for (double& c : q)
            c *= scale;
        scale *= rho;
    }
    SetCurveControlPointsHomogeneous(arc, h.data(), h.size());
    return arc;
}

class NLibGordonUnshared : public testing::TestWithParam<UnsharedNetwork> {};

TEST_P(NLibGordonUnshared, EveryCurveLiesOnTheSurface) {
    const UnsharedNetwork& c = GetParam();
    // The seed depends only on the case, 31 * 4 + 5 = 129 for the 4 by 5 network through points,
    // so each case gets its own network and a failure can be repeated.
    std::mt19937 random(static_cast<unsigned>(31 * c.h + c.l + (c.arcs ? 7 : 0)));
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), rho(0.6, 1.7);
    // Meeting values of the two families, unevenly spaced over [0, 1].
    auto spread = [&](size_t n) {
        std::vector<double> values;
        // The ends are exactly 0 and 1. An inner value moves by at most 0.3 of a step, so
        // neighbours stay at least 0.4 of a step apart and in order: for n = 4 the second value
        // lies between about 0.23 and 0.43.
        for (size_t k = 0; k < n; ++k)
            values.push_back(k == 0 || k + 1 == n ? double(k) / (n - 1) : (k + jitter(random)) / (n - 1));
        return values;
    };
    const std::vector<double> us = spread(c.h), vs = spread(c.l);
    const double radius = 10;
    auto surfacePoint = [&](double u, double v) {
        if (!c.arcs)
            return Point3d(4 * u, 4 * v + 0.4 * u * u, 0.8 * std::sin(3 * u) * std::cos(2 * v));
        // u covers 100 degrees of longitude and v covers latitudes from -40 to 60 degrees, so both
        // families of arcs stay below the half turn that ArcBetween allows.
        const double lon = u * 100 * M_PI / 180, lat = (-40 + 100 * v) * M_PI / 180;
        return Point3d(radius * std::cos(lat) * std::cos(lon), radius * std::cos(lat) * std::sin(lon),
                       radius * std::sin(lat));
    };
    // A network curve: fixed u (first family, along v) or fixed v (second, along u).
    auto makeCurve = [&](bool first, double fixed, const std::vector<double>& meetings) -> IwBSplineCurve* {
        auto at = [&](double t) { return first ? surfacePoint(fixed, t) : surfacePoint(t, fixed); };
        if (c.arcs) {
            // A curve of fixed longitude is a great circle about the sphere's centre; one of fixed
            // latitude is a smaller circle about the point of the axis at its own height.
            const Point3d centre =
                first ? Point3d(0, 0, 0) : Point3d(0, 0, radius * std::sin((-40 + 100 * fixed) * M_PI / 180));
            return ArcBetween(centre, at(0) - centre, at(1) - centre, rho(random));
        }
        // Through the meeting points and jittered points between, at chord-length parameters.
        std::vector<double> ts = meetings;
        // One more point goes into each gap, at most 0.09 of the gap from its middle, so it never
        // reaches a meeting point. These are appended at the end, so the list must be sorted
        // before the curve is fitted.
        for (size_t k = 0; k + 1 < meetings.size(); ++k)
            ts.push_back(0.5 * (meetings[k] + meetings[k + 1]) +
                         0.3 * jitter(random) * (meetings[k + 1] - meetings[k]));
        std::sort(ts.begin(), ts.end());
        std::vector<Point3d> points;
        for (double t : ts)
            points.push_back(at(t));
        // No parameters are given, so each curve gets its own from its own chords, and curves of
        // one family do not agree on where they meet the other.
        return FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, false, 1, nullptr, nullptr,
                                     nullptr);
    };
    std::vector<IwBSplineCurve*> first, second;
    for (double u : us)
        first.push_back(makeCurve(true, u, vs));
    for (double v : vs)
        second.push_back(makeCurve(false, v, us));
    // The curves are dereferenced below when their parameters are looked up, so a failed one must
    // stop the test here.
    for (IwBSplineCurve* curve : first)
        ASSERT_TRUE(curve);
    for (IwBSplineCurve* curve : second)
        ASSERT_TRUE(curve);
    const size_t h = c.h, l = c.l;
    std::vector<double> pa(h * l), pb(h * l);
    // This stays true only if every first curve meets each second curve at the parameter where
    // first curve 0 does, within 1e-3. The assertion after the loop stops a network that would not
    // test unshared parameters at all.
    bool shared = true;
    for (size_t j = 0; j < l; ++j)
        for (size_t i = 0; i < h; ++i) {
            const Point3d meeting = surfacePoint(us[i], vs[j]);
            pa[j * h + i] = ParameterAt(*first[i], meeting);
            pb[j * h + i] = ParameterAt(*second[j], meeting);
            shared = shared && std::abs(pa[j * h + i] - pa[j * h]) < 1e-3;
        }
    ASSERT_FALSE(shared);
    SurfacePtr s(GordonSurface(first, second, pa, pb, false, false));
    ASSERT_TRUE(s) << c.name;
    // Every curve, between its first and last meeting, within the model tolerance of the surface.
    const double modelTolerance = 0.001;
    // The surface need not keep the curves' own parameters, so points cannot be compared at equal
    // parameters. Each curve point is projected onto the surface and the distance counts instead.
    GeomAPI_ProjectPointOnSurf projection;
    double u0, u1, v0, v1;
    Handle(Geom_Surface) reference = s->GetGeomSurface();
    reference->Bounds(u0, u1, v0, v1);
    projection.Init(reference, u0, u1, v0, v1);
    double worst = 0;
    auto check = [&](const IwBSplineCurve& curve, double t0, double t1) {
        for (int q = 0; q <= 80; ++q) {
            const Point3d p = At(curve, t0 + (t1 - t0) * q / 80);
            projection.Perform(gp_Pnt(p.x, p.y, p.z));
            // A failed assertion here leaves only the lambda, not the test, but the failure is
            // still recorded.
            ASSERT_GT(projection.NbPoints(), 0);
            worst = std::max(worst, projection.LowerDistance());
        }
    };
    // pa[i] is the meeting with the first curve of the other family and pa[(l - 1) * h + i] with
    // the last. Any part of a curve beyond them lies outside the network and is not checked.
    for (size_t i = 0; i < h; ++i)
        check(*first[i], pa[i], pa[(l - 1) * h + i]);
    for (size_t j = 0; j < l; ++j)
        check(*second[j], pb[j * h], pb[j * h + h - 1]);
    EXPECT_LT(worst, modelTolerance) << c.name;
    Delete(first);
    Delete(second);
}

INSTANTIATE_TEST_SUITE_P(Networks, NLibGordonUnshared,
                         testing::Values(UnsharedNetwork{"4 x 5 through points", 4, 5, false},
                                         UnsharedNetwork{"6 x 7 through points", 6, 7, false},
                                         UnsharedNetwork{"4 x 5 arcs", 4, 5, true},
                                         UnsharedNetwork{"6 x 7 arcs", 6, 7, true}),
                         [](const testing::TestParamInfo<UnsharedNetwork>& info) {
                             // Test names may not hold spaces, so the readable name of the case
                             // cannot be used; this gives names such as Arcs4x5.
                             return std::string(info.param.arcs ? "Arcs" : "ThroughPoints") +
                                    std::to_string(info.param.h) + "x" + std::to_string(info.param.l);
                         });

TEST(NLibGordon, ClosedRingOfFirstCurves) {
    // A cylinder of radius 2: vertical lines at six angles (the first again at 2 pi) and circles at four
    // heights, each circle parameterised by its angle.
    const int h = 7, l = 4;
    std::vector<IwBSplineCurve*> first, second;
    for (int i = 0; i < h; ++i) {
        // The remainder makes the seventh line the same as the first to the last bit.
        const double a = 2 * M_PI * (i % 6) / 6;
        const Point3d ends[2] = {{2 * std::cos(a), 2 * std::sin(a), 0},
                                 {2 * std::cos(a), 2 * std::sin(a), 3}};
        // The parameters are the heights of the two ends, so a line's parameter is its height and
        // it meets circle j at exactly j.
        const double params[2] = {0, 3};
        first.push_back(FitCurveThroughPoints(ends, nullptr, 2, 3, false, 1, params, nullptr, nullptr));
    }
    for (int j = 0; j < l; ++j) {
        std::vector<Point3d> ring;
        std::vector<double> params;
        for (int k = 0; k <= 12; ++k) {
            const double a = 2 * M_PI * k / 12;
            ring.push_back({2 * std::cos(a), 2 * std::sin(a), 1.0 * j});
            params.push_back(a);
        }
        // The sine of a computed full turn is not quite zero, so the first point is copied to
        // close the ring exactly.
        ring.back() = ring.front();
        second.push_back(FitCurveThroughPoints(ring.data(), nullptr, ring.size(), 3, true, 1, params.data(),
                                               nullptr, nullptr));
    }
    std::vector<double> pa(h * l), pb(h * l);
    for (int j = 0; j < l; ++j)
        for (int i = 0; i < h; ++i) {
            pa[j * h + i] = j;
            // The seventh line gets 2 pi here and not 0, although it lies on the first, so that
            // the parameters keep rising along each circle.
            pb[j * h + i] = 2 * M_PI * i / 6;
        }
    SurfacePtr s(GordonSurface(first, second, pa, pb, false, true));
    ASSERT_TRUE(s);
    for (int i = 0; i < h; ++i)
        for (int q = 0; q <= 12; ++q) {
            const double z = 3.0 * q / 12;
            EXPECT_LT(PointDistance(At(*s, pb[i], z), At(*first[i], z)), 1e-5) << i << " " << z;
        }
    for (int j = 0; j < l; ++j)
        for (int q = 0; q <= 24; ++q) {
            const double a = 2 * M_PI * q / 24;
            EXPECT_LT(PointDistance(At(*s, a, j), At(*second[j], a)), 1e-5) << j << " " << a;
        }
    // The height 0.7 lies between the circles, so the seam is also tested where no circle holds it
    // closed.
    for (double z : {0.0, 0.7, 3.0})
        EXPECT_LT(PointDistance(At(*s, 0, z), At(*s, 2 * M_PI, z)), 1e-9);
    Delete(first);
    Delete(second);
}

TEST(NLibFitting, ClosedWithDerivativesJoinsAtTheSeam) {
    std::vector<Point3d> pts, ders;
    std::vector<double> params;
    for (int k = 0; k <= 8; ++k) {
        const double a = 2 * M_PI * k / 8;
        pts.push_back({std::cos(a), std::sin(a), 0});
        // This is the derivative of the circle by its angle, and the angle is also the parameter,
        // so it has the right length as well as direction.
        ders.push_back({-std::sin(a), std::cos(a), 0});
        params.push_back(a);
    }
    CurvePtr c(FitCurveThroughPoints(pts.data(), ders.data(), pts.size(), 3, true, 1, params.data(), nullptr,
                                     nullptr));
    ASSERT_TRUE(c);
    // The start is read from above and the end from below, so both derivatives belong to the curve
    // on their own side of the seam.
    std::vector<Point3d> s = Derivs(*c, 0, IW_EVAL_FROM_ABOVE), e = Derivs(*c, 2 * M_PI, IW_EVAL_FROM_BELOW);
    EXPECT_LT(PointDistance(s[0], e[0]), 1e-12);
    EXPECT_LT(PointDistance(s[1], e[1]), 1e-9);
    // Eight spans of a cubic stay within about 1e-3 of the circle.
    for (int k = 0; k <= 64; ++k)
        EXPECT_NEAR(At(*c, 2 * M_PI * k / 64).Length(), 1.0, 2e-3);
}

} // namespace
