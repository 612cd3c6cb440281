/*
 * Tests the splitting of B-spline curve and surface records into Bezier pieces, and the moving of
 * such records by a 4 by 4 matrix. For a split, the caller first formats empty records in its own
 * memory; the split fills them, and every piece is rebuilt as a kernel object and compared with
 * the source at the same parameters. The matrix tests edit a record in place between two Notify
 * calls and then evaluate the object that holds it. Requests that cannot be met are expected to
 * return an error value.
 */
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/nlib/gw_Bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Formatted Bezier records of one degree in caller memory.
struct CurveRecords {
    // The size functions take the highest knot index, not the count: a cubic Bezier has eight
    // knots, so its index is 2 * 3 + 1 = 7.
    CurveRecords(int16_t degree, size_t count) {
        size_t bytes = gw_CurveRecordSize(degree, 2 * degree + 1);
        // Dividing by the size of a double rounds down, so one more double is added to cover any
        // remainder; each record starts on a double boundary. The storage gets its full size
        // before the first record is formatted, since growing it later would leave the pointers in
        // array dangling.
        storage.resize(count * (bytes / sizeof(double) + 1));
        for (size_t i = 0; i < count; ++i)
            array.Add(gw_InitCurveMemory(&storage[i * (bytes / sizeof(double) + 1)], degree, degree,
                                         2 * degree + 1));
    }
    std::vector<double> storage;
    IwTArray<gw_curve*> array;
};

struct SurfaceRecords {
    // Same layout as for curves, with a highest knot index per direction: degrees 3 by 2 give 7
    // and 5.
    SurfaceRecords(int16_t du, int16_t dv, size_t count) {
        size_t doubles = gw_SurfaceRecordSize(du, dv, 2 * du + 1, 2 * dv + 1) / sizeof(double) + 1;
        storage.resize(count * doubles);
        for (size_t i = 0; i < count; ++i)
            array.Add(gw_InitSurfaceMemory(&storage[i * doubles], du, dv, du, dv, 2 * du + 1, 2 * dv + 1));
    }
    std::vector<double> storage;
    IwTArray<gw_surface*> array;
};

// Seven points and degree 3 need 7 + 3 + 1 = 11 knots; the distinct values 0 to 4 make four spans.
// A dim of 2 leaves out z.
std::unique_ptr<IwBSplineCurve> FourSpanCubic(bool rational, long dim = 3) {
    const int n = 7;
    std::vector<double> points;
    for (int i = 0; i < n; ++i) {
        // Coordinates are stored already multiplied by their weight. Weights alternate between 1
        // and 1.5, so point 1 of the rational curve is stored with x = 1.5 and w = 1.5.
        double w = rational ? 1 + 0.5 * (i % 2) : 1;
        points.insert(points.end(), {i * w, std::sin(i) * w});
        if (dim == 3)
            points.push_back(0.1 * i * i * w);
        if (rational)
            points.push_back(w);
    }
    double knots[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    // The next to last argument is the stride in doubles from point to point, from 2 (planar) to 4
    // (rational in space). EXPECT is used because ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(curve->SetExpert(dim, 3, 5, 0, 11, knots, rational, dim + (rational ? 1 : 0), points.data()),
              IW_SUCCESS);
    return curve;
}

// Pieces keep the parameters of the source curve, so both are evaluated at the same value with no
// mapping between them. A failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectPiecesMatch(const IwCurve& curve, const IwTArray<gw_curve*>& records, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        std::unique_ptr<IwBSplineCurve> piece(
            IwBSplineCurve::CreateFromRecord(GetKernelContext(), *records[k]));
        ASSERT_NE(piece, nullptr) << k;
        IwExtent1d span = piece->GetNaturalInterval();
        for (double s : {0.0, 0.3, 0.7, 1.0}) {
            IwPoint3d p, q;
            curve.EvaluatePoint(span.Evaluate(s), p);
            piece->EvaluatePoint(span.Evaluate(s), q);
            EXPECT_LT(p.DistanceBetween(q), 1e-12) << "piece " << k << " at " << s;
        }
    }
}

TEST(GeomBezierTest, CurveSplitsIntoOnePiecePerSpan) {
    for (bool rational : {false, true}) {
        auto curve = FourSpanCubic(rational);
        CurveRecords records(3, 5);
        // Five records are offered for four spans: spare records are accepted, and the return
        // value tells how many were filled.
        ASSERT_EQ(gw_N_toocdc(*curve->GetGwNurbPointer(), records.array), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(records.array[k]->knots.values[0], k);
            EXPECT_EQ(records.array[k]->knots.values[7], k + 1);
            EXPECT_EQ(records.array[k]->rational, rational ? 1 : 0);
            if (!rational) {
                // The weight slot of a polynomial record holds a marker instead of 1, so code
                // reading the record must not use it as a weight.
                EXPECT_EQ(records.array[k]->cpts.Point(2)[3], GW_NO_WEIGHT);
            }
        }
        ExpectPiecesMatch(*curve, records.array, 4);
    }
}

