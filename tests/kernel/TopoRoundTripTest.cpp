// Our B-rep -> TopoDS -> our B-rep: validity, counts, links and every attribute kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <TopExp_Explorer.hxx>

#include "kernel/IwContext.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "tests/kernel/TopoTestShapes.h"

namespace {
using namespace topotest;

// Checks the conversion between IwBrep and OpenCASCADE shapes in both directions, and the image
// that a B-rep keeps between conversions. The round trip reads a shape, tags it, builds a new
// image, reads that back and compares counts, links and tags. The cache tests rely on ToTopoDS
// returning the kept image until an edit is noted, whether by a setter, by a Notify on owned
// geometry or by NoteEdit. After an edit the next image is built with the unchanged sub-shapes of
// the last one, so the tests compare shapes with IsSame as well as by value.
struct RoundTripCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
    // For the box these are 6 faces, 12 edges, 8 vertices, 48 edgeuses, 6 loops and 1 solid. The
    // 48 comes from 12 edges, each met by two faces with two sides.
    Counts sCounts;
    bool bManifoldSolid;
};

class TopoRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TopoRoundTripTest, KeepsStructureAndAttributes) {
    const RoundTripCase& c = GetParam();
    IwContext& ctx = GetKernelContext();
    TopoDS_Shape source = c.make();
    std::unique_ptr<IwBrep> pFirst(FromTopoDS(ctx, source));
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(CountsOf(*pFirst), c.sCounts);
    EXPECT_EQ(CheckLinks(*pFirst), "");
    EXPECT_EQ(pFirst->IsManifoldSolid(), c.bManifoldSolid);
    Tag(*pFirst);
    pFirst->NoteEdit(); // drop the image FromTopoDS kept, so ours is built

    const IwOcctImage& image = ToTopoDS(*pFirst);
    // Makes sure the image is newly built. If the kept one came back, the rest of the test would
    // compare the source with itself.
    EXPECT_FALSE(image.m_sShape.IsSame(source));
    EXPECT_TRUE(BRepCheck_Analyzer(image.m_sShape).IsValid());
    // The shells of solids are marked closed, as OpenCASCADE finds them.
    for (TopExp_Explorer xs(image.m_sShape, TopAbs_SHELL); xs.More(); xs.Next())
        EXPECT_EQ(xs.Current().Closed(), BRep_Tool::IsClosed(xs.Current()));
    GProp_GProps a, b;
    BRepGProp::SurfaceProperties(source, a, 1e-7);
    BRepGProp::SurfaceProperties(image.m_sShape, b, 1e-7);
    // Area is compared rather than volume because some cases are open faces or shells. The
    // tolerance scales with the area, so small and large shapes are held to the same relative
    // accuracy.
    EXPECT_NEAR(a.Mass(), b.Mass(), 1e-6 * a.Mass());

    // The history points at the image that pFirst keeps, and through it the new faces, edges and
    // vertices can be traced back to the tagged ones. pFirst must not be edited and converted
    // again before the call, or the pointer would refer to an image that has been replaced.
    IwOcctHistory history{nullptr, {&image}};
    std::unique_ptr<IwBrep> pSecond(FromTopoDS(ctx, image.m_sShape, &history));
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(CountsOf(*pSecond), c.sCounts);
    EXPECT_EQ(CheckLinks(*pSecond), "");
    EXPECT_EQ(pSecond->IsManifoldSolid(), c.bManifoldSolid);
    EXPECT_EQ(TagsOf(*pSecond), TagsOf(*pFirst));
    // Two empty sets of tags would also compare equal, so this shows that there was something to
    // carry over.
    EXPECT_FALSE(TagsOf(*pFirst).empty());
}

