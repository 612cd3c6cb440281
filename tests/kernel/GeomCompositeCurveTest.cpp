// Composite curves: copies of curves chained end to end and read as one curve over break parameters.
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCompositeCurve.h"
#include "kernel/geom/IwLine.h"
#include "tests/kernel/CurveTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using test_curves::At;
using test_curves::CurvePtr;
using test_curves::MakeCurve;

// One Bezier piece over [t0, t1].
CurvePtr Bezier(const std::vector<IwPoint3d>& points, double t0, double t1,
                const std::vector<double>& w = {}) {
    // A degree one below the number of points leaves a single span, which is what makes the curve
    // one Bezier piece.
    return MakeCurve(points, static_cast<long>(points.size()) - 1, t0, t1, w);
}

// A chain of random Bezier pieces of mixed degrees (some rational), each starting where the last ended and
// each over an interval of its own.
std::vector<CurvePtr> RandomChain(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2), width(0.2, 3);
    std::vector<CurvePtr> chain;
    IwPoint3d start(coordinate(random), coordinate(random), coordinate(random));
    for (int i = 0; i < count; ++i) {
        // Degrees cycle through 1, 2, 3, 4, so a chain of five or more pieces uses all of them and
        // then starts over.
        const int degree = 1 + i % 4;
        std::vector<IwPoint3d> points = {start};
        for (int k = 0; k < degree; ++k)
            points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        std::vector<double> weights;
        // Pieces 2, 5 and so on are rational. Their end weights stay 1 and just the inner ones
        // vary.
        if (i % 3 == 2)
            for (int k = 0; k <= degree; ++k)
                weights.push_back(k == 0 || k == degree ? 1 : weight(random));
        // Each piece gets a start parameter unrelated to its neighbours, so a composite that
        // reused the pieces' own parameters would have gaps or overlaps.
        const double t0 = coordinate(random);
        chain.push_back(Bezier(points, t0, t0 + width(random), weights));
        // A Bezier piece ends exactly on its last control point, so handing that point on joins
        // the chain without a gap.
        start = points.back();
    }
    return chain;
}

// The array borrows the curves: the vector that owns them must outlive its use.
IwTArray<IwCurve*> Pointers(const std::vector<CurvePtr>& curves) {
    IwTArray<IwCurve*> out;
    for (const CurvePtr& c : curves)
        out.Add(c.get());
    return out;
}

// The composite follows each piece over its break interval (densely sampled against the piece mapped
// linearly), its segments are those pieces, and its ends and breaks are as asked: chained widths by default,
// given breaks when passed.
TEST(GeomCompositeCurve, FollowsEveryPieceOverItsBreakInterval) {
    std::mt19937 random(31);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        // Twelve trials cover chains of one to six pieces, each length twice.
        std::vector<CurvePtr> chain = RandomChain(random, 1 + trial % 6);
        for (bool givenBreaks : {false, true}) {
            IwTArray<double> breaks;
            breaks.Add(-1);
            // Gives -1, -0.5, 1, 3.5 and so on: one value more than there are pieces, rising, with
            // widths 0.5, 1.5, 2.5 that do not depend on the pieces' own intervals.
            for (size_t i = 0; i < chain.size(); ++i)
                breaks.Add(breaks[i] + 0.5 + i);
            IwCompositeCurve* made = nullptr;
            ASSERT_EQ(IwCompositeCurve::CreateComposite(GetKernelContext(), 3, Pointers(chain), false,
                                                        nullptr, givenBreaks ? &breaks : nullptr, made),
                      IW_SUCCESS);
            // The composite comes back through a raw pointer that the caller must delete, so it is
            // wrapped at once.
            std::unique_ptr<IwCompositeCurve> composite(made);
            ASSERT_EQ(composite->GetSegmentCount(), static_cast<long>(chain.size()));
            // Without given breaks the composite starts where its first piece does.
            double expectedStart = givenBreaks ? breaks[0] : chain[0]->GetNaturalInterval().GetMin();
            EXPECT_DOUBLE_EQ(composite->GetNaturalInterval().GetMin(), expectedStart);
            for (size_t i = 0; i < chain.size(); ++i) {
                const IwExtent1d own = chain[i]->GetNaturalInterval(),
                                 segment = composite->GetSegmentInterval(i);
                if (givenBreaks) {
                    EXPECT_DOUBLE_EQ(segment.GetMin(), breaks[i]);
                    EXPECT_DOUBLE_EQ(segment.GetMax(), breaks[i + 1]);
                } else {
                    // By default a later piece keeps its width but not its start, so lengths are
                    // compared and not ends. The tolerance allows for rounding when widths are
                    // summed into breaks.
                    EXPECT_NEAR(segment.GetLength(), own.GetLength(), 1e-12);
                }
                // The segment copy runs over the break interval, not over the interval of the
                // original piece, which is why it is evaluated below with the composite's
                // parameter.
                std::unique_ptr<IwBSplineCurve> piece(composite->CreateSegmentCopy(GetKernelContext(), i));
                ASSERT_TRUE(piece);
                for (int k = 0; k <= 50; ++k) {
                    // The same fraction of both intervals is the linear map between them. At 0 and
                    // 1 the parameter lies on a break; whichever neighbour is evaluated there, the
                    // point is the same because the pieces meet.
                    const double f = k / 50.0;
                    const IwPoint3d expected = At(*chain[i], own.Evaluate(f));
                    EXPECT_LT(At(*composite, segment.Evaluate(f)).DistanceBetween(expected), 1e-9);
                    EXPECT_LT(At(*piece, segment.Evaluate(f)).DistanceBetween(expected), 1e-9);
                }
            }
            EXPECT_FALSE(composite->IsClosedComposite());
            EXPECT_TRUE(composite->IsKindOf(IW_CURVE));
            EXPECT_FALSE(composite->IsKindOf(IW_BSPLINE_CURVE));
            // The OpenCASCADE form agrees with the evaluation.
            Handle(Geom_Curve) geom = composite->GetGeomCurve();
            ASSERT_FALSE(geom.IsNull());
            const IwExtent1d whole = composite->GetNaturalInterval();
            // Samples run over the whole interval and so pass from piece to piece, testing that
            // the converted curve keeps the composite's parameters and not just its shape.
            for (int k = 0; k <= 20; ++k) {
                const gp_Pnt p = geom->Value(whole.Evaluate(k / 20.0));
                EXPECT_LT(
                    At(*composite, whole.Evaluate(k / 20.0)).DistanceBetween(IwPoint3d(p.X(), p.Y(), p.Z())),
                    1e-9);
            }
        }
    }
}

