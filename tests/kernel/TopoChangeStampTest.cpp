// The next image after edits of single entities: what the entity's change stamp and those of its uses and
// faces show as unchanged keeps its shape; what an edit or an operation changed is made anew, with what
// depends on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

class TopoChangeStampTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pBrep.reset(FromTopoDS(m_ctx, BRepPrimAPI_MakeBox(10, 20, 30).Shape()));
        m_pBrep->NoteEdit();
        ToTopoDS(*m_pBrep); // made from our entities, so the next one may go by change stamps
    }

    bool FaceUses(size_t iFace, const IwEdge* pEdge) const {
        IwTArray<IwEdge*> edges;
        m_pBrep->GetFace(iFace)->GetEdges(edges);
        return std::find(edges.begin(), edges.end(), pEdge) != edges.end();
    }
    bool EdgeEndsAt(size_t iEdge, const IwVertex* pVertex) const {
        const IwEdge* pEdge = m_pBrep->GetEdge(iEdge);
        return pEdge->GetStartVertex() == pVertex || pEdge->GetEndVertex() == pVertex;
    }
    bool FaceTouches(size_t iFace, const IwVertex* pVertex) const {
        for (size_t i = 0; i < m_pBrep->GetEdgeCount(); ++i)
            if (EdgeEndsAt(i, pVertex) && FaceUses(iFace, m_pBrep->GetEdge(i)))
                return true;
        return false;
    }

    IwContext& m_ctx = GetKernelContext();
    std::unique_ptr<IwBrep> m_pBrep;
};

// Each edit goes with an edit of face 5 that changes nothing (its tolerance set again), so a new image is
// due without any edit that lacks change stamps.
TEST_F(TopoChangeStampTest, EditsOfSingleEntitiesRemakeWhatChanged) {
    IwEdge* pEdge3 = m_pBrep->GetEdge(3);
    IwVertex* pVertex0 = m_pBrep->GetVertex(0);
    auto none = [](size_t) { return false; };
    struct Edit {
        const char* szName;
        std::function<void()> apply;
        std::function<bool(size_t)> vertexRemade, edgeRemade, faceRemade;
    };
    const Edit edits[] = {
        {"NothingElse", [] {}, none, none, none},
        {"FaceTolerance", [&] { m_pBrep->GetFace(2)->SetTolerance(2e-3); }, none, none,
         [](size_t i) { return i == 2; }},
        {"OperationWroteUVCurve",
         [&] {
             // As an operation might: a UV curve of the image's edge on a surface of its own.
             Handle(Geom_Plane) hPlane = new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 1)));
             BRep_Builder().UpdateEdge(m_pBrep->GetCachedImage()->m_edges[3],
                                       new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), hPlane,
                                       TopLoc_Location(), 1e-7);
         },
         none, [&](size_t i) { return i == 3; }, [&](size_t i) { return FaceUses(i, pEdge3); }},
        {"OperationRaisedEdgeTolerance",
         [&] { BRep_Builder().UpdateEdge(m_pBrep->GetCachedImage()->m_edges[3], 0.01); }, none,
         [&](size_t i) { return i == 3; }, [&](size_t i) { return FaceUses(i, pEdge3); }},
        {"OperationRaisedVertexTolerance",
         [&] { BRep_Builder().UpdateVertex(m_pBrep->GetCachedImage()->m_vertices[0], 0.01); },
         [](size_t i) { return i == 0; }, [&](size_t i) { return EdgeEndsAt(i, pVertex0); },
         [&](size_t i) { return FaceTouches(i, pVertex0); }},
        {"NewUVCurve",
         [&] {
             IwEdgeuse* pUse = pEdge3->GetPrimaryEdgeuse();
             const IwExtent1d& sIvl = pEdge3->GetInterval();
             Handle(Geom2d_Curve) hCopy =
                 Handle(Geom2d_Curve)::DownCast(IwOcctCurve2d(pUse->GetUVTrimCurve())->Copy());
             pUse->SetUVTrimCurve(IwCurveFromOcct2d(m_ctx, hCopy, sIvl.GetMin(), sIvl.GetMax()));
         },
         none, [&](size_t i) { return i == 3; }, [&](size_t i) { return FaceUses(i, pEdge3); }},
        {"EdgeInterval", [&] { pEdge3->SetInterval(pEdge3->GetInterval()); }, none, none, none},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.szName);
        IwOcctImage before = ToTopoDS(*m_pBrep); // a copy: the cached one goes with the next image
        edit.apply();
        m_pBrep->GetFace(5)->SetTolerance(m_pBrep->GetFace(5)->GetTolerance());
        const IwOcctImage& after = ToTopoDS(*m_pBrep);
        ASSERT_EQ(after.m_faces.size(), before.m_faces.size());
        for (size_t i = 0; i < after.m_vertices.size(); ++i)
            EXPECT_EQ(!after.m_vertices[i].IsSame(before.m_vertices[i]), edit.vertexRemade(i))
                << "vertex " << i;
        for (size_t i = 0; i < after.m_edges.size(); ++i)
            EXPECT_EQ(!after.m_edges[i].IsSame(before.m_edges[i]), edit.edgeRemade(i)) << "edge " << i;
        for (size_t i = 0; i < after.m_faces.size(); ++i)
            EXPECT_EQ(!after.m_faces[i].IsSame(before.m_faces[i]), edit.faceRemade(i)) << "face " << i;
        for (size_t i = 0; i < after.m_edges.size(); ++i)
            EXPECT_EQ(BRep_Tool::Tolerance(after.m_edges[i]), m_pBrep->GetEdge(i)->GetTolerance())
                << "edge " << i;
        EXPECT_TRUE(BRepCheck_Analyzer(after.m_sShape).IsValid());
        GProp_GProps props;
        BRepGProp::VolumeProperties(after.m_sShape, props, 1e-7);
        EXPECT_NEAR(props.Mass(), 6000, 1e-6);
    }
}