// The less obvious counts follow from the topology. A sphere has a seam and one degenerate edge at
// each pole, giving 4 + 2 + 2 = 8 edgeuses. Two boxes sharing an edge have 24 - 1 = 23 edges and
// 16 - 2 = 14 vertices, and since four faces meet at that edge the result is not a manifold solid.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TopoRoundTripTest,
    ::testing::Values(
        RoundTripCase{
            "Box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }, {6, 12, 8, 48, 6, 1}, true},
        RoundTripCase{
            "CylinderWithSeam",
            [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape(); },
            {3, 3, 2, 12, 3, 1},
            true},
        RoundTripCase{
            "SphereWithPoles", [] { return BRepPrimAPI_MakeSphere(4).Shape(); }, {1, 3, 2, 8, 1, 1}, true},
        // The sphere's one face alone, as a file gives it: it bounds a solid all the same.
        RoundTripCase{"SphereFaceAlone",
                      [] {
                          TopExp_Explorer x(BRepPrimAPI_MakeSphere(4).Shape(), TopAbs_FACE);
                          return x.Current();
                      },
                      {1, 3, 2, 8, 1, 1},
                      true},
        RoundTripCase{"BoxWithCavity",
                      [] {
                          return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                                                 BRepPrimAPI_MakeBox(gp_Pnt(2, 2, 2), 3, 3, 3).Shape())
                              .Shape();
                      },
                      {12, 24, 16, 96, 12, 1},
                      true},
        // Shapes placed by a location: one box moved, and one box placed twice (its faces shared by TShape).
        RoundTripCase{"MovedBox",
                      [] {
                          gp_Trsf t;
                          t.SetTranslation(gp_Vec(5, -3, 2));
                          return BRepPrimAPI_MakeBox(1, 2, 3).Shape().Moved(TopLoc_Location(t));
                      },
                      {6, 12, 8, 48, 6, 1},
                      true},
        RoundTripCase{"BoxPlacedTwice",
                      [] {
                          // Both placements share one TShape and differ only in location. Reading
                          // them by TShape alone would merge them into 6 faces; the expected 12
                          // faces and 2 solids need the location to count as part of the identity.
                          TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
                          gp_Trsf t;
                          t.SetTranslation(gp_Vec(5, 0, 0));
                          BRep_Builder B;
                          TopoDS_Compound C;
                          B.MakeCompound(C);
                          B.Add(C, box);
                          B.Add(C, box.Moved(TopLoc_Location(t)));
                          return TopoDS_Shape(C);
                      },
                      {12, 24, 16, 96, 12, 2},
                      true},
        RoundTripCase{"FaceWithHole", FaceWithHole, {1, 5, 5, 10, 2, 0}, false},
        RoundTripCase{"ShellWithReversedFace", ShellWithReversedFace, {2, 7, 6, 16, 2, 0}, false},
        RoundTripCase{"BoxesSharingAnEdge", BoxesSharingAnEdge, {12, 23, 14, 96, 12, 2}, false}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST(TopoImageCacheTest, KeptUntilTheNextEdit) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    const IwOcctImage* pFirst = &ToTopoDS(*pBrep);
    // Comparing addresses shows that the second call built nothing.
    EXPECT_EQ(&ToTopoDS(*pBrep), pFirst);
    // Copies the shape handle before the edit, because the image behind pFirst may be gone once
    // the next one is made.
    TopoDS_Shape before = pFirst->m_sShape;
    // The point is set to the value it already has: the write counts as an edit, whether or not
    // the value differs.
    pBrep->GetVertex(0)->SetPoint(pBrep->GetVertex(0)->GetPoint());
    const IwOcctImage& second = ToTopoDS(*pBrep);
    EXPECT_FALSE(second.m_sShape.IsSame(before));
}

