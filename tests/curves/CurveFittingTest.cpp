// Curves through points, with corners and rebuilt through equal-length points; periodic curves: their
// structure test, seams and editable forms; section curves made compatible.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// The kernel evaluates into its own point type, so the result is converted for the Point3d
// helpers. The callers here keep t within the natural interval.
Point3d At(const IwBSplineCurve* c, double t) {
    IwPoint3d p;
    c->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

// Parameter of the curve point nearest to p: a dense search refined by bisection.
double NearestParameter(const IwBSplineCurve* c, const Point3d& p) {
    IwExtent1d iv = c->GetNaturalInterval();
    const int n = 2000;
    // Any real distance beats this starting value, so the first sample is taken.
    double best = 1e300, t = iv.GetMin();
    // 2001 evenly spaced samples find the right neighbourhood. On a tie the smaller parameter
    // stays, so on a closed curve the start wins over an equally near end.
    for (int i = 0; i <= n; ++i) {
        double s = iv.Evaluate(static_cast<double>(i) / n), d = PointDistance(At(c, s), p);
        if (d < best)
            best = d, t = s;
    }
    // The search starts from one sample spacing, which for an interval of length 5 is 0.0025. It
    // is halved before each use, and 60 halvings take it below what a double can resolve.
    double step = iv.GetLength() / n;
    for (int k = 0; k < 60; ++k) {
        step /= 2;
        // Both candidates are set from the same t before either is tried. One is taken only if it
        // lies inside the interval and is strictly nearer, so the distance never grows.
        for (double s : {t - step, t + step})
            if (s >= iv.GetMin() && s <= iv.GetMax() && PointDistance(At(c, s), p) < best)
                best = PointDistance(At(c, s), p), t = s;
    }
    return t;
}

// Largest distance from the points to the curve.
double FarthestPoint(const IwBSplineCurve* c, const std::vector<Point3d>& points) {
    // An empty list gives 0.
    double worst = 0;
    for (const Point3d& p : points)
        worst = std::max(worst, PointDistance(At(c, NearestParameter(c, p)), p));
    return worst;
}

// Largest distance from samples of b to a.
double Deviation(const IwBSplineCurve* a, const IwBSplineCurve* b) {
    // This measures one way only: 41 samples of b against the whole of a. A stretch of a that b
    // does not reach goes unnoticed, so the argument order matters.
    IwExtent1d iv = b->GetNaturalInterval();
    std::vector<Point3d> samples;
    for (int i = 0; i <= 40; ++i)
        samples.push_back(At(b, iv.Evaluate(i / 40.0)));
    return FarthestPoint(a, samples);
}

// Angle in degrees between the tangents before and after t.
double TurnAt(const IwBSplineCurve* c, double t) {
    // The two one-sided tangents agree within a smooth span and differ only at a knot where the
    // curve turns, so t has to be exactly on that knot.
    Point3d below = EvaluateCurveTangent(c, t, IW_EVAL_FROM_BELOW);
    Point3d above = EvaluateCurveTangent(c, t, IW_EVAL_FROM_ABOVE);
    // Rounding can push the dot product of two equal unit tangents slightly above 1, where acos
    // would return NaN. The clamp prevents that.
    return std::acos(std::clamp(below.Dot(above), -1.0, 1.0)) * 180 / 3.14159265358979323846;
}

// t snapped to a knot within 1e-6 of the interval width (where a joint would be).
double SnapToKnot(const IwBSplineCurve* c, double t) {
    // A searched parameter may miss the knot by a rounding error, and then both one-sided tangents
    // come from the same span and a real corner reads as 0 degrees. On an interval of length 5 the
    // reach is 5e-6, far too small to jump to a neighbouring joint.
    const double near = c->GetNaturalInterval().GetLength() * 1e-6;
    for (double k : c->GetKnots())
        if (std::abs(k - t) < near)
            return k;
    return t;
}

// The last two points are at z = 1, so the list is not planar.
const std::vector<Point3d> kWave = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 1}, {5, 1, 1}};
// A closed list: the first point repeats at the end.
const std::vector<Point3d> kRing = {{2, 0, 0},     {1, 1.5, 0},  {-1, 1.5, 0}, {-2, 0, 0},
                                    {-1, -1.5, 0}, {1, -1.5, 0}, {2, 0, 0}};

