/*
 * Checks curve and surface geometry routines against shapes with known answers: conic arcs, knot
 * unclamping and clamping, point dragging, curve matching, a spiral and surfaces of revolution.
 * Small helpers build input curves and turn kernel evaluations into plain points, so a test can
 * measure distances between a result and a formula or an earlier copy. Several of the routines
 * edit their argument in place, so those tests copy the geometry before the call and compare with
 * the copy afterwards. Builders return raw pointers that the tests take into unique_ptr at once.
 * Exact equality is used where values must be carried over unchanged, tolerances where they are
 * recomputed.
 */
#include "geometry/NLib.h"

#include "core/KernelContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/nlib/NSpiral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

// Fits a curve through n points that lie neither on a line nor in a plane once n is large enough.
// The scale stretches x and y but leaves z alone: with scale 2, point 1 is about (2, 1.567,
// -0.039). The caller owns the result.
IwBSplineCurve* Wavy(int n, int degree, double scale = 1.0) {
    std::vector<Point3d> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({i * scale, std::sin(i * 0.9) * scale, 0.3 * std::cos(i * 1.7)});
    return FitCurveThroughPoints(pts.data(), nullptr, pts.size(), degree, false, 1, nullptr, nullptr,
                                 nullptr);
}

// The arc of radius r about the centre in the xy plane from a0 to a1 (degrees, less than 180 apart).
IwBSplineCurve* CircleArc(const Point3d& centre, double r, double a0, double a1) {
    // The half sweep is signed, so a1 < a0 gives the same arc run backwards: from 100 to 10 it is
    // -45 degrees.
    const double t0 = a0 * M_PI / 180, t1 = a1 * M_PI / 180, half = (t1 - t0) / 2;
    const Point3d s = centre + Point3d{r * std::cos(t0), r * std::sin(t0), 0};
    const Point3d e = centre + Point3d{r * std::cos(t1), r * std::sin(t1), 0};
    // The end tangents meet on the bisector at r / cos(half). For r = 3 and a 90 degree sweep that
    // is about 4.243 from the centre. At 180 degrees the cosine vanishes and the tangents are
    // parallel, hence the limit on the sweep.
    const double d = r / std::cos(half);
    const Point3d apex = centre + Point3d{d * std::cos(t0 + half), d * std::sin(t0 + half), 0};
    // The point that fixes the conic is deliberately off the middle of the arc: from 10 to 100
    // degrees it sits at 23.5 degrees, not 55. Any point on the circle strictly between the ends
    // must give the same arc.
    const Point3d through = centre + Point3d{r * std::cos(t0 + 0.3 * half), r * std::sin(t0 + 0.3 * half), 0};
    return NLibCreateConic(s, e, apex, through);
}