// Writing into an edge's curve, a face's surface or a UV trim curve in place is an edit of the B-rep;
// writing into a copy is not.
TEST(TopoImageCacheTest, GeometryWritesInPlaceDropTheImage) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    // A shift by zero goes through Transform without moving anything, so the geometry stays that
    // of the unit box.
    IwTransform shift = IwTransform::Translation(IwVector3d(0, 0, 0));
    // Gives null for an edge without uses, which then fails the assertion in the loop below.
    auto uvCurve = [&](size_t iEdge) -> IwObject* {
        IwTArray<IwEdgeuse*> uses;
        pBrep->GetEdge(iEdge)->GetEdgeuses(uses);
        return uses.GetSize() ? uses[uses.GetSize() - 1]->GetUVTrimCurve() : nullptr;
    };
    // These are functions rather than pointers because the later ones change the B-rep first, by
    // replacing a UV curve or splitting an edge. Each has to run just before its own check, and in
    // this order.
    std::function<IwObject*()> geometry[] = {
        [&]() -> IwObject* { return pBrep->GetEdge(0)->GetCurve(); },
        [&]() -> IwObject* { return pBrep->GetFace(0)->GetSurface(); }, [&]() { return uvCurve(1); },
        // A UV curve set in place of another, and one on the piece of an edge split in two.
        [&]() -> IwObject* {
            IwTArray<IwEdgeuse*> uses;
            pBrep->GetEdge(2)->GetEdgeuses(uses);
            uses[0]->SetUVTrimCurve(IwCopyCurve(ctx, uses[0]->GetUVTrimCurve()));
            return uses[0]->GetUVTrimCurve();
        },
        [&]() -> IwObject* {
            IwEdge* pEdge = pBrep->GetEdge(3);
            IwVertex* pVertex = nullptr;
            IwEdge* pNew = nullptr;
            if (pBrep->MakeVertexSplitEdge(pEdge, pEdge->GetInterval().Evaluate(0.5), pVertex, pNew) !=
                IW_SUCCESS)
                return nullptr;
            // uvCurve takes an index while the split returns a pointer, so the new edge is looked
            // up in the list.
            for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i)
                if (pBrep->GetEdge(i) == pNew)
                    return uvCurve(i);
            return nullptr;
        }};
    for (auto& get : geometry) {
        IwObject* pGeom = get();
        ASSERT_TRUE(pGeom);
        // Builds an image after whatever get() edited, so that the count read next can be moved
        // only by the copy or by pGeom.
        ToTopoDS(*pBrep);
        unsigned long ulBefore = pBrep->GetEditCount();
        std::unique_ptr<IwCurve> pCurveCopy;
        std::unique_ptr<IwSurface> pSurfaceCopy;
        if (pGeom->IsKindOf(IW_CURVE)) {
            pCurveCopy.reset(IwCopyCurve(ctx, static_cast<IwCurve*>(pGeom)));
            // The shift is a 3D transform, so UV curves, which are 2D, are left out of it and only
            // send their notifications.
            if (pCurveCopy->GetDim() == 3) {
                ASSERT_EQ(pCurveCopy->Transform(shift), IW_SUCCESS);
            }
            pCurveCopy->Notify(IW_NOTIFY_BEFORE_CHANGE);
            pCurveCopy->Notify(IW_NOTIFY_AFTER_CHANGE);
        } else {
            pSurfaceCopy.reset(IwCopySurface(ctx, static_cast<IwSurface*>(pGeom)));
            ASSERT_EQ(pSurfaceCopy->Transform(shift), IW_SUCCESS);
        }
        EXPECT_EQ(pBrep->GetEditCount(), ulBefore);
        const IwOcctImage* pImage = &ToTopoDS(*pBrep);
        TopoDS_Shape before = pImage->m_sShape;
        // This pair is what a write in place sends, and no value changes here. The notification
        // alone must reach the B-rep through the geometry's owner, raise the edit count and drop
        // the image.
        pGeom->Notify(IW_NOTIFY_BEFORE_CHANGE);
        pGeom->Notify(IW_NOTIFY_AFTER_CHANGE);
        EXPECT_GT(pBrep->GetEditCount(), ulBefore);
        EXPECT_FALSE(ToTopoDS(*pBrep).m_sShape.IsSame(before));
    }
    // A curve taken off its edge no longer speaks for the B-rep.
    std::unique_ptr<IwCurve> pOld(
        pBrep->GetEdge(0)->SetCurve(IwCopyCurve(ctx, pBrep->GetEdge(0)->GetCurve())));
    // SetCurve hands the old curve to the caller, who now has to delete it. Its owner is cleared,
    // so its later notifications no longer reach the B-rep, while the replacement is tied to the
    // edge.
    EXPECT_EQ(pOld->GetOwner(), nullptr);
    EXPECT_EQ(pBrep->GetEdge(0)->GetCurve()->GetOwner(), pBrep->GetEdge(0));
    ToTopoDS(*pBrep);
    unsigned long ulBefore = pBrep->GetEditCount();
    pOld->Notify(IW_NOTIFY_BEFORE_CHANGE);
    pOld->Notify(IW_NOTIFY_AFTER_CHANGE);
    EXPECT_EQ(pBrep->GetEditCount(), ulBefore);
}