TEST(CurveThroughPoints, InterpolatesAndRaisesTheDegree) {
    struct Case {
        // Null selects the first four points of kWave, which the loop puts in its place.
        const std::vector<Point3d>* points;
        int degree;
        bool closed;
        int kind;
        // Equals the degree asked for in each row, including the one where the fit itself cannot
        // reach it.
        long expectedDegree;
    } cases[] = {
        {&kWave, 3, false, 0, 3},
        {&kWave, 3, false, 1, 3},
        {&kWave, 2, false, 2, 2},
        {&kRing, 3, true, 1, 3},
        // Four points allow no more than a cubic fit; the result is raised to the degree asked for.
        {nullptr, 5, false, 1, 5},
    };
    const std::vector<Point3d> four(kWave.begin(), kWave.begin() + 4);
    for (const Case& c : cases) {
        const std::vector<Point3d>& pts = c.points ? *c.points : four;
        CurvePtr curve(
            CurveThroughPoints(pts.data(), static_cast<int>(pts.size()), c.degree, c.closed, c.kind));
        ASSERT_TRUE(curve) << c.degree << " " << c.kind;
        EXPECT_EQ(curve->GetDegree(), c.expectedDegree);
        // Inner points are located by the search and get a looser bound, while the end points are
        // read directly from the curve and must match to 1e-9.
        EXPECT_LT(FarthestPoint(curve.get(), pts), 1e-3) << c.degree << " " << c.kind;
        EXPECT_NEAR(PointDistance(FromIwPoint(curve->GetStartPoint()), pts.front()), 0, 1e-9);
        EXPECT_NEAR(PointDistance(FromIwPoint(curve->GetEndPoint()), pts.back()), 0, 1e-9);
        if (c.closed) {
            EXPECT_LT(TurnAt(curve.get(), curve->GetNaturalInterval().GetMin()), 1e-3)
                << "a closed fit is smooth across its seam";
        }
    }
}

TEST(CurveThroughPoints, TooFewPoints) {
    // The count of 4 would be enough, so it is the null pointer that is refused here.
    EXPECT_EQ(CurveThroughPoints(nullptr, 4, 3, false, 1), nullptr);
    EXPECT_EQ(CurveThroughPoints(kWave.data(), 1, 3, false, 1), nullptr);
    // A closed list of 3 points is only 2 distinct points and their repeat.
    EXPECT_EQ(CurveThroughPoints(kRing.data(), 3, 3, true, 1), nullptr);
}

// One row of the corner test. The flags in corners match the points one to one, while kinks and
// smooth hold point indices. Open rows list neither end point, as a curve has a tangent on one
// side only there. In closed rows index 0 stands for the seam, and the repeated last point is not
// listed again.
struct KinkCase {
    const char* name;
    const std::vector<Point3d>* points;
    std::vector<unsigned char> corners; // empty: none given
    bool closed;
    std::vector<size_t> kinks;  // points where the result turns sharply
    std::vector<size_t> smooth; // points where it does not
    bool closedResult;
};

