// Curves kept in their OpenCASCADE form make their NURBS record when it is first asked for: the record must
// be the same whoever asks first (a copy, another thread), and making it must not count as a change.
#include "kernel/IwContext.h"
#include "kernel/geom/IwTransform.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctCurve.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/topo/IwBrep.h"

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax22d.hxx>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The degree does double duty. It is the expected degree of the record, and 1 also marks the
// straight cases, which are compared parameter for parameter.
struct ExactCase {
    const char* szName;
    std::function<IwOcctCurve*(IwContext&)> make;
    long lDegree;
};

// Each make builds a new curve, so no test meets a record that an earlier one has already caused
// to be made. The lambdas outlive this call, which is why they hold ax by value.
std::vector<ExactCase> ExactCases() {
    const gp_Ax2 ax(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
    return {
        {"line",
         [](IwContext& c) {
             // The direction is a unit vector, so the parameter is a length: the ends lie at (1,
             // -2, 0) and (1, 5, 0).
             return new IwOcctCurve(c, new Geom_Line(gp_Pnt(1, 0, 0), gp_Dir(0, 1, 0)), -2, 5);
         },
         1},
        {"arc", [ax](IwContext& c) { return new IwOcctCurve(c, new Geom_Circle(ax, 4), 0.3, 4.0); }, 2},
        {"circle", [ax](IwContext& c) { return new IwOcctCurve(c, new Geom_Circle(ax, 4)); }, 2},
        {"ellipse", [ax](IwContext& c) { return new IwOcctCurve(c, new Geom_Ellipse(ax, 5, 2), 1, 2.5); }, 2},
        {"uv line",
         [](IwContext& c) {
             // gp_Dir2d scales (1, 1) to unit length, so parameter 3 ends near (2.12, 3.12), not
             // at (3, 4).
             return new IwOcctCurve(c, new Geom2d_Line(gp_Pnt2d(0, 1), gp_Dir2d(1, 1)), 0, 3);
         },
         1},
        {"uv circle",
         [](IwContext& c) {
             return new IwOcctCurve(c, new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(2, 2), gp_Dir2d(1, 0)), 1));
         },
         2},
    };
}

// The record as a plain B-spline curve, evaluated against the exact form.
void ExpectRecordFollowsExactForm(const IwOcctCurve& crCurve, long lDegree, const char* szName) {
    // A failed ASSERT here leaves this helper only; the calling test carries on with its next
    // statement.
    ASSERT_FALSE(crCurve.IsEmpty()) << szName;
    EXPECT_EQ(crCurve.GetDegree(), lDegree) << szName;
    std::unique_ptr<IwBSplineCurve> pPlain(crCurve.CopyBSpline(GetKernelContext()));
    const IwExtent1d sRange = crCurve.GetRange();
    for (double s : {0.0, 0.3, 1.0}) {
        IwVector3d exact, record;
        double t = sRange.Evaluate(s);
        ASSERT_EQ(crCurve.Evaluate(t, 0, IW_EVAL_FROM_ABOVE, &exact), IW_SUCCESS);
        IwExtent1d sPlain = pPlain->GetNaturalInterval();
        // Lines keep their parameter; conics their shape (the ends meet).
        if (lDegree == 1 || s == 0.0 || s == 1.0) {
            // A rational conic does not run at the speed of the angle, so equal fractions of the
            // two intervals meet only at the ends. At s = 0.3 a conic therefore has just its exact
            // evaluation checked, while a line is compared at the same t.
            ASSERT_EQ(pPlain->Evaluate(lDegree == 1 ? t : sPlain.Evaluate(s), 0, IW_EVAL_FROM_ABOVE, &record),
                      IW_SUCCESS);
            EXPECT_LT((exact - record).Length(), 1e-9) << szName << " at " << s;
        }
    }
}

TEST(OcctCurveRecordTest, RecordMadeOnFirstUseFollowsTheExactForm) {
    IwContext& ctx = GetKernelContext();
    for (const ExactCase& c : ExactCases()) {
        std::unique_ptr<IwOcctCurve> pCurve(c.make(ctx));
        // A copy made before the record: both make theirs later, alike.
        IwCurve* pCopy = nullptr;
        ASSERT_EQ(pCurve->Copy(ctx, pCopy), IW_SUCCESS);
        std::unique_ptr<IwOcctCurve> pCopied(static_cast<IwOcctCurve*>(pCopy));
        ExpectRecordFollowsExactForm(*pCurve, c.lDegree, c.szName);
        // Asking for the degree and the B-spline copy must leave the exact form in place beside
        // the record.
        EXPECT_TRUE(pCurve->HasExactForm()) << c.szName;
        ExpectRecordFollowsExactForm(*pCopied, c.lDegree, c.szName);
        // Knots are compared without a tolerance: the same exact form has to yield identical
        // numbers in both curves.
        EXPECT_EQ(pCopied->GetKnots(), pCurve->GetKnots()) << c.szName;
    }
}

TEST(OcctCurveRecordTest, ThreadsAskingAtOnceGetOneRecord) {
    IwContext& ctx = GetKernelContext();
    for (const ExactCase& c : ExactCases()) {
        std::unique_ptr<IwOcctCurve> pCurve(c.make(ctx));
        // Sized before any thread starts, so each thread writes its own element and the vectors
        // need no lock.
        std::vector<std::vector<double>> knots(4);
        std::vector<long> counts(4);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop moves on while the thread runs. The rest
        // goes by reference and stays alive until the joins below.
        for (size_t i = 0; i < knots.size(); ++i)
            threads.emplace_back([&, i] {
                counts[i] = pCurve->GetNumberControlPoints();
                knots[i] = pCurve->GetKnots();
            });
        // The results may be read only after every join, and destroying a thread that is still
        // joinable would end the program.
        for (std::thread& t : threads)
            t.join();
        for (size_t i = 1; i < knots.size(); ++i) {
            EXPECT_EQ(counts[i], counts[0]) << c.szName;
            EXPECT_EQ(knots[i], knots[0]) << c.szName;
        }
        // Four empty answers would also agree with one another, so the count itself has to be
        // checked.
        EXPECT_GT(counts[0], 1) << c.szName;
        EXPECT_EQ(knots[0], pCurve->GetKnots()) << c.szName;
    }
}