// After an edit the next image takes over the shapes of what did not change and makes anew what did,
// and what depends on it: a face given a new surface (its edges carry UV curves on it), a moved vertex
// (its edges, their faces), an edge's tolerance, and an edge an operation wrote a UV curve into.
TEST(TopoImageCacheTest, EditsRemakeWhatChangedAndWhatDependsOnIt) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeBox(10, 20, 30).Shape()));
    // Drops the image kept from reading the box, so the first comparison is already between two
    // images built by this code.
    pBrep->NoteEdit();
    auto touches = [&](size_t iFace, const IwEdge* pEdge) {
        IwTArray<IwEdge*> edges;
        pBrep->GetFace(iFace)->GetEdges(edges);
        return std::find(edges.begin(), edges.end(), pEdge) != edges.end();
    };
    auto edgeTouchesVertex = [&](const IwEdge* pEdge, const IwVertex* pVertex) {
        return pEdge->GetStartVertex() == pVertex || pEdge->GetEndVertex() == pVertex;
    };
    // Each function takes an index and tells whether the shape at that index must be new in the
    // next image. Both answers are checked, so remaking too much fails just as remaking too little
    // does.
    struct Expect {
        std::function<bool(size_t)> vertexRemade, edgeRemade, faceRemade;
    };
    struct Edit {
        const char* szName;
        std::function<void()> apply;
        Expect expect;
    };
    // The edits add and remove nothing, so these pointers and all indices stay good through the
    // whole list.
    IwFace* pFace0 = pBrep->GetFace(0);
    IwVertex* pVertex0 = pBrep->GetVertex(0);
    IwEdge* pEdge3 = pBrep->GetEdge(3);
    auto faceHasEdgeOf = [&](size_t iFace, std::function<bool(const IwEdge*)> pick) {
        IwTArray<IwEdge*> edges;
        pBrep->GetFace(iFace)->GetEdges(edges);
        return std::any_of(edges.begin(), edges.end(), pick);
    };
    // The edits run one after another on the same B-rep, each compared with the image just before
    // it. On a box, a new surface on face 0 remakes its 4 edges and 5 faces, all but the opposite
    // one. A moved vertex remakes 1 vertex, 3 edges and 3 faces, and a change to one edge remakes
    // that edge and its 2 faces.
    const Edit edits[] = {
        {"NewSurface",
         [&] { IwDeleteSurface(pFace0->SetSurface(IwCopySurface(ctx, pFace0->GetSurface()))); },
         {[](size_t) { return false; }, [&](size_t i) { return touches(0, pBrep->GetEdge(i)); },
          [&](size_t i) { return faceHasEdgeOf(i, [&](const IwEdge* e) { return touches(0, e); }); }}},
        {"MovedVertex",
         [&] {
             pVertex0->SetPoint(pVertex0->GetPoint());
             pVertex0->SetTolerance(2e-3);
         },
         {[&](size_t i) { return pBrep->GetVertex(i) == pVertex0; },
          [&](size_t i) { return edgeTouchesVertex(pBrep->GetEdge(i), pVertex0); },
          [&](size_t i) {
              return faceHasEdgeOf(i, [&](const IwEdge* e) { return edgeTouchesVertex(e, pVertex0); });
          }}},
        {"EdgeTolerance",
         [&] { pEdge3->SetTolerance(5e-3); },
         {[](size_t) { return false; }, [&](size_t i) { return pBrep->GetEdge(i) == pEdge3; },
          [&](size_t i) { return touches(i, pEdge3); }}},
        {"CurveWrittenByAnOperation",
         [&] {
             // As an operation might: a UV curve of the image's edge on a surface of its own.
             const IwOcctImage& image = ToTopoDS(*pBrep);
             // UpdateEdge writes into the edge's shared TShape, so the edge still counts as the
             // same shape afterwards. The next build has to notice the added UV curve by itself
             // and make a clean edge in its place.
             Handle(Geom_Plane) hPlane = new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 1)));
             BRep_Builder().UpdateEdge(image.m_edges[3], new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)),
                                       hPlane, TopLoc_Location(), 1e-7);
             pBrep->NoteEdit();
         },
         {[](size_t) { return false; }, [&](size_t i) { return pBrep->GetEdge(i) == pEdge3; },
          [&](size_t i) { return touches(i, pEdge3); }}},
        {"NoChange",
         [&] { pBrep->NoteEdit(); },
         {[](size_t) { return false; }, [](size_t) { return false; }, [](size_t) { return false; }}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.szName);
        IwOcctImage before = ToTopoDS(*pBrep); // a copy: the cached one goes with the next image
        edit.apply();
        // This edit writes into the cached image, so the comparison is taken again from that
        // image. It can still be fetched after NoteEdit, since it is replaced only when ToTopoDS
        // builds the next one.
        if (std::string(edit.szName) == "CurveWrittenByAnOperation")
            before = *pBrep->GetCachedImage();
        const IwOcctImage& after = ToTopoDS(*pBrep);
        ASSERT_EQ(after.m_faces.size(), before.m_faces.size());
        // The image's arrays run parallel to the B-rep's own lists, so index i means the same
        // vertex in both images and in GetVertex(i). IsSame compares the TShape and the location
        // but ignores orientation.
        for (size_t i = 0; i < after.m_vertices.size(); ++i)
            EXPECT_EQ(!after.m_vertices[i].IsSame(before.m_vertices[i]), edit.expect.vertexRemade(i))
                << "vertex " << i;
        for (size_t i = 0; i < after.m_edges.size(); ++i)
            EXPECT_EQ(!after.m_edges[i].IsSame(before.m_edges[i]), edit.expect.edgeRemade(i)) << "edge " << i;
        for (size_t i = 0; i < after.m_faces.size(); ++i)
            EXPECT_EQ(!after.m_faces[i].IsSame(before.m_faces[i]), edit.expect.faceRemade(i)) << "face " << i;
        EXPECT_TRUE(BRepCheck_Analyzer(after.m_sShape).IsValid());
        GProp_GProps props;
        BRepGProp::VolumeProperties(after.m_sShape, props, 1e-7);
        // None of the edits changes the geometry, so the volume has to stay 10 x 20 x 30 = 6000
        // however many shapes were remade.
        EXPECT_NEAR(props.Mass(), 6000, 1e-6);
    }
}

} // namespace
