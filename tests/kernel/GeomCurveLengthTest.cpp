// Arc lengths and the parameter at a length along lines, circles and a seeded random B-spline, against
// exact forms and dense polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <GC_MakeCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"

namespace {

using CurvePtr = std::unique_ptr<IwCurve, void (*)(IwCurve*)>;

// Takes the curve over its full parameter range and pairs the result with IwDeleteCurve, so kernel
// curves are released through that function and not by a plain delete.
CurvePtr Kernel(const Handle(Geom_Curve) & h) {
    return {IwCurveFromOcct(GetKernelContext(), h, h->FirstParameter(), h->LastParameter()), &IwDeleteCurve};
}

// Sums 20000 chords at equal parameter steps. Chords cut corners, so the sum can fall slightly
// short of the true length, which the callers' tolerances allow for.
double PolylineLength(const IwCurve& c, double a, double b) {
    double total = 0;
    IwPoint3d previous;
    c.EvaluatePoint(a, previous);
    for (int i = 1; i <= 20000; ++i) {
        IwPoint3d p;
        c.EvaluatePoint(a + (b - a) * i / 20000.0, p);
        total += (p - previous).Length();
        previous = p;
    }
    return total;
}

TEST(GeomCurveLengthTest, TheParameterAtALengthOnExactForms) {
    CurvePtr line = Kernel(GC_MakeSegment(gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0)).Value());
    const IwExtent1d d = line->GetNaturalInterval();
    EXPECT_NEAR(line->GetLength(d), 30, 1e-9);
    double t = 0;
    ASSERT_EQ(line->FindEndParameterByLength(d.GetMin(), 10, t), IW_SUCCESS);
    IwPoint3d p;
    line->EvaluatePoint(t, p);
    EXPECT_NEAR(p.x, 10, 1e-7);
    // Past the end: the end.
    ASSERT_EQ(line->FindEndParameterByLength(t, 25, t), IW_SUCCESS);
    EXPECT_EQ(t, d.GetMax());

    CurvePtr circle = Kernel(GC_MakeCircle(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 2).Value());
    const IwExtent1d c = circle->GetNaturalInterval();
    EXPECT_NEAR(circle->GetLength(c), 4 * M_PI, 1e-7);
    // The circumference is 4 * pi, so a length of pi is a quarter of it and ends at (0, 2).
    ASSERT_EQ(circle->FindEndParameterByLength(c.GetMin(), M_PI, t), IW_SUCCESS); // a quarter turn
    circle->EvaluatePoint(t, p);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 2, 1e-6);

    // Unlike a length that is too long, a negative length or a start outside the curve is an
    // error.
    EXPECT_EQ(line->FindEndParameterByLength(d.GetMin(), -1, t), IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(line->FindEndParameterByLength(d.GetMax() + 1, 1, t), IW_ERR_BAD_ARGUMENT);
}

TEST(GeomCurveLengthTest, RandomSplinesAgreeWithDensePolylines) {
    std::mt19937 random(6138);
    std::uniform_real_distribution<double> at(-5, 5);
    for (int k = 0; k < 5; ++k) {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, 7);
        // The x values advance by 3 and are shifted by at most 1.5 either way, so neighbouring
        // points keep their order and do not coincide, as interpolation requires.
        for (int i = 1; i <= 7; ++i)
            points->SetValue(i, gp_Pnt(i * 3 + at(random) * 0.3, at(random), at(random)));
        GeomAPI_Interpolate interpolate(points, false, 1e-9);
        interpolate.Perform();
        CurvePtr curve = Kernel(interpolate.Curve());
        const IwExtent1d d = curve->GetNaturalInterval();
        const double total = PolylineLength(*curve, d.GetMin(), d.GetMax());
        EXPECT_NEAR(curve->GetLength(d), total, 1e-4 * total);
        double start = d.Evaluate(0.2), end = 0;
        // The part after the start must be at least this long; otherwise the search would stop at
        // the end of the curve and the comparison would fail.
        const double wanted = total * 0.3;
        ASSERT_EQ(curve->FindEndParameterByLength(start, wanted, end), IW_SUCCESS);
        EXPECT_NEAR(PolylineLength(*curve, start, end), wanted, 1e-4 * total) << k;
    }
}

} // namespace