// Shapes the image did not make (those of the shape a B-rep was read from) are made anew when the next
// image is due, so that an operation's later writes into them show.
TEST_F(TopoChangeStampTest, ShapesReadFromElsewhereAreMadeAnew) {
    TopoDS_Shape source = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(m_ctx, source));
    pBrep->GetFace(5)->SetTolerance(pBrep->GetFace(5)->GetTolerance());
    const IwOcctImage& image = ToTopoDS(*pBrep);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(source, TopAbs_FACE, faces);
    for (const TopoDS_Face& F : image.m_faces)
        EXPECT_EQ(faces.FindIndex(F), 0);
    EXPECT_TRUE(BRepCheck_Analyzer(image.m_sShape).IsValid());
}

// A B-rep taking over another's topology takes its image only while that image shows the other as it is.
TEST_F(TopoChangeStampTest, ReplacedTopologyTakesNoStaleImage) {
    std::unique_ptr<IwBrep> pOther(FromTopoDS(m_ctx, BRepPrimAPI_MakeBox(10, 20, 30).Shape()));
    ToTopoDS(*pOther);
    pOther->GetEdge(3)->SetTolerance(0.01); // the other's image no longer shows it
    ASSERT_EQ(m_pBrep->ReplaceTopology(pOther.get()), IW_SUCCESS);
    const IwOcctImage& image = ToTopoDS(*m_pBrep);
    ASSERT_EQ(image.m_edges.size(), m_pBrep->GetEdgeCount());
    for (size_t i = 0; i < image.m_edges.size(); ++i)
        EXPECT_EQ(BRep_Tool::Tolerance(image.m_edges[i]), m_pBrep->GetEdge(i)->GetTolerance())
            << "edge " << i;
    EXPECT_TRUE(BRepCheck_Analyzer(image.m_sShape).IsValid());
}

} // namespace

namespace {

// A copy takes over the image: its first conversion is the very same shapes, with its own entities behind
// them; after an edit of one of its faces, that face and its neighbours are made anew and the rest is
// taken over, and the original's image is untouched.
TEST_F(TopoChangeStampTest, CopyTakesOverTheImage) {
    const IwOcctImage& original = ToTopoDS(*m_pBrep);
    std::unique_ptr<IwBrep> pCopy(m_pBrep->Copy(m_ctx));
    const IwOcctImage& image = ToTopoDS(*pCopy);
    ASSERT_EQ(image.m_faces.size(), original.m_faces.size());
    EXPECT_TRUE(image.m_sShape.IsSame(original.m_sShape));
    for (size_t i = 0; i < image.m_faces.size(); ++i) {
        EXPECT_TRUE(image.m_faces[i].IsSame(original.m_faces[i]));
        EXPECT_EQ(image.Find(image.m_faces[i]), pCopy->GetFace(i));
        EXPECT_EQ(original.Find(original.m_faces[i]), m_pBrep->GetFace(i));
    }
    for (size_t i = 0; i < image.m_edges.size(); ++i)
        EXPECT_EQ(image.Find(image.m_edges[i]), pCopy->GetEdge(i));

    const std::vector<TopoDS_Face> before(image.m_faces.begin(), image.m_faces.end());
    IwFace* pFace0 = pCopy->GetFace(0);
    pFace0->SetTolerance(pFace0->GetTolerance() * 2);
    const IwOcctImage& after = ToTopoDS(*pCopy);
    size_t nRemade = 0;
    for (size_t i = 0; i < after.m_faces.size(); ++i)
        nRemade += after.m_faces[i].IsSame(before[i]) ? 0 : 1;
    EXPECT_EQ(nRemade, 1u);
    EXPECT_TRUE(BRepCheck_Analyzer(after.m_sShape).IsValid());
    EXPECT_DOUBLE_EQ(BRep_Tool::Tolerance(TopoDS::Face(ToTopoDS(*m_pBrep).m_faces[0])),
                     m_pBrep->GetFace(0)->GetTolerance());
}

} // namespace