TEST(InterpolateCurveWithKinks, CornersBecomeKinks) {
    // A corner at the seam is flagged on both the first and the last point, because the two are
    // the same place.
    const KinkCase cases[] = {
        {"open without corners", &kWave, {}, false, {}, {1, 2, 3, 4}, false},
        {"open, flags all clear", &kWave, {0, 0, 0, 0, 0, 0}, false, {}, {1, 2, 3, 4}, false},
        {"open, one corner", &kWave, {0, 0, 1, 0, 0, 0}, false, {2}, {1, 3, 4}, false},
        {"open, two corners", &kWave, {0, 1, 0, 0, 1, 0}, false, {1, 4}, {2, 3}, false},
        {"closed, interior corner", &kRing, {0, 0, 0, 1, 0, 0, 0}, true, {3}, {0, 1, 2, 4, 5}, true},
        {"closed, two corners", &kRing, {0, 1, 0, 0, 1, 0, 0}, true, {1, 4}, {0, 2, 3, 5}, true},
        {"closed, corner at the seam", &kRing, {1, 0, 0, 0, 0, 0, 1}, true, {0}, {1, 2, 3, 4, 5}, true},
    };
    for (const KinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Point3d>& pts = *c.points;
        InterpolateCurveWithKinksArgs args;
        args.points = pts.data();
        // No flags at all and flags that are all clear are different inputs, a null pointer and an
        // array of zeros, and the first two rows expect the same smooth curve from both.
        args.corners = c.corners.empty() ? nullptr : c.corners.data();
        args.count = static_cast<int>(pts.size());
        args.degree = 3;
        args.closed = c.closed;
        CurvePtr curve(InterpolateCurveWithKinks(args));
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->GetDegree(), 3);
        EXPECT_LT(FarthestPoint(curve.get(), pts), 1e-3);
        EXPECT_EQ(curve->IsClosed(1e-9), c.closedResult);
        for (size_t i : c.kinks) {
            if (i == 0) {
                // The seam: the end tangent and the start tangent differ.
                double dot = GetCurveEndTangent(curve.get()).Dot(GetCurveStartTangent(curve.get()));
                // The cosine falls as the angle grows, so a product below cos 5 degrees, about
                // 0.996, means a turn of more than 5 degrees.
                EXPECT_LT(dot, std::cos(5 * 3.14159265358979323846 / 180)) << "seam";
                continue;
            }
            // Snapping comes before measuring, since just beside the knot the turn would vanish.
            EXPECT_GT(TurnAt(curve.get(), SnapToKnot(curve.get(), NearestParameter(curve.get(), pts[i]))), 5)
                << "point " << i;
        }
        for (size_t i : c.smooth) {
            double t = SnapToKnot(curve.get(), NearestParameter(curve.get(), pts[i]));
            if (i == 0) {
                double dot = GetCurveEndTangent(curve.get()).Dot(GetCurveStartTangent(curve.get()));
                // Allows a turn of about 0.08 degrees across the seam.
                EXPECT_GT(dot, 1 - 1e-6) << "seam";
                continue;
            }
            // Corners must exceed 5 degrees and smooth points stay below 1, so a half-rounded
            // corner between the two fails either way.
            EXPECT_LT(TurnAt(curve.get(), t), 1) << "point " << i;
        }
    }
}

TEST(InterpolateCurveWithKinks, EndTangentsAndGivenParameters) {
    // Both tangents point in the direction of travel, the second one too: the curve arrives at its
    // last point heading down in y.
    const Point3d tangents[2] = {{0, 1, 0}, {0, -1, 0}};
    const double parameters[6] = {0, 1, 2, 3, 4, 5};
    // The corner at point 2 splits the curve, so the end tangents apply to different pieces and
    // the given parameters have to survive the joining.
    const unsigned char corners[6] = {0, 0, 1, 0, 0, 0};
    InterpolateCurveWithKinksArgs args;
    args.points = kWave.data();
    args.corners = corners;
    args.parameters = parameters;
    args.count = 6;
    args.endTangents = tangents;
    CurvePtr curve(InterpolateCurveWithKinks(args));
    ASSERT_TRUE(curve);
    EXPECT_NEAR(GetCurveStartTangent(curve.get()).Dot(tangents[0]), 1, 1e-6);
    EXPECT_NEAR(GetCurveEndTangent(curve.get()).Dot(tangents[1]), 1, 1e-6);
    // The pieces keep the parameters they were given: the points sit at them.
    EXPECT_EQ(curve->GetNaturalInterval(), IwExtent1d(0, 5));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(PointDistance(At(curve.get(), parameters[i]), kWave[static_cast<size_t>(i)]), 0, 1e-6)
            << i;
}

TEST(InterpolateCurveWithKinks, RefusedInput) {
    // The first and last points of the closed list coincide, so a flag on just one of them
    // contradicts itself.
    const unsigned char unequalEnds[7] = {1, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int count;
        bool closed;
        const unsigned char* corners;
    } cases[] = {
        {"one point", 1, false, nullptr},
        {"closed with three points", 3, true, nullptr},
        {"closed, seam flags differ", 7, true, unequalEnds},
    };
    for (const Case& c : cases) {
        InterpolateCurveWithKinksArgs args;
        // One list serves all the rows, and count says how many of its seven points belong to the
        // input.
        args.points = kRing.data();
        args.count = c.count;
        args.closed = c.closed;
        args.corners = c.corners;
        EXPECT_EQ(InterpolateCurveWithKinks(args), nullptr) << c.name;
    }
}

