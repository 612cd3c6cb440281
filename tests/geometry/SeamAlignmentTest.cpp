// Seam alignment of closed section curves: the seam and direction chosen for each next section, checked
// against a plain candidate-by-candidate search on seeded random closed curves (circles, ellipses, closed
// B-splines, polylines and regular polygons, re-seamed, reversed, moved, tiny, far out, with unusual
// parameter domains), and against the known start of re-seamed copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;
constexpr double kPi = 3.14159265358979323846;
// Both curves are sampled at fractions i / 30 of their length in parameter. Fraction 1 is left out
// because on a closed curve it is the starting point again and would count that pair twice.
constexpr int kSamples = 30;

// Evaluates the kernel curve directly at t, with no wrapping of its own, so callers pass a
// parameter already inside the natural interval.
Point3d PointOn(const IwCurve* curve, double t) {
    IwPoint3d p;
    curve->EvaluatePoint(t, p);
    return {p.x, p.y, p.z};
}

// The alignment written out directly: every candidate of every pass costed on B itself.
struct PlainSeamSearch {
    // Samples of the previous section, in order from its recorded seam and in its recorded
    // direction. Cost indexes all kSamples of them, so the list must be filled before any search
    // runs.
    std::vector<Point3d> a;
    // Borrowed from the next section, which must outlive the search.
    const IwCurve* b;

    // Sums the distances between sample i of A and the point of B reached by walking i / 30 of the
    // domain from s, up or down in parameter. A low sum means that B, started at s in that
    // direction, runs alongside A.
    double Cost(double s, bool forwards) const {
        const IwExtent1d d = b->GetNaturalInterval();
        const double w = d.GetLength();
        double cost = 0;
        for (int i = 0; i < kSamples; ++i) {
            double t = s + (forwards ? 1 : -1) * w * i / kSamples;
            // Folds the walk back into the domain. On [0, 1] with s = 0.9 and i = 6, forwards
            // gives 1.1 and becomes 0.1; with s = 0.1, backwards gives -0.1 and becomes 0.9. A
            // parameter exactly at either end is left as it is.
            while (t > d.GetMax())
                t -= w;
            while (t < d.GetMin())
                t += w;
            cost += PointDistance(a[size_t(i)], PointOn(b, t));
        }
        return cost;
    }
    // Costs n evenly spaced candidates from lo up to but not including hi. The arguments best and
    // seam carry over from earlier passes, so a pass can replace the result but never worsen it.
    // The return value tells whether this pass found something cheaper.
    bool Search(double lo, double hi, int n, bool forwards, double& best, double& seam) const {
        bool improved = false;
        for (int k = 0; k < n; ++k) {
            const double s = lo + (hi - lo) * k / n;
            const double c = Cost(s, forwards);
            // The strict comparison leaves a tie with the candidate met first. Symmetric sections
            // produce such ties, and with <= they would end on another seam and fail the exact
            // comparisons in the tests.
            if (c < best)
                best = c, seam = s, improved = true;
        }
        return improved;
    }
};