TEST(NLibConics, ConicThroughAPointAndItsFrame) {
    const Point3d c{1, 2, 0};
    CurvePtr arc(CircleArc(c, 3, 10, 100));
    ASSERT_TRUE(arc);
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(PointDistance(At(*arc, k / 10.0), c), 3.0, 1e-12);
    BaseParamPlane<double> frame;
    double r1 = 0, r2 = 0;
    const IwBSplineCurve* one[1] = {arc.get()};
    ASSERT_TRUE(NLibConicFrame(one, 1, frame, r1, r2));
    EXPECT_LT(PointDistance(frame.origin, c), 1e-9);
    EXPECT_NEAR(r1, 3, 1e-9);
    EXPECT_NEAR(r2, 3, 1e-9);
    EXPECT_NEAR(frame.zAxis.z, 1.0, 1e-9); // counter-clockwise about +z
    // Run the other way: the normal turns over.
    CurvePtr back(CircleArc(c, 3, 100, 10));
    ASSERT_TRUE(back);
    const IwBSplineCurve* rev[1] = {back.get()};
    ASSERT_TRUE(NLibConicFrame(rev, 1, frame, r1, r2));
    EXPECT_NEAR(frame.zAxis.z, -1.0, 1e-9);
    // Two pieces of one circle are one conic; a piece of another radius or centre is not.
    CurvePtr next(CircleArc(c, 3, 100, 200));
    CurvePtr other(CircleArc(c, 3.5, 100, 200));
    // A centre moved by 1e-6 must already count as a different conic, which bounds how loose the
    // comparison in NLibConicFrame may be.
    CurvePtr moved(CircleArc(c + Point3d{0, 1e-6, 0}, 3, 100, 200));
    const IwBSplineCurve* same[2] = {arc.get(), next.get()};
    const IwBSplineCurve* bigger[2] = {arc.get(), other.get()};
    const IwBSplineCurve* shifted[2] = {arc.get(), moved.get()};
    EXPECT_TRUE(NLibConicFrame(same, 2, frame, r1, r2));
    EXPECT_FALSE(NLibConicFrame(bigger, 2, frame, r1, r2));
    EXPECT_FALSE(NLibConicFrame(shifted, 2, frame, r1, r2));
    // A count of zero is refused even though the array itself holds valid curves.
    EXPECT_FALSE(NLibConicFrame(same, 0, frame, r1, r2));
    CurvePtr cubic(Wavy(5, 3));
    const IwBSplineCurve* notConic[1] = {cubic.get()};
    EXPECT_FALSE(NLibConicFrame(notConic, 1, frame, r1, r2));
}

TEST(NLibConics, ShapeValueLimit) {
    const Point3d s{0, 0, 0}, e{2, 0, 0}, apex{1, 1, 0};
    struct Case {
        Point3d through;
        bool ok;
    };
    // With end weights of 1, the middle weight for a point at height y above the chord's midpoint
    // is y / (1 - y), as the apex has height 1. That gives 1 for y = 0.5, 999 for y = 1 - 1e-3 and
    // about 1e10 for y = 1 - 1e-10, so it grows without bound towards the apex.
    const Case cases[] = {
        {{1, 0.5, 0}, true},        // parabola, value 1
        {{1, 1 - 1e-3, 0}, true},   // near the apex, large but finite
        {{1, 1 - 1e-10, 0}, false}, // beyond 1e8
        {{1, 0.5, 1}, false},       // off the plane
    };
    for (const Case& cs : cases) {
        double value = 0;
        EXPECT_EQ(NLibConicShape(s, e, apex, cs.through, value), cs.ok) << cs.through.y;
        // The off-plane case makes no demand on the value, just on the return. The other rows need
        // a positive value, including the one that is refused for being too large.
        if (cs.through.z == 0) {
            EXPECT_GT(value, 0.0);
        }
    }
    double value = 0;
    // The call returns false here, yet the value is still written, so a caller can tell how far
    // over the limit it went.
    NLibConicShape(s, e, apex, {1, 1 - 1e-10, 0}, value);
    EXPECT_GT(value, 1e8); // left for the caller
    // This point is in the plane but beyond the end at x = 2, outside the triangle of the ends and
    // apex, so no curve is built.
    EXPECT_EQ(NLibCreateConic(s, e, apex, {3, 0.5, 0}), nullptr);
}