TEST(GeomBezierTest, PlanarCurvePiecesHaveNoZ) {
    auto curve = FourSpanCubic(false, 2);
    CurveRecords records(3, 4);
    ASSERT_EQ(gw_N_toocdc(*curve->GetGwNurbPointer(), records.array), 4);
    EXPECT_EQ(records.array[1]->dim, 2);
    // In a planar record the z slot likewise holds a marker and not a coordinate.
    EXPECT_EQ(records.array[1]->cpts.Point(1)[2], GW_NO_Z);
    ExpectPiecesMatch(*curve, records.array, 4);
}

TEST(GeomBezierTest, RefusesTooFewOrMisformattedRecords) {
    auto curve = FourSpanCubic(false);
    CurveRecords three(3, 3), quadratic(2, 4);
    // Three records cannot hold four spans, and records formatted for degree 2 cannot take cubic
    // pieces; both give -1.
    EXPECT_EQ(gw_N_toocdc(*curve->GetGwNurbPointer(), three.array), -1);
    EXPECT_EQ(gw_N_toocdc(*curve->GetGwNurbPointer(), quadratic.array), -1);
    EXPECT_EQ(gw_CurveRecordSize(0, 3), 0u);
    std::vector<double> memory(64);
    // Degree 3 with highest point index 3 needs highest knot index 3 + 3 + 1 = 7, so 6 is refused.
    EXPECT_EQ(gw_InitCurveMemory(memory.data(), 3, 3, 6), nullptr) << "knot count must match";
}

TEST(GeomBezierTest, UnclampedCurveSplitsOverItsNaturalDomain) {
    // Uniform cubic over knots -3 .. 7: natural domain [0, 4], four spans.
    double points[7 * 3];
    for (int i = 0; i < 7; ++i)
        points[3 * i] = std::cos(i), points[3 * i + 1] = std::sin(i), points[3 * i + 2] = i;
    double knots[11];
    // The domain of a cubic with seven points runs from knot 3 to knot 7, here 0 to 4. The knots
    // outside it shape the curve but get no piece of their own.
    for (int i = 0; i < 11; ++i)
        knots[i] = i - 3;
    IwBSplineCurve curve(GetKernelContext());
    ASSERT_EQ(curve.SetExpert(3, 3, 5, 0, 11, knots, false, 3, points), IW_SUCCESS);
    CurveRecords records(3, 4);
    ASSERT_EQ(gw_N_toocdc(*curve.GetGwNurbPointer(), records.array), 4);
    EXPECT_NEAR(records.array[0]->knots.values[0], 0, 1e-15);
    EXPECT_NEAR(records.array[3]->knots.values[7], 4, 1e-15);
    ExpectPiecesMatch(curve, records.array, 4);
}

TEST(GeomBezierTest, SurfaceSplitsIntoPatchesUSpanFirst) {
    // Bicubic by quadratic, 3 spans along u and 2 along v, rational.
    const long nu = 6, nv = 4;
    std::vector<double> net;
    // The index along u runs fastest: neighbours along u are 4 doubles apart and neighbours along
    // v 4 * nu = 24, as passed to SetExpert.
    for (long j = 0; j < nv; ++j)
        for (long i = 0; i < nu; ++i) {
            double w = 1 + 0.2 * ((i + j) % 3);
            net.insert(net.end(), {i * w, j * w, std::sin(i + 2.0 * j) * w, w});
        }
    double uk[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    // Four points of degree 2 need seven knots; the single inner knot 0.5 gives the two spans
    // along v.
    double vk[] = {0, 0, 0, 0.5, 1, 1, 1};
    IwBSplineSurface surface(GetKernelContext());
    ASSERT_EQ(surface.SetExpert(3, 2, 9, 0, 10, uk, 7, vk, true, 4, 4 * nu, net.data()), IW_SUCCESS);
    SurfaceRecords records(3, 2, 6);
    ASSERT_EQ(gw_N_toosdc(*surface.GetGwNurbPointer(), records.array), 6);
    for (int iu = 0; iu < 3; ++iu)
        for (int iv = 0; iv < 2; ++iv) {
            // Patches with the same u span lie together: with two v spans, the patch at iu = 1, iv
            // = 0 has index 2.
            const gw_surface* patch = records.array[iu * 2 + iv];
            EXPECT_EQ(patch->uknots.values[0], iu);
            EXPECT_EQ(patch->vknots.values[0], 0.5 * iv);
            std::unique_ptr<IwBSplineSurface> piece(
                IwBSplineSurface::CreateFromRecord(GetKernelContext(), *patch));
            ASSERT_NE(piece, nullptr);
            IwExtent2d d = piece->GetNaturalUVDomain();
            for (double s : {0.0, 0.4, 1.0})
                for (double t : {0.0, 0.6, 1.0}) {
                    IwPoint2d uv(d.GetUInterval().Evaluate(s), d.GetVInterval().Evaluate(t));
                    IwPoint3d p, q;
                    surface.EvaluatePoint(uv, p);
                    piece->EvaluatePoint(uv, q);
                    EXPECT_LT(p.DistanceBetween(q), 1e-12);
                }
        }
    // One record short of the 3 * 2 = 6 patches.
    SurfaceRecords five(3, 2, 5);
    EXPECT_EQ(gw_N_toosdc(*surface.GetGwNurbPointer(), five.array), -1);
}

} // namespace