// Rebuilds the previous section so that it starts at its recorded seam and runs in its recorded
// direction, samples it, picks a direction for the next section on a coarse grid and then narrows
// the seam down. Returns false, with out untouched, when the previous section cannot be split at
// its seam.
bool PlainAlignSeam(const Curve* previous, const CurveOrientationData& rA, const Curve* next,
                    CurveOrientationData& out) {
    const IwBSplineCurve* a = previous->GetIwCurve();
    const IwBSplineCurve* b = next->GetIwCurve();
    const IwExtent1d ad = a->GetNaturalInterval();
    // A recorded seam is a fraction of the domain, not a parameter: 0.25 on [-3e4, 5e4] is -1e4.
    double h = ad.GetMin() + ad.GetLength() * rA.seam;
    // Snapping precedes the end test below, so a seam moved onto an end of the domain takes the
    // copy branch instead of a split.
    a->SnapToKnots(1e-6 * ad.GetLength(), h);
    std::unique_ptr<IwBSplineCurve> seamed;
    // A closed curve already starts at either end of its domain, so there is nothing to split. It
    // is copied all the same, because the reversal below changes the curve in place and must not
    // touch the section.
    if (std::abs(h - ad.GetMin()) <= 1e-7 * ad.GetLength() ||
        std::abs(h - ad.GetMax()) <= 1e-7 * ad.GetLength()) {
        seamed.reset(CopyBSplineCurve(a));
    } else {
        IwBSplineCurve* result = nullptr;
        if (a->CreateBySplitAndJoinClosed(GetKernelContext(), h, result) != IW_SUCCESS || !result)
            return false;
        // Takes ownership of the raw pointer returned by the split, so each later return frees it.
        seamed.reset(result);
    }
    // Reversal has to follow the re-seaming: the seam fraction is measured along the curve as it
    // is stored, before any flip.
    if (rA.flipped)
        seamed->ReverseParameterization();
    PlainSeamSearch search{{}, b};
    // The interval is read from the rebuilt curve, so the sampling does not rely on the split and
    // the reversal keeping the domain of A.
    const IwExtent1d sd = seamed->GetNaturalInterval();
    for (int i = 0; i < kSamples; ++i)
        search.a.push_back(PointOn(seamed.get(), sd.GetMin() + sd.GetLength() * i / kSamples));
    const double b0 = b->GetNaturalInterval().GetMin(), b1 = b->GetNaturalInterval().GetMax();
    // Each direction keeps its own best cost through the coarse pass of 20 candidates, so the two
    // can be compared afterwards.
    double bestF = DBL_MAX, seamF = b0, bestB = DBL_MAX, seamB = b0;
    search.Search(b0, b1, 20, true, bestF, seamF);
    search.Search(b0, b1, 20, false, bestB, seamB);
    // Equal costs go to forwards, so a section is flipped just when backwards is strictly cheaper.
    const bool forwards = !(bestB < bestF);
    // The coarse pass passes on the direction alone. Cost and seam start afresh, so the result
    // comes from the grid of 50 and its refinements and not from a coarse candidate that happened
    // to be cheaper.
    double best = DBL_MAX, q = b0, width = b1 - b0;
    search.Search(b0, b1, 50, forwards, best, q);
    int count = 50;
    for (int step = 0; step < 5; ++step) {
        // The spacing of the previous pass, so the window q - delta to q + delta reaches the
        // neighbouring candidates on both sides. On [0, 1], away from the ends, delta goes 0.02,
        // 0.004, 0.0008 and so on, a fifth each time, since ten candidates share a window two
        // deltas wide.
        const double delta = width / count;
        // The window is cut off at the ends of the domain; the part that would lie beyond the seam
        // of B is searched separately below.
        const double lo = std::max(b0, q - delta), hi = std::min(b1, q + delta);
        const double before = best;
        bool improved = search.Search(lo, hi, 10, forwards, best, q);
        width = hi - lo;
        count = 10;
        // B is closed, so a window touching one end continues at the other. With q = 0.99 and
        // delta = 0.02 the window is [0.97, 1], and [0, 0.02] is searched as well. If the better
        // seam lies there, the next spacing must come from the width of that strip, hence width =
        // delta.
        if (hi >= b1 && search.Search(b0, b0 + delta, 10, forwards, best, q)) {
            improved = true;
            width = delta;
        } else if (lo <= b0 && search.Search(b1 - delta, b1, 10, forwards, best, q)) {
            improved = true;
            width = delta;
        }
        // Once a pass finds nothing cheaper the refinement ends, before its five steps are used
        // up.
        if (!improved || !(best < before))
            break;
    }
    out.flipped = !forwards;
    // Back to a fraction of the domain, the form in which the next section will read it. A domain
    // without length gives 0 instead of a division by zero.
    out.seam = b1 > b0 ? (q - b0) / (b1 - b0) : 0;
    // B keeps its own start when that is nearly as good: at most 3 percent dearer, the found seam
    // within a fifth of the domain from an end, and the two points closer than 100 tolerances. A
    // seam of 0.98 whose start costs 1.02 times the best becomes 0 if the points are that close.
    // All three conditions must hold.
    if (search.Cost(b0, forwards) <= 1.03 * best && (out.seam <= 0.2 || out.seam >= 0.8) &&
        PointDistance(PointOn(b, b0), PointOn(b, q)) < 100 * ToleranceForKernelObject(b))
        out.seam = 0;
    return true;
}

// Random closed section curves round the z axis.
class Sections {
public:
    // Coaxial sections are centred on the z axis and untilted: symmetric shapes then tie between candidates.
    explicit Sections(unsigned seed, bool coaxial = false) : m_rng(seed), m_coaxial(coaxial) {}