TEST(NLibEdits, UnclampThenClampKeepsTheCurve) {
    CurvePtr c(Wavy(8, 3));
    // The copy has to be taken before unclamping, which rewrites the curve's own knots and control
    // points.
    CurvePtr original(c->CopyBSpline(GetKernelContext()));
    ASSERT_TRUE(ApplyNLibCurunc(c.get()));
    // Nothing to unclamp: reported, nothing written.
    IwBSplineCurve empty(GetKernelContext());
    EXPECT_FALSE(ApplyNLibCurunc(&empty));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(ApplyNLibCurunc(nullptr));
    // A clamped cubic repeats its first knot four times, so a first knot below knot 3 proves the
    // end was opened. Knot 3 is where the domain starts, and it must stay put, as the exact
    // interval checks below require.
    EXPECT_LT(c->GetKnots().front(), c->GetKnots()[3]);
    const IwExtent1d range = original->GetNaturalInterval();
    EXPECT_EQ(c->GetNaturalInterval().GetMin(), range.GetMin());
    EXPECT_EQ(c->GetNaturalInterval().GetMax(), range.GetMax());
    for (int k = 0; k <= 20; ++k) {
        const double t = range.GetMin() + range.GetLength() * k / 20;
        EXPECT_LT(PointDistance(At(*c, t), At(*original, t)), 1e-9);
    }
    ASSERT_TRUE(NLibIgesCopyCurve(c.get()));
    EXPECT_EQ(c->GetKnots().front(), c->GetKnots()[3]);
    // For degree 3 the domain ends at index size - 4. With 12 knots, indices 8 to 11 must be equal
    // again.
    EXPECT_EQ(c->GetKnots().back(), c->GetKnots()[c->GetKnots().size() - 4]);
    for (int k = 0; k <= 20; ++k) {
        const double t = range.GetMin() + range.GetLength() * k / 20;
        EXPECT_LT(PointDistance(At(*c, t), At(*original, t)), 1e-9);
    }
}

TEST(NLibEdits, SurfaceUnclampByDirection) {
    std::vector<Point3d> grid;
    // The u index runs fastest, so point (i, j) is at j * 6 + i; i = 2, j = 1 lands at index 8.
    // The fit is told 6 by 5 in the same order.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i)
            grid.push_back({1.0 * i, 1.0 * j, std::sin(i + 0.5 * j)});
    SurfacePtr s(FitSurfaceThroughGrid(grid.data(), 6, 5, 3, 3, false, false, nullptr, nullptr));
    ASSERT_TRUE(s);
    const std::vector<double> u0 = s->GetKnots(IW_SP_U), v0 = s->GetKnots(IW_SP_V);
    ApplyNLibSurunc(s.get(), 3); // not a direction: nothing
    EXPECT_EQ(s->GetKnots(IW_SP_U), u0);
    EXPECT_EQ(s->GetKnots(IW_SP_V), v0);
    SurfacePtr before(s->CopyBSpline(GetKernelContext()));
    struct Case {
        int direction;
        bool u, v;
    };
    for (Case cs : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        SurfacePtr e(before->CopyBSpline(GetKernelContext()));
        ApplyNLibSurunc(e.get(), cs.direction);
        // Comparing "changed" with the flag tests both ways: the chosen direction must change and
        // the other must keep its knots exactly.
        EXPECT_EQ(e->GetKnots(IW_SP_U) != u0, cs.u) << cs.direction;
        EXPECT_EQ(e->GetKnots(IW_SP_V) != v0, cs.v) << cs.direction;
        for (double u : {0.0, 0.3, 1.0})
            for (double v : {0.0, 0.55, 1.0})
                EXPECT_LT(PointDistance(At(*e, u, v), At(*before, u, v)), 1e-9);
        // Clamping must bring back the original knots exactly, whichever direction had been
        // opened.
        ASSERT_TRUE(NLibIgesCopySurface(e.get()));
        EXPECT_EQ(e->GetKnots(IW_SP_U), u0);
        EXPECT_EQ(e->GetKnots(IW_SP_V), v0);
    }
}

TEST(NLibEdits, ShapeCurveMovesThePointOntoTheTarget) {
    CurvePtr c(Wavy(7, 3));
    const double t = 0.37;
    const Point3d target = At(*c, t) + Point3d{0.2, -0.4, 0.5};
    std::vector<bool> wrongSize(3, false); // ignored: every point movable
    ASSERT_TRUE(NLibShapeCurve(c.get(), t, target, &wrongSize));
    EXPECT_LT(PointDistance(At(*c, t), target), 1e-12);
    CurvePtr kept(c->CopyBSpline(GetKernelContext()));
    std::vector<bool> fixed(c->GetNumberControlPoints(), false);
    // The curve already passes through the target, so the goal is shifted by 1 in x to demand a
    // real move. With every flag false no control point may move, so the call must fail and leave
    // the points bit for bit as they were.
    EXPECT_FALSE(NLibShapeCurve(c.get(), t, target + Point3d{1, 0, 0}, &fixed));
    for (long i = 0; i < c->GetNumberControlPoints(); ++i) {
        EXPECT_EQ(c->GetControlPoint(i).x, kept->GetControlPoint(i).x);
        EXPECT_EQ(c->GetControlPoint(i).y, kept->GetControlPoint(i).y);
    }
}