namespace {

TEST(GeomRecordTransformTest, MatrixMovesRecordPoints) {
    auto curve = FourSpanCubic(true);
    gw_Bracket bracket;
    gw_rmatrix* m = bracket.AllocMatrix(4, 4);
    ASSERT_NE(m, nullptr);
    // Rotate a quarter turn about z, then move by (1, 2, 3).
    m->At(0, 1) = -1, m->At(1, 0) = 1, m->At(2, 2) = 1, m->At(3, 3) = 1;
    // Translation sits in the last column. The entries not set here are expected to be zero, so
    // the test relies on AllocMatrix clearing the matrix.
    m->At(0, 3) = 1, m->At(1, 3) = 2, m->At(2, 3) = 3;
    std::unique_ptr<IwBSplineCurve> moved(curve->CopyBSpline(GetKernelContext()));
    // The record is edited directly and not through a method of the curve, so the two
    // notifications frame the edit, and evaluation waits until after the second.
    moved->Notify(IW_NOTIFY_BEFORE_CHANGE);
    ASSERT_NE(gw_N_curtra(*moved->GetGwNurbPointer(), *m), GW_FAILURE);
    moved->Notify(IW_NOTIFY_AFTER_CHANGE);
    for (double t : {0.0, 1.5, 4.0}) {
        IwPoint3d p, q;
        curve->EvaluatePoint(t, p);
        moved->EvaluatePoint(t, q);
        // The quarter turn takes (x, y) to (-y, x) before the move: (1, 0, 0) ends at (1, 3, 3).
        EXPECT_LT(q.DistanceBetween({1 - p.y, 2 + p.x, 3 + p.z}), 1e-12);
    }
    // A projective matrix needs weights: a polynomial record is refused and left alone.
    auto polynomial = FourSpanCubic(false);
    // The new weight becomes 0.5 * x + 1, which differs from point to point.
    m->At(3, 0) = 0.5;
    double before = polynomial->GetGwNurbPointer()->cpts.Point(3)[0];
    EXPECT_EQ(gw_N_curtra(*polynomial->GetGwNurbPointer(), *m), GW_FAILURE);
    EXPECT_EQ(polynomial->GetGwNurbPointer()->cpts.Point(3)[0], before);
    // This curve is rational, so its refusal can only come from the size of the matrix.
    gw_rmatrix* small = bracket.AllocMatrix(3, 3);
    EXPECT_EQ(gw_N_curtra(*curve->GetGwNurbPointer(), *small), GW_FAILURE);
}

TEST(GeomRecordTransformTest, SurfaceRecordScales) {
    double uk[] = {0, 0, 1, 1}, vk[] = {0, 0, 1, 1};
    // The corners of a bilinear patch with z = u * v; corner (1, 1, 1) must land on (2, 2, 2).
    double net[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    IwBSplineSurface surface(GetKernelContext());
    ASSERT_EQ(surface.SetExpert(1, 1, 9, 0, 4, uk, 4, vk, false, 3, 6, net), IW_SUCCESS);
    gw_Bracket bracket;
    gw_rmatrix* m = bracket.AllocMatrix(4, 4);
    m->At(0, 0) = m->At(1, 1) = m->At(2, 2) = 2, m->At(3, 3) = 1;
    surface.Notify(IW_NOTIFY_BEFORE_CHANGE);
    ASSERT_NE(gw_N_surtra(*surface.GetGwNurbPointer(), *m), GW_FAILURE);
    surface.Notify(IW_NOTIFY_AFTER_CHANGE);
    IwPoint3d p;
    surface.EvaluatePoint({1, 1}, p);
    EXPECT_LT(p.DistanceBetween({2, 2, 2}), 1e-15);
    // The weight marker has to survive the transform; were it treated as a number and changed, the
    // record would no longer read as polynomial.
    EXPECT_EQ(surface.GetGwNurbPointer()->Point(1, 1)[3], GW_NO_WEIGHT);
}

} // namespace
