// Kind ids of the geometry the B-rep holds: every edge and UV trim curve is a B-spline curve (14033) with its
// own record, and surfaces answer their own kind.
#include <gtest/gtest.h>

#include <functional>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Builds shapes with OpenCASCADE, imports them with FromTopoDS and walks the resulting B-rep to
// see that curves answer as B-splines while surfaces keep a kind expected for that shape. Each
// case carries a builder function, which runs inside the test body rather than at registration.
// The walk takes edges with their edgeuses first, then faces, then vertices, and ends by
// converting the B-rep back for OpenCASCADE's validity check. Edge curves in 3D and trim curves in
// UV go through the same helper, which picks its exact form by the curve's dimension.
struct KindCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
    std::vector<IwKind_Type> surfaceKinds; // the kinds the faces' surfaces must be among
};

class GeomKindTest : public ::testing::TestWithParam<KindCase> {};

// The curve's record lies on the curve: its points at the ends and in between are on the exact form.
void ExpectRecordOnCurve(const IwCurve* pCurve, const char* szWhat) {
    // A failed ASSERT here returns from this helper only, so the test goes on to the next curve;
    // szWhat tells which sort of curve failed.
    ASSERT_TRUE(pCurve) << szWhat;
    EXPECT_EQ(pCurve->GetType(), IW_BSPLINE_CURVE) << szWhat;
    ASSERT_TRUE(pCurve->IsKindOf(IW_BSPLINE_CURVE)) << szWhat;
    EXPECT_TRUE(pCurve->IsKindOf(IW_CURVE)) << szWhat;
    // The cast relies on the IsKindOf assertion above, which stops a curve of another kind from
    // reaching it.
    const auto* pSpline = static_cast<const IwBSplineCurve*>(pCurve);
    ASSERT_NE(pSpline->GetGwNurbPointer(), nullptr) << szWhat;
    IwBSplineCurve record(GetKernelContext(), *pSpline->GetGwNurbPointer());
    ASSERT_FALSE(record.IsEmpty()) << szWhat;
    // Compared exactly, without a tolerance, because the same t is given to both curves below.
    EXPECT_EQ(record.GetNaturalInterval().GetMin(), pCurve->GetNaturalInterval().GetMin()) << szWhat;
    EXPECT_EQ(record.GetNaturalInterval().GetMax(), pCurve->GetNaturalInterval().GetMax()) << szWhat;
    Handle(Geom_Curve) hExact = pCurve->GetGeomCurve();
    Handle(Geom2d_Curve) hExact2d = pCurve->GetGeom2dCurve();
    ASSERT_FALSE(pCurve->GetDim() == 3 ? hExact.IsNull() : hExact2d.IsNull()) << szWhat;
    for (double s : {0.0, 0.3, 0.5, 1.0}) {
        IwPoint3d p, q;
        double t = record.GetNaturalInterval().Evaluate(s);
        ASSERT_EQ(record.EvaluatePoint(t, p), IW_SUCCESS);
        ASSERT_EQ(pCurve->EvaluatePoint(t, q), IW_SUCCESS);
        // Only the ends must agree at equal parameters. In between, a rational curve may run at
        // another speed than the exact form: a quarter circle as one rational quadratic is at
        // about 26.2° at 0.3, not 27°. So inner points are only measured against the nearest place
        // on the exact curve.
        if (s == 0.0 || s == 1.0) {
            EXPECT_LT(p.DistanceBetween(q), 1e-9) << szWhat << " at " << s;
        } else if (pCurve->GetDim() == 3) {
            // A projection may find no foot, and LowerDistance throws then, hence the count is
            // asserted first.
            GeomAPI_ProjectPointOnCurve proj(p.ToPnt(), hExact);
            ASSERT_GT(proj.NbPoints(), 0) << szWhat;
            EXPECT_LT(proj.LowerDistance(), 1e-7) << szWhat << " at " << s;
        } else {
            Geom2dAPI_ProjectPointOnCurve proj(gp_Pnt2d(p.x, p.y), hExact2d);
            ASSERT_GT(proj.NbPoints(), 0) << szWhat;
            EXPECT_LT(proj.LowerDistance(), 1e-7) << szWhat << " at " << s;
        }
    }
}