// Reading the records of a B-rep's curves changes nothing: the cached image stays, the exact forms stay,
// and a write through a record still counts as an edit.
TEST(OcctCurveRecordTest, MakingTheRecordIsNoEdit) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeCylinder(2, 5).Shape()));
    ASSERT_TRUE(pBrep);
    // The address is kept, not a copy, so that the later comparison shows whether the same image
    // object is still in use.
    const IwOcctImage* pImage = &ToTopoDS(*pBrep);
    // Read after the image is made, so the count covers only what follows.
    const unsigned long ulEdits = pBrep->GetEditCount();
    IwOcctCurve* pCircle = nullptr;
    // A cylinder also has a straight seam edge, so the kind is tested as well as the class. The
    // pointer found still belongs to the B-rep.
    for (size_t i = 0; i < pBrep->GetEdgeCount() && !pCircle; ++i)
        if (auto* p = dynamic_cast<IwOcctCurve*>(pBrep->GetEdge(i)->GetCurve()))
            if (!p->GetExact3d().IsNull() && p->GetExact3d()->IsKind(STANDARD_TYPE(Geom_Circle)))
                pCircle = p;
    ASSERT_TRUE(pCircle);
    // This request comes between the values noted above and the checks below; moved elsewhere, the
    // checks would prove nothing.
    EXPECT_GT(pCircle->GetNumberControlPoints(), 2);
    EXPECT_TRUE(pCircle->HasExactForm());
    EXPECT_EQ(pBrep->GetEditCount(), ulEdits);
    EXPECT_EQ(&ToTopoDS(*pBrep), pImage);

    gw_curve* pRecord = pCircle->GetGwNurbPointer();
    ASSERT_TRUE(pRecord);
    // The write goes straight into the record's storage, so the two notifications around it are
    // what tell the curve of the change.
    pCircle->Notify(IW_NOTIFY_BEFORE_CHANGE);
    pRecord->cpts.points[0] += 0.5;
    pCircle->Notify(IW_NOTIFY_AFTER_CHANGE);
    // Once a control point has moved, the circle no longer describes the curve and must be given
    // up.
    EXPECT_FALSE(pCircle->HasExactForm());
    EXPECT_NE(pBrep->GetEditCount(), ulEdits);
}

// Moved curves give the moved points at the same parameters, whether their exact form can follow the move
// or only their record can.
TEST(OcctCurveRecordTest, MovedCurvesKeepTheirParameter) {
    IwContext& ctx = GetKernelContext();
    // Scaling is the hard move for a line. Geom_Line runs at unit speed, so doubling its size
    // would put the points of -2 to 5 at -4 to 10, whereas a circle keeps its angles and only its
    // radius grows, from 4 to 8.
    const IwTransform moves[] = {IwTransform::Scaling(2.0, IwPoint3d(1, -1, 0)),
                                 IwTransform::Rotation(IwPoint3d(0, 1, 0), IwVector3d(1, 1, 1), 0.7),
                                 IwTransform::Translation(IwVector3d(3, 0, -2)),
                                 IwTransform::Scaling(0.5) *
                                     IwTransform::Rotation({}, IwVector3d(0, 0, 1), 2.0)};
    for (const ExactCase& c : ExactCases()) {
        for (size_t m = 0; m < std::size(moves); ++m) {
            std::unique_ptr<IwOcctCurve> pCurve(c.make(ctx));
            if (!pCurve->GetExact2d().IsNull())
                continue; // UV curves are not moved in space
            // Taken before the move and used again after it, so a curve whose parameters shifted
            // would fail.
            const IwExtent1d sRange = pCurve->GetRange();
            std::vector<IwPoint3d> before;
            for (double s : {0.0, 0.4, 1.0}) {
                IwVector3d p;
                ASSERT_EQ(pCurve->Evaluate(sRange.Evaluate(s), 0, IW_EVAL_FROM_ABOVE, &p), IW_SUCCESS);
                // The expected points come from moving the evaluated points one by one,
                // independently of how the curve moves itself.
                before.push_back(moves[m].TransformPoint(p));
            }
            ASSERT_EQ(pCurve->Transform(moves[m]), IW_SUCCESS) << c.szName << " move " << m;
            size_t k = 0;
            // These fractions must match the first loop's in value and order, since k pairs each
            // point with its stored partner.
            for (double s : {0.0, 0.4, 1.0}) {
                IwVector3d p;
                ASSERT_EQ(pCurve->Evaluate(sRange.Evaluate(s), 0, IW_EVAL_FROM_ABOVE, &p), IW_SUCCESS);
                EXPECT_LT((p - before[k++]).Length(), 1e-9) << c.szName << " move " << m << " at " << s;
                ASSERT_FALSE(pCurve->GetGeomCurve().IsNull());
                // The OpenCASCADE curve is asked at the same parameter, so it has to agree in
                // parametrisation as well as in shape.
                IwVector3d q = IwVector3d::From(pCurve->GetGeomCurve()->Value(sRange.Evaluate(s)));
                EXPECT_LT((q - p).Length(), 1e-9) << c.szName << " move " << m << " (OpenCASCADE form)";
            }
        }
    }
}

} // namespace