    // All random choices draw from the one generator, so an added, removed or reordered draw
    // changes every shape after it for the same seed. The standard does not fix the algorithm of
    // the distributions either, so another standard library may build other shapes.
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    // Yields 0 to n - 1, so Pick(6) == 0 holds about one time in six.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    ParamPlane Frame(double z) {
        ParamPlane frame;
        if (m_coaxial) {
            // Turned by nothing or by a quarter, so the axes of two coaxial sections are either
            // parallel or swapped.
            const double turn = Pick(2) ? 0 : kPi / 2;
            frame.Set(Point3d(0, 0, z), Point3d(std::cos(turn), std::sin(turn), 0),
                      Point3d(-std::sin(turn), std::cos(turn), 0), Point3d(0, 0, 1));
            return frame;
        }
        // Tilts the axis by up to 0.3 radians either way, about 17 degrees, towards a random
        // heading.
        const double tilt = Uniform(-0.3, 0.3), turn = Uniform(0, 2 * kPi);
        const Point3d zAxis(std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt));
        // The heading and the tilted axis are never parallel: their cross product has length
        // cos(tilt), at least 0.95, so normalizing it is well defined. Taking y as z cross x then
        // makes the frame right-handed.
        Point3d x = CrossProduct(Point3d(std::cos(turn), std::sin(turn), 0), zAxis);
        x.Normalize();
        Point3d y = CrossProduct(zAxis, x);
        frame.Set(Point3d(Uniform(-0.5, 0.5), Uniform(-0.5, 0.5), z), x, y, zAxis);
        return frame;
    }

    // One of the shapes; label names it for failure messages.
    CurveRef Shape(double z, std::string& label) {
        const ParamPlane frame = Frame(z);
        const double r = Uniform(0.5, 3);
        switch (Pick(6)) {
        case 0:
            label = "circle";
            return CurveRef(CreateCircleObject(frame, r, nullptr));
        case 1:
            label = "ellipse";
            // Half of the ellipses have an axis ratio of exactly 2 to 1, the others a ratio
            // between 0.3 and 1.
            return CurveRef(CreateEllipseObject(frame, r, Pick(2) ? r / 2 : Uniform(0.3, 1) * r));
        case 2:
        case 3: {
            // Five to ten points, of degree two or three. The degree is drawn for a polyline too,
            // where it goes unused.
            const int n = 5 + Pick(6), degree = 2 + Pick(2);
            std::vector<Point3d> points;
            for (int i = 0; i < n; ++i) {
                // Each angle shifts by at most 0.3 of a step, so neighbours stay at least 0.4 of a
                // step apart and keep their order round the centre. The outline through the points
                // therefore does not cross itself, even though the radius varies from half to one
                // and a half times r.
                const double angle = 2 * kPi * (i + Uniform(-0.3, 0.3)) / n, radius = r * Uniform(0.5, 1.5);
                points.push_back(frame.origin + frame.xAxis * (radius * std::cos(angle)) +
                                 frame.yAxis * (radius * std::sin(angle)));
            }
            if (Pick(2)) {
                label = "closed B-spline";
                return CurveRef(CreateClosedCurveFromControlPoints(points.data(), n, degree));
            }
            label = "polyline";
            // A polyline is closed by repeating its first point, while the closed B-spline above
            // is given n distinct points.
            points.push_back(points.front());
            return CurveRef(CreatePolylineObject(points.data(), points.size()));
        }
        case 4:
            label = "regular polygon";
            return CurveRef(CreateRegularPolygonObject(frame, r, 3 + Pick(4), false));
        default: {
            label = "rounded rectangle";
            return CurveRef(CreateRoundedRectangleObject(frame, 2 * r, r, 0.3 * r));
        }
        }
    }

    // The shape, maybe re-seamed, reversed, shrunk, moved far out or given another parameter domain.
    CurveRef Section(double z, std::string& label) {
        // Each step replaces c with a changed copy. If one fails, c is null, the remaining steps
        // are skipped and the null is returned for the test to assert on.
        CurveRef c = Shape(z, label);
        if (!c)
            return c;
        if (Pick(2)) {
            // The fraction stays one percent away from both ends, so the new seam is a real move.
            label += " re-seamed";
            c = CurveRef(ReseamCurveObject(c.Get(), c->GetDomain().Evaluate(Uniform(0.01, 0.99))));
        }
        if (c && Pick(3) == 0) {
            label += " reversed";
            c = CurveRef(CreateReversedCurveObject(c.Get()));
        }
        if (c && Pick(6) == 0) {
            const bool tiny = Pick(2);
            label += tiny ? " tiny" : " far out";
            const Matrix4d m =
                tiny ? Matrix4d::UniformScale(1e-4) : Matrix4d::Translation(Point3d(1e5, -2e5, 3e4));
            c = CurveRef(CreateTransformedCurveObject(c.Get(), m));
        }
        if (c && Pick(5) == 0) {
            // The parameter domain is edited on a copy, since the kernel curve itself still
            // belongs to c.
            IwBSplineCurve* kernel = CopyBSplineCurve(c->GetIwCurve());
            const bool narrow = Pick(2);
            label += narrow ? " on [1000, 1000.001]" : " on [-3e4, 5e4]";
            // Near 1000 neighbouring doubles are about 1e-13 apart, which is 1e-10 of a domain
            // 0.001 wide. Parameters there are coarse, so rounding in the seam arithmetic shows
            // up.
            kernel->EditParameterization(narrow ? IwExtent1d(1000, 1000.001) : IwExtent1d(-3e4, 5e4));
            c = CurveRef(CreateCurveObjectFromIwCurve(kernel, nullptr, false, true));
        }
        return c;
    }

    // The curve lifted along z and scaled about the origin, maybe re-seamed at a symmetric fraction.
    CurveRef Twin(const Curve* c, std::string& label) {
        label = "twin";
        // Fraction 0 leaves the start alone; a quarter or half a turn moves it to where a
        // symmetric shape may fit equally well.
        const double at[] = {0, 0.25, 0.5};
        Matrix4d m = Matrix4d::Translation(Point3d(0, 0, Uniform(0.5, 3)));
        m *= Matrix4d::UniformScale(Uniform(0.5, 2));
        CurveRef twin(CreateTransformedCurveObject(c, m));
        const double fraction = at[Pick(3)];
        if (twin && fraction > 0) {
            label += " re-seamed";
            twin = CurveRef(ReseamCurveObject(twin.Get(), twin->GetDomain().Evaluate(fraction)));
        }
        return twin;
    }

    CurveOrientationData Record() {
        // Three of four picks are fixed fractions. The random one is drawn whether or not it is
        // picked, so a record takes the same number of draws from the generator each time.
        const double seams[] = {0, 0.25, 0.5, Uniform(0, 1)};
        return {Pick(2) == 0, seams[Pick(4)]};
    }