// Indices choose and order the pieces; a closed composite, its copy and a moved copy.
TEST(GeomCompositeCurve, IndicesOrderTheCurvesAndCopiesAndMovesKeepTheBreaks) {
    // A right triangle with sides 4, 5 and 3, whose lengths make the breaks easy to work out.
    IwLine *ab = nullptr, *bc = nullptr, *ca = nullptr;
    ASSERT_EQ(IwLine::CreateLineSegment(GetKernelContext(), 3, {0, 0, 0}, {4, 0, 0}, ab), IW_SUCCESS);
    ASSERT_EQ(IwLine::CreateLineSegment(GetKernelContext(), 3, {4, 0, 0}, {0, 3, 0}, bc), IW_SUCCESS);
    ASSERT_EQ(IwLine::CreateLineSegment(GetKernelContext(), 3, {0, 3, 0}, {0, 0, 0}, ca), IW_SUCCESS);
    // The segments come back as raw pointers; the holders free them at the end, after the
    // composite has been built from them.
    std::unique_ptr<IwLine> holdAb(ab), holdBc(bc), holdCa(ca);
    IwTArray<IwCurve*> curves;
    curves.Add(ca), curves.Add(ab), curves.Add(bc);
    IwTArray<long> order;
    // The curves were added as ca, ab, bc, so 1, 2, 0 reads them as ab, bc, ca. In the order they
    // were added, the composite would start at (0, 3, 0).
    order.Add(1), order.Add(2), order.Add(0);
    IwCompositeCurve* made = nullptr;
    ASSERT_EQ(IwCompositeCurve::CreateComposite(GetKernelContext(), 3, curves, true, &order, nullptr, made),
              IW_SUCCESS);
    std::unique_ptr<IwCompositeCurve> triangle(made);
    EXPECT_TRUE(triangle->IsClosedComposite());
    // Lines run over their lengths: breaks 0, 4, 9, 12.
    const std::vector<double> expected = {0, 4, 9, 12};
    ASSERT_EQ(triangle->GetBreaks().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(triangle->GetBreaks()[i], expected[i], 1e-12);
    // 6.5 lies 2.5 past the break at 4, halfway along the side of length 5 from (4, 0, 0) to (0,
    // 3, 0).
    EXPECT_LT(At(*triangle, 6.5).DistanceBetween(IwPoint3d(2, 1.5, 0)), 1e-12);
    // The last parameter of the closed curve leads back to its first point.
    EXPECT_LT(At(*triangle, 12).DistanceBetween(IwPoint3d(0, 0, 0)), 1e-12);

    IwCurve* copied = nullptr;
    ASSERT_EQ(triangle->Copy(GetKernelContext(), copied), IW_SUCCESS);
    std::unique_ptr<IwCurve> copy(copied);
    ASSERT_TRUE(copy->IsKindOf(IW_COMPOSITE_CURVE));
    const IwTransform shift = IwTransform::Translation(IwVector3d(0, 0, 2));
    ASSERT_EQ(copy->Transform(shift), IW_SUCCESS);
    EXPECT_LT(At(*copy, 6.5).DistanceBetween(IwPoint3d(2, 1.5, 2)), 1e-12);
    // The original must stay where it was, which shows that the copy has pieces of its own.
    EXPECT_LT(At(*triangle, 6.5).DistanceBetween(IwPoint3d(2, 1.5, 0)), 1e-12);
    // A move does not change lengths or parameters, so the breaks are compared for exact equality.
    EXPECT_EQ(static_cast<IwCompositeCurve&>(*copy).GetBreaks(), triangle->GetBreaks());
    // The moved copy's OpenCASCADE form moved with it.
    const gp_Pnt p = copy->GetGeomCurve()->Value(6.5);
    EXPECT_NEAR(p.Z(), 2, 1e-12);
}

// A clamped curve mapped onto an interval whose ends do not come out exactly from the linear map keeps its
// end knots equal (still clamped) and its knots in order.
TEST(GeomCompositeCurve, ReparameterisedPiecesStayClamped) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> end(-7, 7), width(0.01, 9);
    // Whether the linear map misses an end by a rounding error depends on the numbers, so many
    // random intervals are tried.
    for (int trial = 0; trial < 200; ++trial) {
        const double t0 = end(random);
        CurvePtr piece = Bezier({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 0, 0}}, t0, t0 + width(random));
        const double a = end(random), b = a + width(random);
        ASSERT_EQ(piece->EditParameterization(IwExtent1d(a, b)), IW_SUCCESS);
        const std::vector<double>& k = piece->GetKnots();
        // A cubic Bezier has eight knots, four at either end. They are compared exactly, since a
        // last knot off by one bit would break the run of equal knots that clamps the curve.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(k[i], a) << trial;
            EXPECT_EQ(k[k.size() - 1 - i], b) << trial;
        }
    }
}