TEST(RebuildCurveThroughEqualPoints, KeepsTheShape) {
    CurvePtr circle(CreateCircleCurve(ParamPlane(), 2, 3));
    CurvePtr wave(CurveThroughPoints(kWave.data(), 6, 3, false, 1));
    ASSERT_TRUE(circle && wave);
    struct Case {
        const char* name;
        const IwBSplineCurve* source;
        int count;
        bool closed;
        // The bound follows the spacing of the points: 24 around the circle hold it to 1e-3, three
        // parts only to 0.5.
        double tolerance;
    } cases[] = {
        {"circle, 24 points", circle.get(), 24, true, 1e-3},
        {"wave, 40 points", wave.get(), 40, false, 1e-2},
        // Fewer than 4 points on a closed curve: it is divided into 3 parts.
        {"circle, 2 points", circle.get(), 2, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePtr rebuilt(RebuildCurveThroughEqualPoints(c.source, c.count, c.closed));
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->GetDegree(), 3);
        // A non-rational curve cannot be an exact circle, so the circle rows can only be held to a
        // tolerance.
        EXPECT_FALSE(rebuilt->IsRational());
        // Samples of the rebuilt curve are measured against the source, so a bulge between the
        // points it passes through shows up.
        EXPECT_LT(Deviation(c.source, rebuilt.get()), c.tolerance);
        EXPECT_EQ(rebuilt->IsClosed(1e-9), c.closed);
    }
    EXPECT_EQ(RebuildCurveThroughEqualPoints(nullptr, 10, false), nullptr);
}