private:
    std::mt19937 m_rng;
    bool m_coaxial;
};

TEST(SeamAlignment, MatchesThePlainSearchOnRandomSections) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        // Every third seed is coaxial and every fourth pair a twin, so seeds divisible by 12
        // combine both.
        Sections sections(seed, seed % 3 == 0);
        std::string labelA, labelB;
        CurveRef a = sections.Section(0, labelA);
        ASSERT_TRUE(a) << seed;
        // Every fourth pair is a lifted, scaled twin: symmetric shapes then tie between candidates exactly.
        CurveRef b = seed % 4 == 0 ? sections.Twin(a.Get(), labelB)
                                   : sections.Section(sections.Uniform(0.5, 3), labelB);
        ASSERT_TRUE(b) << seed;
        ASSERT_TRUE(a->IsClosed() && b->IsClosed()) << seed << ": " << labelA << " / " << labelB;
        const CurveOrientationData rA = sections.Record();
        // A found seam is a fraction from 0 to 1, so -1 reveals whether a function wrote its
        // result at all.
        CurveOrientationData expected{true, -1}, got{true, -1};
        const bool made = PlainAlignSeam(a.Get(), rA, b.Get(), expected);
        AlignSeam(a.Get(), rA, b.Get(), got);
        const std::string what = std::to_string(seed) + ": " + labelA + " / " + labelB;
        // Where the plain search cannot split A, AlignSeam must leave its output untouched as
        // well.
        if (!made) {
            EXPECT_TRUE(got.flipped && got.seam == -1) << what;
            continue;
        }
        ++compared;
        // Compared exactly, without a tolerance: AlignSeam has to settle on the very same
        // candidate, not merely on one that fits about as well.
        EXPECT_EQ(got.flipped, expected.flipped) << what;
        EXPECT_EQ(got.seam, expected.seam) << what;
    }
    // Keeps the test from passing on skipped pairs: more than 500 of the 600 must really have been
    // compared.
    EXPECT_GT(compared, 500);
}