namespace {

// Tolerances as the shapes carry them (BRep_Tool raises those below 1e-7 to 1e-7).
double ShapeTolerance(const TopoDS_Shape& S) {
    if (S.ShapeType() == TopAbs_VERTEX)
        return BRep_Tool::Tolerance(TopoDS::Vertex(S));
    if (S.ShapeType() == TopAbs_EDGE)
        return BRep_Tool::Tolerance(TopoDS::Edge(S));
    return BRep_Tool::Tolerance(TopoDS::Face(S));
}

// Every shape of the image carries its entity's tolerance.
void ExpectImageTolerances(IwBrep& rBrep) {
    const IwOcctImage& image = ToTopoDS(rBrep);
    for (size_t i = 0; i < rBrep.GetVertexCount(); ++i)
        EXPECT_EQ(ShapeTolerance(image.m_vertices[i]), rBrep.GetVertex(i)->GetTolerance()) << "vertex " << i;
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i)
        EXPECT_EQ(ShapeTolerance(image.m_edges[i]), rBrep.GetEdge(i)->GetTolerance()) << "edge " << i;
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i)
        EXPECT_EQ(ShapeTolerance(image.m_faces[i]), rBrep.GetFace(i)->GetTolerance()) << "face " << i;
}

// An operation's result: a plate with a round hole, whose planes and cylinder become our own surfaces
// (forms of their own, not the result's).
TopoDS_Shape HoledPlate() {
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 4).Shape(),
                           BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp::DZ()), 3, 6).Shape())
        .Shape();
}

// A copy of a B-rep whose image is an operation's result takes that image over as well: the same shapes,
// its own entities behind them. Its first edit makes a valid image of its own; the original keeps the
// result.
TEST(TopoImageTakeOverTest, ACopyTakesOverAnOperationsResult) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape result = HoledPlate();
    std::unique_ptr<IwBrep> pOriginal(FromTopoDS(ctx, result));
    ASSERT_TRUE(pOriginal);
    std::unique_ptr<IwBrep> pCopy(pOriginal->Copy(ctx));
    const IwOcctImage& image = ToTopoDS(*pCopy);
    EXPECT_TRUE(image.m_sShape.IsSame(result));
    ASSERT_EQ(image.m_faces.size(), pCopy->GetFaceCount());
    for (size_t i = 0; i < image.m_faces.size(); ++i)
        EXPECT_EQ(image.Find(image.m_faces[i]), pCopy->GetFace(i));
    for (size_t i = 0; i < image.m_edges.size(); ++i)
        EXPECT_EQ(image.Find(image.m_edges[i]), pCopy->GetEdge(i));
    for (size_t i = 0; i < image.m_vertices.size(); ++i)
        EXPECT_EQ(image.Find(image.m_vertices[i]), pCopy->GetVertex(i));

    pCopy->GetEdge(0)->SetTolerance(0.002);
    const IwOcctImage& after = ToTopoDS(*pCopy);
    EXPECT_FALSE(after.m_sShape.IsSame(result));
    EXPECT_TRUE(BRepCheck_Analyzer(after.m_sShape).IsValid());
    ExpectImageTolerances(*pCopy);
    EXPECT_TRUE(ToTopoDS(*pOriginal).m_sShape.IsSame(result));
}

// A tolerance edit through KeepImageThroughToleranceEdit keeps the current image, whether made from the
// B-rep or left by an operation; the next edit makes one that carries every entity's own tolerance. An
// image that was stale before stays dropped.
TEST(TopoImageTakeOverTest, AToleranceEditKeepsTheCurrentImageUntilTheNextEdit) {
    IwContext& ctx = GetKernelContext();
    auto resetTolerances = [](IwBrep& rBrep) {
        for (size_t i = 0; i < rBrep.GetFaceCount(); ++i)
            rBrep.GetFace(i)->SetTolerance(0.003);
        for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i)
            rBrep.GetEdge(i)->SetTolerance(0.002);
        for (size_t i = 0; i < rBrep.GetVertexCount(); ++i)
            rBrep.GetVertex(i)->SetTolerance(0.002);
    };
    struct Case {
        const char* what;
        bool builtFromBrep;
        bool staleBefore;
    };
    for (const Case& c :
         {Case{"an operation's result", false, false}, Case{"made from the B-rep", true, false},
          Case{"stale before the edit", true, true}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, HoledPlate()));
        ASSERT_TRUE(pBrep);
        if (c.builtFromBrep) {
            pBrep->NoteEdit();
            ToTopoDS(*pBrep);
        }
        if (c.staleBefore)
            pBrep->GetFace(0)->SetTolerance(0.001);
        const TopoDS_Shape before = pBrep->GetCachedImage()->m_sShape;
        KeepImageThroughToleranceEdit(*pBrep, [&] { resetTolerances(*pBrep); });
        const IwOcctImage& kept = ToTopoDS(*pBrep);
        EXPECT_EQ(kept.m_sShape.IsSame(before), !c.staleBefore);
        if (c.staleBefore)
            ExpectImageTolerances(*pBrep);
        EXPECT_TRUE(BRepCheck_Analyzer(kept.m_sShape).IsValid());
        // Another edit: every shape carries its entity's tolerance again, the shapes kept above among them.
        pBrep->GetVertex(0)->SetTolerance(0.0025);
        ExpectImageTolerances(*pBrep);
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
    }
}

} // namespace