TEST(PeriodicCurves, PeriodicSmoothTest) {
    // Six distinct control points with no repeat at the end, unlike kRing: the periodic builder
    // closes the curve itself.
    const Point3d hexagon[6] = {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    CurvePtr periodic(PeriodicCurveFromControlPoints(hexagon, 6, 3));
    ASSERT_TRUE(periodic);
    // One more knot near its start: the periodic form repeats it near the end, so it stays periodic.
    CurvePtr extraKnot(CopyBSplineCurve(periodic.get()));
    IwExtent1d iv = extraKnot->GetNaturalInterval();
    // The first span ends at 1/6 of the width, so 0.02 falls inside it and adds a knot that was
    // not there.
    ASSERT_EQ(extraKnot->InsertOneKnot(iv.Evaluate(0.02)), IW_SUCCESS);
    // A closed clamped cubic with a corner at its seam.
    Point3d cornered[7] = {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}, {0, 1, 0}, {0, 0, 0}};
    // It leaves the origin along x and comes back to it down the y axis, a right angle at the
    // seam.
    CurvePtr kinked(CurveFromControlPoints(cornered, 7, 3));
    CurvePtr ring(CurveThroughPoints(kRing.data(), 7, 3, true, 1));
    CurvePtr open(CurveThroughPoints(kWave.data(), 6, 3, false, 1));
    Point3d square[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    // Closed in position, but a degree 1 curve keeps its corners and does not count as periodic.
    CurvePtr polygon(CurveFromControlPoints(square, 5, 1));
    CurvePtr quadratic(PeriodicCurveFromControlPoints(hexagon, 6, 2));
    // A clamped closed quadratic with matching end tangents (P1 − P0 = P5 − P4) on uniform knots: its
    // unclamped form wraps, so it counts as periodic.
    Point3d tangentSeam[6] = {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {-2, 3, 0}, {-1, 0, 0}, {0, 0, 0}};
    // Both differences are (1, 0, 0). A quadratic is only tangent-continuous at a simple knot, so
    // equal end tangents are enough; a cubic would also need its second derivatives to agree.
    CurvePtr tangentClosed(CurveFromControlPoints(tangentSeam, 6, 2));
    struct Case {
        const char* name;
        const IwBSplineCurve* curve;
        bool expected;
    } cases[] = {
        {"periodic from control points", periodic.get(), true},
        {"periodic quadratic", quadratic.get(), true},
        {"clamped quadratic, tangent seam", tangentClosed.get(), true},
        {"closed fit", ring.get(), true},
        {"extra knot near the seam", extraKnot.get(), true},
        {"corner at the seam", kinked.get(), false},
        {"open curve", open.get(), false},
        {"degree 1", polygon.get(), false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCurvePeriodicSmooth(c.curve), c.expected) << c.name;
}

TEST(PeriodicCurves, MoveSeamKeepsThePeriodicCurve) {
    const Point3d hexagon[6] = {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    CurvePtr original(PeriodicCurveFromControlPoints(hexagon, 6, 3));
    ASSERT_TRUE(original);
    IwExtent1d iv = original->GetNaturalInterval();
    // The pole count before the move is the base for addedPoles.
    const long poles = original->GetNumberControlPoints();
    struct Case {
        double fraction;
        long addedPoles; // a seam between knots adds one
    } cases[] = {{0.5, 0}, {1.0 / 6, 0}, {0.3, 1}, {0.9, 1}};
    // With knots at sixths of the width, 0.5 and 1/6 fall on a knot, while 0.3 and 0.9 fall
    // between two. The seam needs a knot, so those two have one inserted and gain a pole with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        double t = iv.Evaluate(c.fraction);
        // The seam is moved in place, so each case works on a copy and the original stays as the
        // reference.
        CurvePtr moved(CopyBSplineCurve(original.get()));
        MoveCurveSeam(moved.get(), t);
        IwExtent1d after = moved->GetNaturalInterval();
        // The domain is not shifted back to its old start: it now runs from t to t plus the old
        // width.
        EXPECT_NEAR(after.GetMin(), t, 1e-9);
        EXPECT_NEAR(after.GetLength(), iv.GetLength(), 1e-9);
        EXPECT_NEAR(PointDistance(FromIwPoint(moved->GetStartPoint()), At(original.get(), t)), 0, 1e-9);
        EXPECT_NEAR(PointDistance(FromIwPoint(moved->GetEndPoint()), At(original.get(), t)), 0, 1e-9);
        EXPECT_EQ(moved->GetNumberControlPoints(), poles + c.addedPoles);
        EXPECT_TRUE(IsStartClamped(moved.get()));
        EXPECT_TRUE(IsCurvePeriodicSmooth(moved.get()));
        // Same points in the same order: the point a quarter further on is the original's.
        double width = iv.GetLength();
        for (double f : {0.1, 0.25, 0.6}) {
            double s = t + f * width;
            // The moved domain runs past the end of the original, so the parameter is taken back
            // by one period. On a domain from 0 to 1, a seam at 0.9 and f = 0.25 give s = 1.15,
            // which is 0.15 on the original.
            double o = s > iv.GetMax() ? s - width : s;
            EXPECT_NEAR(PointDistance(At(moved.get(), s), At(original.get(), o)), 0, 1e-9) << f;
        }
    }
}

TEST(PeriodicCurves, PeriodicSegmentIsEditedThroughItsDistinctPoles) {
    const Point3d hexagon[6] = {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    IwBSplineCurve* c = PeriodicCurveFromControlPoints(hexagon, 6, 3);
    ASSERT_TRUE(c);
    // The test does not free c itself and counts on the curve object taking it over.
    CComClassPtr<Curve> curve(CreateCurveObject(&c, 1, nullptr, false, true));
    ASSERT_TRUE(curve);
    ASSERT_TRUE(curve->IsClosed());
    CurveSegment* segment = curve->GetSegment(0);
    ASSERT_TRUE(segment->IsPeriodic());
    IwBSplineCurve* form = nullptr;
    ASSERT_TRUE(segment->GetEditableForm(&form));
    // The editable form is a curve of its own that the caller has to delete.
    CurvePtr owner(form);
    // The form is unclamped, which lets the poles wrap around the seam, so the grips can be the
    // distinct poles without a repeat.
    EXPECT_FALSE(IsStartClamped(form));
    const std::vector<ControlPointEntry>& grips = curve->GetControlPoints();
    ASSERT_EQ(grips.size(), 6u);
    // The grips return the six points in their original order, so going through the curve object
    // has neither moved nor renumbered them.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(PointDistance(grips[i].point, hexagon[i]), 0, 1e-9) << i;
}

TEST(SectionCurves, MadeCompatibleByEveryMode) {
    // Five points against six give the two curves different knot vectors, so there is something to
    // make compatible.
    const std::vector<Point3d> lower = {{0, 0, 0}, {1, 1, 0}, {2, 0.5, 0}, {3, 1, 0}, {4, 0, 0}};
    const std::vector<Point3d> upper = {{0, 0, 2},   {1.5, 1, 2}, {2.5, 0, 2},
                                        {3, 0.5, 2}, {3.5, 1, 2}, {4, 0, 2}};
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        CurvePtr a(CurveThroughPoints(lower.data(), 5, 3, false, 1));
        CurvePtr b(CurveThroughPoints(upper.data(), 6, 3, false, 1));
        // The call may replace the curves in its list, so the shapes to compare with are copied
        // first.
        CurvePtr a0(CopyBSplineCurve(a.get())), b0(CopyBSplineCurve(b.get()));
        // Ownership is given up here because the list may come back with other pointers. Whatever
        // it holds after the call is owned again by ra and rb.
        std::vector<IwBSplineCurve*> curves = {a.release(), b.release()};
        ASSERT_TRUE(MakeSectionCurvesCompatible(curves, 1e-4, mode, 30));
        CurvePtr ra(curves[0]), rb(curves[1]);
        EXPECT_EQ(ra->GetDegree(), rb->GetDegree());
        EXPECT_EQ(ra->GetKnots(), rb->GetKnots());
        // Mode 3 gets a looser bound than the other modes, and below it must also deliver the
        // interval 0 to 1.
        double tolerance = mode == 3 ? 1e-2 : 1e-3;
        EXPECT_LT(Deviation(a0.get(), ra.get()), tolerance);
        EXPECT_LT(Deviation(b0.get(), rb.get()), tolerance);
        if (mode == 3) {
            EXPECT_EQ(ra->GetNaturalInterval(), IwExtent1d(0, 1));
        }
    }
    std::vector<IwBSplineCurve*> one = {nullptr};
    // A single curve has nothing to be matched with, so the call succeeds even though the entry is
    // null.
    EXPECT_TRUE(MakeSectionCurvesCompatible(one, 1e-4, 0, 10));
    CurvePtr line(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    // The line still belongs to its smart pointer and the list only borrows it. A refused call
    // must therefore neither delete nor replace it, or it would be freed twice.
    std::vector<IwBSplineCurve*> withNull = {line.get(), nullptr};
    EXPECT_FALSE(MakeSectionCurvesCompatible(withNull, 1e-4, 0, 10));
    EXPECT_EQ(withNull[0], line.get()) << "a failure leaves the curves in place";
}

} // namespace

namespace {

// The segment's start point, its point at the domain start and the seam's smoothness agree.
void ExpectSoundClosedCurve(const Curve* curve, size_t grips) {
    // A failed assertion leaves only this helper and not the test that called it, so the caller
    // has to guard its own use of a null curve.
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->GetSegmentCount(), 1u);
    EXPECT_TRUE(curve->IsClosed());
    const IwBSplineCurve* c = curve->GetSegment(0)->GetIwCurve();
    EXPECT_TRUE(IsStartClamped(c));
    EXPECT_NEAR(PointDistance(curve->GetSegment(0)->GetStartPoint(), At(c, c->GetNaturalInterval().GetMin())),
                0, 1e-9);
    // The end tangent has to run on into the start tangent, which rules out a curve that is closed
    // in position but has a corner at its seam.
    EXPECT_GT(GetCurveEndTangent(c).Dot(GetCurveStartTangent(c)), 1 - 1e-9);
    EXPECT_EQ(curve->GetControlPoints().size(), grips);
}

TEST(PeriodicCurves, GripEditsKeepAClampedPeriodicCurve) {
    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane(), 2, nullptr));
    const Point3d hexagon[6] = {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    IwBSplineCurve* c = PeriodicCurveFromControlPoints(hexagon, 6, 3);
    CComClassPtr<Curve> blob(CreateCurveObject(&c, 1, nullptr, false, true));
    for (const Curve* source : {circle.Get(), blob.Get()}) {
        const size_t grips = source->GetControlPoints().size();
        // The first, second and last grips lie next to the seam, where an edit has to reach both
        // ends of the clamped curve. With a change on one side only, the seam would open or kink.
        for (size_t g : {size_t(0), size_t(1), grips - 1}) {
            SCOPED_TRACE(g);
            std::vector<Point3d> moved;
            for (const ControlPointEntry& e : source->GetControlPoints())
                moved.push_back(e.point);
            // Scaling about the origin pushes the grip outwards, for example the first hexagon
            // point from (2, 0, 0) to (3, 0, 0).
            moved[g] = moved[g] * 1.5;
            // The edit makes a new curve and leaves the source as it was, so each grip starts from
            // the same shape.
            CComClassPtr<Curve> edited(CreateCurveWithControlPointList(source, moved));
            ExpectSoundClosedCurve(edited.Get(), grips);
            if (edited) {
                const std::vector<ControlPointEntry>& now = edited->GetControlPoints();
                // A wrong number of grips does not stop the test, so the loop is limited by both
                // sizes.
                for (size_t i = 0; i < grips && i < now.size(); ++i)
                    EXPECT_NEAR(PointDistance(now[i].point, moved[i]), 0, 1e-9) << i;
            }
            // The grip is deleted from the untouched source, not from the edited curve, and the
            // result must still be closed and smooth with one grip less.
            CComClassPtr<Curve> fewer(DeleteCurveControlPoint(source, static_cast<int>(g)));
            ExpectSoundClosedCurve(fewer.Get(), grips - 1);
        }
    }
}

} // namespace