// Coaxial symmetric sections: turned half a turn (or a quarter) the next section fits exactly as well, and
// the tie must fall to the same candidate as in the plain search.
TEST(SeamAlignment, SymmetricSectionsTieTheSameWay) {
    ParamPlane lower, upper;
    upper.origin = {0, 0, 2};
    using Make = Curve* (*)(const ParamPlane&, double);
    const struct Shape {
        const char* name;
        Make make;
    } shapes[] = {
        {"ellipse", [](const ParamPlane& f, double r) { return CreateEllipseObject(f, r, r / 2); }},
        {"circle", [](const ParamPlane& f, double r) { return CreateCircleObject(f, r, nullptr); }},
        {"rectangle",
         [](const ParamPlane& f, double r) {
             ParamPlane corner = f;
             // Moves the corner so that the rectangle is centred on the axis like the other
             // shapes: r = 2 puts it at (-2, -1) for a size of 4 by 2.
             corner.origin = f.origin - f.xAxis * r - f.yAxis * (r / 2);
             return CreateRectangleObject(corner, 2 * r, r);
         }},
        {"hexagon", [](const ParamPlane& f, double r) { return CreateRegularPolygonObject(f, r, 6, false); }},
    };
    int compared = 0;
    for (const Shape& first : shapes)
        for (const Shape& second : shapes) {
            CurveRef a(first.make(lower, 2));
            ASSERT_TRUE(a) << first.name;
            for (int step = 1; step < 40; ++step) {
                // Radii run from 1.05 to 2.95 while the seam moves on by a fortieth of the domain.
                // At step 20 the radius equals that of the lower shape and the seam sits at one
                // half.
                CurveRef b(second.make(upper, 1 + 0.05 * step));
                ASSERT_TRUE(b) << second.name;
                b = CurveRef(ReseamCurveObject(b.Get(), b->GetDomain().Evaluate(step / 40.0)));
                ASSERT_TRUE(b) << second.name;
                for (const CurveOrientationData& rA :
                     {CurveOrientationData{false, 0}, CurveOrientationData{true, 0.5}}) {
                    CurveOrientationData expected, got;
                    if (!PlainAlignSeam(a.Get(), rA, b.Get(), expected))
                        continue;
                    AlignSeam(a.Get(), rA, b.Get(), got);
                    ++compared;
                    const std::string what = std::string(first.name) + " / " + second.name + " at " +
                                             std::to_string(step) + (rA.flipped ? " flipped" : "");
                    EXPECT_EQ(got.flipped, expected.flipped) << what;
                    EXPECT_EQ(got.seam, expected.seam) << what;
                }
            }
        }
    // Sixteen pairs of shapes, 39 steps and two records make 1248 comparisons, so fewer than 250
    // may drop out through failed splits.
    EXPECT_GT(compared, 1000);
}

// A series goes curve by curve, each record from the one before: the whole series agrees too.
TEST(SeamAlignment, SeriesMatchesThePlainSearch) {
    for (unsigned seed = 1000; seed < 1060; ++seed) {
        Sections sections(seed, seed % 3 == 0);
        // Owns the sections; the vector beside it holds plain pointers into it for the call and
        // must not outlive it.
        std::vector<CurveRef> held;
        std::vector<Curve*> curves;
        std::string label;
        for (int i = 0; i < 6; ++i) {
            held.push_back(sections.Section(2.0 * i, label));
            ASSERT_TRUE(held.back()) << seed;
            curves.push_back(held.back().Get());
        }
        std::vector<CurveOrientationData> got;
        OrientSectionCurves(curves, got);
        ASSERT_EQ(got.size(), curves.size());
        const size_t segments = curves[0]->GetSegmentCount();
        if (segments > 1 && std::all_of(curves.begin(), curves.end(),
                                        [&](const Curve* c) { return c->GetSegmentCount() == segments; }))
            continue; // aligned joint by joint instead
        std::vector<CurveOrientationData> expected(curves.size());
        for (size_t j = 1; j < curves.size(); ++j) {
            expected[j] = CurveOrientationData();
            // Continues from the plain search's own previous record, not from the one under test,
            // so an early wrong choice is not copied into the expectation. The first record stays
            // at its default.
            PlainAlignSeam(curves[j - 1], expected[j - 1], curves[j], expected[j]);
            EXPECT_EQ(got[j].flipped, expected[j].flipped) << seed << " section " << j;
            EXPECT_EQ(got[j].seam, expected[j].seam) << seed << " section " << j;
        }
    }
}