TEST_P(GeomKindTest, CurvesAreBSplinesAndSurfacesKeepTheirKinds) {
    const KindCase& c = GetParam();
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, c.make()));
    ASSERT_TRUE(pBrep);
    for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i) {
        IwEdge* pEdge = pBrep->GetEdge(i);
        EXPECT_TRUE(pEdge->IsKindOf(IW_EDGE));
        // A degenerate edge, such as a sphere's pole, is a single point in space, so its 3D curve
        // is not checked; its UV curves still are.
        if (!pEdge->IsDegenerate())
            ExpectRecordOnCurve(pEdge->GetCurve(), "edge curve");
        IwTArray<IwEdgeuse*> uses;
        pEdge->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses)
            ExpectRecordOnCurve(pUse->GetUVTrimCurve(), "UV curve");
    }
    for (size_t i = 0; i < pBrep->GetFaceCount(); ++i) {
        IwSurface* pSurface = pBrep->GetFace(i)->GetSurface();
        EXPECT_TRUE(pBrep->GetFace(i)->IsKindOf(IW_FACE));
        ASSERT_TRUE(pSurface);
        // The list holds permitted kinds: a face passes by matching one of them, in whatever order
        // they stand.
        EXPECT_TRUE(std::count(c.surfaceKinds.begin(), c.surfaceKinds.end(), pSurface->GetType()))
            << pSurface->GetType();
        EXPECT_TRUE(pSurface->IsKindOf(pSurface->GetType()));
        EXPECT_TRUE(pSurface->IsKindOf(IW_SURFACE));
    }
    for (size_t i = 0; i < pBrep->GetVertexCount(); ++i)
        EXPECT_TRUE(pBrep->GetVertex(i)->IsKindOf(IW_VERTEX));
    // The image made from our curves is the same valid shape.
    pBrep->NoteEdit();
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
}

// The last argument names each instance after szName, so those names must be unique and
// alphanumeric, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeomKindTest,
    ::testing::Values(
        KindCase{"Box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }, {IW_PLANE}},
        KindCase{"Cylinder", [] { return BRepPrimAPI_MakeCylinder(3, 7).Shape(); }, {IW_PLANE, IW_CYLINDER}},
        KindCase{"Cone", [] { return BRepPrimAPI_MakeCone(3, 1, 7).Shape(); }, {IW_PLANE, IW_CONE}},
        KindCase{"Sphere", [] { return BRepPrimAPI_MakeSphere(4).Shape(); }, {IW_SPHERE}},
        KindCase{"PlateWithHole",
                 [] {
                     // The tool runs from z = -1 to 3 through a plate from 0 to 2, so no end faces
                     // coincide.
                     return BRepAlgoAPI_Cut(
                                BRepPrimAPI_MakeBox(10, 10, 2).Shape(),
                                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp::DZ()), 2, 4).Shape())
                         .Shape();
                 },
                 {IW_PLANE, IW_CYLINDER}},
        // A slanted cut gives ellipses, in 3D and on the cut face.
        KindCase{"SlantedCut",
                 [] {
                     // The box's bottom becomes the plane z = 4 + y·tan 0.5. Across the radius of
                     // 3 it spans about 2.36 to 5.64, clear of both cylinder ends, so the cut is a
                     // whole ellipse.
                     gp_Trsf tilt;
                     tilt.SetRotation(gp_Ax1(gp_Pnt(0, 0, 4), gp::DX()), 0.5);
                     TopoDS_Shape box =
                         BRepBuilderAPI_Transform(
                             BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, 4), 20, 20, 10).Shape(), tilt)
                             .Shape();
                     return BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(3, 10).Shape(), box).Shape();
                 },
                 {IW_PLANE, IW_CYLINDER}},
        KindCase{"NurbsCylinder",
                 [] { return BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(3, 7).Shape()).Shape(); },
                 {IW_BSPLINE_SURFACE}},
        KindCase{"OffsetSphere",
                 [] {
                     // Offsetting by 1 may yield a plain sphere or an offset surface; both kinds
                     // are accepted.
                     BRepOffsetAPI_MakeOffsetShape mk;
                     mk.PerformBySimple(BRepPrimAPI_MakeSphere(4).Shape(), 1.0);
                     return mk.Shape();
                 },
                 {IW_SPHERE, IW_OFFSET_SURFACE}}),
    [](const auto& info) { return std::string(info.param.szName); });

} // namespace