TEST(NLibEdits, CompatibleCurves) {
    for (bool alternative : {false, true}) {
        CurvePtr a(Wavy(5, 2)), b(Wavy(9, 3, 2.0)), c(Wavy(4, 1));
        b->EditParameterization(IwExtent1d(3, 7)); // mapped onto a's interval
        // The copies come after b is mapped to [3, 7], so b0 keeps that interval while b is
        // remapped. At k = 5, b at 0.5 is compared with b0 at 5.
        CurvePtr b0(b->CopyBSpline(GetKernelContext())), c0(c->CopyBSpline(GetKernelContext()));
        ASSERT_TRUE(MakeCurvesCompatible({a.get(), b.get(), c.get()}, 1e-9, alternative));
        // The inputs have degrees 2, 3 and 1; the highest wins and the others are raised to it.
        EXPECT_EQ(a->GetDegree(), 3);
        EXPECT_EQ(b->GetKnots(), a->GetKnots());
        EXPECT_EQ(c->GetKnots(), a->GetKnots());
        for (int k = 0; k <= 10; ++k) {
            EXPECT_LT(PointDistance(At(*b, k / 10.0), At(*b0, 3 + 4 * k / 10.0)), 1e-6) << alternative;
            EXPECT_LT(PointDistance(At(*c, k / 10.0), At(*c0, k / 10.0)), 1e-6) << alternative;
        }
        // Already compatible: unchanged.
        const std::vector<double> knots = a->GetKnots();
        const IwPoint3d p = b->GetControlPoint(2);
        ASSERT_TRUE(MakeCurvesCompatible({a.get(), b.get(), c.get()}, 1e-9, alternative));
        EXPECT_EQ(a->GetKnots(), knots);
        EXPECT_EQ(b->GetControlPoint(2).x, p.x);
    }
    // An empty list is a failure, not a trivial success.
    EXPECT_FALSE(MakeCurvesCompatible({}, 1e-9, false));
}

TEST(NLibSpiral, FollowsTheClosedForm) {
    const double values[4] = {6, 1, 2, 3};
    for (bool reverse : {false, true}) {
        CurvePtr c(NLibSpiral(values, reverse, 1e-7));
        ASSERT_TRUE(c);
        const IwExtent1d range = c->GetNaturalInterval();
        for (int k = 0; k <= 60; ++k) {
            const double s = k / 60.0;
            // Samples are spread by fraction of the curve's interval, so s = 0.5 is its middle
            // whatever the interval is. The bound is twice the 1e-7 handed to NLibSpiral.
            EXPECT_LT(PointDistance(At(*c, range.GetMin() + s * range.GetLength()),
                                    Point3d{N_spiralPoint(values, reverse ? -1 : 1, s).x,
                                            N_spiralPoint(values, reverse ? -1 : 1, s).y,
                                            N_spiralPoint(values, reverse ? -1 : 1, s).z}),
                      2e-7);
        }
        // Counter-clockwise about +z unless reversed.
        const Point3d q = At(*c, 0.1);
        EXPECT_EQ(q.y > 0, !reverse);
    }
    const double none[4] = {1, 1, 1, 0};
    EXPECT_EQ(NLibSpiral(none, false, 0), nullptr);
}