// A copy of a shape started elsewhere (and maybe reversed, and lifted): the chosen seam on the copy is the
// point where the original starts, and the direction undoes the reversal.
TEST(SeamAlignment, FindsTheStartOfAReseamedCopy) {
    struct Case {
        double at;
        bool reversed;
    } cases[] = {{0.1, false}, {0.37, false}, {0.5, true}, {0.73, true}, {0.95, false}};
    for (unsigned seed = 1; seed <= 8; ++seed)
        for (const Case& c : cases) {
            // A fresh generator for each case, so all five cases of a seed work on the same shape.
            Sections sections(seed);
            std::string label;
            CurveRef a = sections.Shape(0, label);
            ASSERT_TRUE(a);
            CurveRef b(ReseamCurveObject(a.Get(), a->GetDomain().Evaluate(c.at)));
            if (c.reversed)
                b = CurveRef(CreateReversedCurveObject(b.Get()));
            b = CurveRef(CreateTransformedCurveObject(b.Get(), Matrix4d::Translation(Point3d(0, 0, 1))));
            ASSERT_TRUE(b) << label;
            CurveOrientationData out;
            AlignSeam(a.Get(), CurveOrientationData(), b.Get(), out);
            const std::string what = std::to_string(seed) + " " + label + " at " + std::to_string(c.at);
            // These shapes are still run through AlignSeam, but the known start is not the sole
            // right answer for them.
            if (label == "regular polygon" || label == "rounded rectangle" || label == "ellipse")
                continue; // symmetric: another start fits as well
            EXPECT_EQ(out.flipped, c.reversed) << what;
            const Point3d start = b->EvaluatePoint(b->GetDomain().Evaluate(out.seam));
            // The lift of 1 along z is added to the original start before comparing. A searched
            // seam need not hit the start exactly, hence a thousandth of the length as tolerance.
            EXPECT_NEAR(PointDistance(start, a->GetStartPoint() + Point3d(0, 0, 1)), 0, 1e-3 * a->GetLength())
                << what;
        }
}

// A closed curve of several segments started at (or a rounding away from) one of its joints: the same
// closed outline, segment for segment, starting at that joint. The polygons' joints fall on parameters that
// are not exact in floating point once the domain is moved and stretched.
TEST(SeamAlignment, ReseamAtAJointKeepsTheOutline) {
    const IwExtent1d domains[] = {IwExtent1d(0, 1), IwExtent1d(-3e4, 5e4), IwExtent1d(1000, 1000.001)};
    for (int sides : {4, 5, 6})
        for (const IwExtent1d& domain : domains) {
            CurveRef polygon(CreateRegularPolygonObject(ParamPlane(), 2, sides, false));
            IwBSplineCurve* kernel = CopyBSplineCurve(polygon->GetIwCurve());
            kernel->EditParameterization(domain);
            CurveRef single(CreateCurveObjectFromIwCurve(kernel, nullptr, false, true));
            // Transformed, the single kinked segment comes back one segment per side.
            CurveRef c(CreateTransformedCurveObject(single.Get(), Matrix4d::UniformScale(1.5)));
            ASSERT_TRUE(c);
            ASSERT_EQ(c->GetSegmentCount(), size_t(sides));
            // Joint 0 is the start of the curve itself, so the loop begins with the first inner
            // joint.
            for (size_t i = 1; i < c->GetSegmentCount(); ++i) {
                const double joint = c->GetSegment(i)->GetDomain().GetMin();
                // Offsets are fractions of the domain: 5e-12 is 4e-7 on [-3e4, 5e4], but on [1000,
                // 1000.001] it is 5e-15, less than the spacing of doubles there, so t rounds back
                // to the joint.
                for (double off : {0.0, 1e-13, -1e-13, 5e-12, -5e-12}) {
                    const double t = joint + off * domain.GetLength();
                    CurveRef r(ReseamCurveObject(c.Get(), t));
                    const std::string what =
                        std::to_string(sides) + " sides on [" + std::to_string(domain.GetMin()) + ", " +
                        std::to_string(domain.GetMax()) + "], joint " + std::to_string(i) + " off by " +
                        std::to_string(off * 1e12) + "e-12 of the domain";
                    ASSERT_TRUE(r) << what;
                    EXPECT_TRUE(r->IsClosed()) << what;
                    // A split just beside the joint instead of on it would cut a side in two and
                    // leave an extra, tiny segment.
                    EXPECT_EQ(r->GetSegmentCount(), c->GetSegmentCount()) << what;
                    EXPECT_NEAR(r->GetLength(), c->GetLength(), 1e-9) << what;
                    EXPECT_NEAR(PointDistance(r->GetStartPoint(), c->GetSegment(i)->GetStartPoint()), 0, 1e-9)
                        << what;
                }
            }
        }
}

} // namespace