TEST(GeomCompositeCurve, RefusesGapsBadIndicesBadBreaksAndOtherDimensions) {
    CurvePtr first = Bezier({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 0, 1);
    CurvePtr second = Bezier({{2, 0, 0}, {3, -1, 0}}, 0, 1);
    // Starts 0.1 beyond the end of first at (2, 0, 0), which makes the gap.
    CurvePtr apart = Bezier({{2.1, 0, 0}, {3, -1, 0}}, 0, 1);
    IwTArray<IwCurve*> good, gap, none;
    good.Add(first.get()), good.Add(second.get());
    gap.Add(first.get()), gap.Add(apart.get());
    // With two curves the valid indices are 0 and 1.
    IwTArray<long> outOfRange;
    outOfRange.Add(0), outOfRange.Add(2);
    // Two pieces need three breaks: shortBreaks has two, and falling has three but drops from 2 to
    // 1.
    IwTArray<double> shortBreaks, falling;
    shortBreaks.Add(0), shortBreaks.Add(1);
    falling.Add(0), falling.Add(2), falling.Add(1);
    // A row spoils one thing and leaves the rest acceptable, so a refusal points to that one
    // check. In the closing case the chain runs from (0, 0, 0) to (3, -1, 0) and cannot close.
    struct Case {
        const char* name;
        long dim;
        const IwTArray<IwCurve*>* curves;
        bool closed;
        const IwTArray<long>* indices;
        const IwTArray<double>* breaks;
    } cases[] = {
        {"no curves", 3, &none, false, nullptr, nullptr},
        {"a gap", 3, &gap, false, nullptr, nullptr},
        {"open ends closed", 3, &good, true, nullptr, nullptr},
        {"index out of range", 3, &good, false, &outOfRange, nullptr},
        {"too few breaks", 3, &good, false, nullptr, &shortBreaks},
        {"falling breaks", 3, &good, false, nullptr, &falling},
        {"another dimension", 2, &good, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy that is not dereferenced, so the check below proves that a
        // refused call sets the result to null and does not merely leave it alone.
        IwCompositeCurve* made = reinterpret_cast<IwCompositeCurve*>(1);
        EXPECT_NE(IwCompositeCurve::CreateComposite(GetKernelContext(), c.dim, *c.curves, c.closed, c.indices,
                                                    c.breaks, made),
                  IW_SUCCESS)
            << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }
    // The inputs are copied, not taken: they are unchanged and still the caller's.
    EXPECT_EQ(first->GetNaturalInterval().GetMax(), 1);
}

} // namespace