TEST(NLibRevolve, AnglesPolesAndClosure) {
    // The profile starts on the z axis, so its first point becomes a pole of the surface, and the
    // rest stays in the xz plane.
    const std::vector<Point3d> pts = {{0, 0, 0}, {1, 0, 0.5}, {1.5, 0, 2}, {1, 0, 3}};
    CurvePtr profile(
        FitCurveThroughPoints(pts.data(), nullptr, pts.size(), 3, false, 1, nullptr, nullptr, nullptr));
    ASSERT_TRUE(profile);
    const Point3d origin{0, 0, 0}, axis{0, 0, 1};
    EXPECT_EQ(NLibRevolveCurve(profile.get(), origin, axis, 0, 4), nullptr);
    EXPECT_EQ(NLibRevolveCurve(profile.get(), origin, axis, 400, 4), nullptr);
    EXPECT_EQ(NLibRevolveCurve(nullptr, origin, axis, 90, 4), nullptr);
    SurfacePtr full(NLibRevolveCurve(profile.get(), origin, axis, 360, 15));
    ASSERT_TRUE(full);
    const long nu = full->GetNumberControlPoints(IW_SP_U), nv = full->GetNumberControlPoints(IW_SP_V);
    // A full turn must close exactly: the first and last control points along v are compared
    // without tolerance, for each row of u.
    for (long i = 0; i < nu; ++i) {
        const IwPoint3d a = full->GetControlPoint(i, 0), b = full->GetControlPoint(i, nv - 1);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
    // The pole row must collapse to exactly the origin, with no rounding left over from the
    // rotation.
    for (long j = 0; j < nv; ++j) {
        const IwPoint3d p = full->GetControlPoint(0, j);
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.z, 0.0);
    }
    const IwExtent2d domain = full->GetNaturalUVDomain();
    for (int k = 0; k <= 8; ++k) {
        // The surface's u is the profile's own parameter, so the same u can be evaluated on both.
        // Revolving keeps the distance from the axis and the height, which is what gets compared.
        const double u = domain.GetUInterval().GetMin() + domain.GetUInterval().GetLength() * k / 8;
        const Point3d p = At(*profile, u);
        for (int q = 0; q <= 12; ++q) {
            const double v = domain.GetVInterval().GetLength() * q / 12;
            const Point3d s = At(*full, u, v);
            EXPECT_NEAR(std::hypot(s.x, s.y), std::hypot(p.x, p.y), 1e-6);
            EXPECT_NEAR(s.z, p.z, 1e-12);
        }
    }
    // Fewer spans than quarter turns: each quarter gets a span of its own, and the surface stays on the
    // revolution (within the cubic quarter arc's 2.7e-4 of the radius).
    for (double degrees : {360.0, 270.0, 120.0})
        for (long spans : {1L, 2L}) {
            SurfacePtr coarse(NLibRevolveCurve(profile.get(), origin, axis, degrees, spans));
            ASSERT_TRUE(coarse) << degrees << " " << spans;
            const IwExtent2d d = coarse->GetNaturalUVDomain();
            // The v parameter measures the angle in radians: 120 degrees gives an interval of
            // about 2.0944.
            EXPECT_NEAR(d.GetVInterval().GetLength(), degrees * M_PI / 180, 1e-12);
            for (int k = 0; k <= 8; ++k) {
                const double u = d.GetUInterval().GetMin() + d.GetUInterval().GetLength() * k / 8;
                const Point3d p = At(*profile, u);
                const double r = std::hypot(p.x, p.y);
                // For a full turn the samples are 7.5 degrees apart, so they fall inside the
                // spans, where the cubic arc strays from the circle, and not just at the span
                // ends.
                for (int q = 0; q <= 48; ++q) {
                    const Point3d s = At(*coarse, u, d.GetVInterval().GetLength() * q / 48);
                    // The allowed error scales with the radius; the added 1e-12 keeps the check
                    // meaningful at the pole, where r is 0.
                    EXPECT_NEAR(std::hypot(s.x, s.y), r, 3e-4 * r + 1e-12) << degrees << " " << spans;
                    EXPECT_NEAR(s.z, p.z, 1e-12);
                }
            }
        }
}

} // namespace
