// In-place topology edits: splitting edges, removing struts, faces from surfaces.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <GC_MakeSegment.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Compound.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/occt/IwOcctConvert.h"
#include "tests/kernel/TopoTestShapes.h"

using namespace topotest;

namespace {

// Edits an IwBrep in place and checks that what comes out is still sound: edges are split, struts
// deleted, faces made from bare surfaces, and closed shells sorted into regions. Nearly every test
// builds an OpenCASCADE shape, reads it with FromTopoDS, edits it, then looks at counts,
// CheckLinks, BRepCheck_Analyzer and a volume or area. The measurements are taken on the shape
// ToTopoDS returns, so a wrong number may come from the edit or from the conversion. Expected
// values are worked out by hand from the box sizes, so changing a size means changing the numbers
// that depend on it.
double VolumeOf(IwBrep& rBrep) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(ToTopoDS(rBrep).m_sShape, props, 1e-7);
    return props.Mass();
}

// Sums the areas of the faces, so it also serves for single open faces, where a volume would mean
// nothing. The last argument is the relative accuracy asked of the integration.
double AreaOf(IwBrep& rBrep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(rBrep).m_sShape, props, 1e-7);
    return props.Mass();
}

// The pick function is tried on the edges in index order and the first match is split, so a pick
// that returns true for everything means edge 0.
struct SplitCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
    std::function<bool(const IwEdge*)> pick;
};

class TopoSplitEdgeTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TopoSplitEdgeTest, KeepsTheSolidValid) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, GetParam().make()));
    ASSERT_TRUE(pBrep);
    double dVolume = VolumeOf(*pBrep);
    Counts before = CountsOf(*pBrep);
    IwEdge* pEdge = nullptr;
    for (size_t i = 0; i < pBrep->GetEdgeCount() && !pEdge; ++i)
        if (GetParam().pick(pBrep->GetEdge(i)))
            pEdge = pBrep->GetEdge(i);
    ASSERT_TRUE(pEdge);
    size_t nUses = pEdge->GetEdgeuseCount();
    // The expected point is evaluated on the curve before the split, so the later check on the new
    // vertex does not lean on anything the split itself wrote.
    double t = pEdge->GetInterval().Evaluate(0.4);
    IwPoint3d sExpected;
    pEdge->GetCurve()->EvaluatePoint(t, sExpected);
    IwVertex* pVertex = nullptr;
    IwEdge* pNew = nullptr;
    ASSERT_EQ(pBrep->MakeVertexSplitEdge(pEdge, t, pVertex, pNew), IW_SUCCESS);
    ASSERT_TRUE(pVertex && pNew);
    EXPECT_LT((pVertex->GetPoint() - sExpected).Length(), 1e-12);
    // The old edge keeps the start of the curve and the new one takes the rest. Callers holding
    // pEdge therefore still hold a live edge, but one that now ends at the new vertex.
    EXPECT_EQ(pEdge->GetEndVertex(), pVertex);
    EXPECT_EQ(pNew->GetStartVertex(), pVertex);
    EXPECT_EQ(pNew->GetEdgeuseCount(), nUses);
    Counts after = CountsOf(*pBrep);
    EXPECT_EQ(after.nEdges, before.nEdges + 1);
    EXPECT_EQ(after.nVertices, before.nVertices + 1);
    // Every use of the old edge needs a matching use of the new one. A box has 48 edgeuses on 12
    // edges, four for each edge, so splitting one edge gives 52.
    EXPECT_EQ(after.nEdgeuses, before.nEdgeuses + nUses);
    EXPECT_EQ(CheckLinks(*pBrep), "");
    EXPECT_TRUE(pBrep->IsManifoldSolid());
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
    EXPECT_NEAR(VolumeOf(*pBrep), dVolume, 1e-6 * dVolume);
    // Out of the interval: refused.
    EXPECT_NE(pBrep->MakeVertexSplitEdge(pNew, pNew->GetInterval().GetMax() + 1, pVertex, pNew), IW_SUCCESS);
}

// The cylinder supplies the two special edges. A rim circle starts and ends at the same vertex, so
// the split turns it into two arcs between two vertices. The seam is used twice by the one side
// face, so both of those uses have to be divided at the same parameter.
INSTANTIATE_TEST_SUITE_P(
    Edges, TopoSplitEdgeTest,
    ::testing::Values(
        SplitCase{"BoxEdge", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); },
                  [](const IwEdge*) { return true; }},
        SplitCase{
            "ClosedCircle",
            [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape(); },
            [](const IwEdge* p) { return p->IsClosed(); }},
        SplitCase{
            "Seam",
            [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape(); },
            [](const IwEdge* p) { return p->IsSeam(); }}),
    [](const auto& info) { return std::string(info.param.szName); });

// Takes vertices rather than points, so that neighbouring segments share the same TopoDS_Vertex.
// Built from points, each segment would get end vertices of its own and the wire would not be
// connected.
TopoDS_Edge Segment(const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
    return BRepBuilderAPI_MakeEdge(a, b).Edge();
}

// A 10 x 10 square face whose one wire also runs along a strut: to the inner square [4, 6]² and around
// it (a bridge), or out to (3, 3) and back (a spur).
TopoDS_Shape FaceWithStrut(bool bBridge) {
    BRep_Builder B;
    auto vertex = [&](double x, double y) {
        TopoDS_Vertex v;
        B.MakeVertex(v, gp_Pnt(x, y, 0), 1e-7);
        return v;
    };
    TopoDS_Vertex c[4] = {vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)};
    TopoDS_Wire W;
    B.MakeWire(W);
    for (int i = 0; i < 4; ++i)
        B.Add(W, Segment(c[i], c[(i + 1) % 4]));
    if (bBridge) {
        // The inner corners run clockwise while the outer ones run counterclockwise, which keeps
        // the material on the same side of both. The inner square is then a hole, and the area is
        // 100 - 4 = 96.
        TopoDS_Vertex h[4] = {vertex(4, 4), vertex(4, 6), vertex(6, 6), vertex(6, 4)};
        TopoDS_Edge strut = Segment(c[0], h[0]);
        B.Add(W, strut);
        for (int i = 0; i < 4; ++i)
            B.Add(W, Segment(h[i], h[(i + 1) % 4]));
        // The same edge is added a second time, reversed, so the wire goes out and back over one
        // edge with two uses. A second Segment call would give two coincident edges instead, and
        // neither would be a strut.
        B.Add(W, strut.Reversed());
    } else {
        TopoDS_Edge strut = Segment(c[0], vertex(3, 3));
        B.Add(W, strut);
        B.Add(W, strut.Reversed());
    }
    TopoDS_Face F;
    B.MakeFace(F, new Geom_Plane(gp_Pln(gp::XOY())), 1e-7);
    B.Add(F, W);
    BRepLib::BuildCurves3d(F);
    return F;
}

// The numbers describe the face after the strut is gone. The bridge case starts with 4 + 1 + 4 = 9
// edges in one loop and ends with 8 edges in two loops. The spur case starts with 5 edges and ends
// with 4, still in one loop, with the vertex at (3, 3) left without an edge.
struct StrutCase {
    const char* szName;
    bool bBridge;
    size_t nLoops, nEdges, nLooseVertices;
    double dArea;
};

class TopoStrutTest : public ::testing::TestWithParam<StrutCase> {};

TEST_P(TopoStrutTest, DeletingTheStrutLeavesAValidFace) {
    const StrutCase& c = GetParam();
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, FaceWithStrut(c.bBridge)));
    ASSERT_TRUE(pBrep);
    ASSERT_EQ(pBrep->GetFaceCount(), 1u);
    IwEdge* pStrut = nullptr;
    // Being manifold is not enough to be a strut, since a strut has both its uses in the same
    // face. The order of the two conditions means IsStrut is asked only about manifold edges.
    for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i)
        if (pBrep->GetEdge(i)->IsManifold() && pBrep->GetEdge(i)->GetPrimaryEdgeuse()->IsStrut())
            pStrut = pBrep->GetEdge(i);
    ASSERT_TRUE(pStrut);
    // Edges that bound the face only once are not struts and stay.
    bool bDeleted = true;
    IwTArray<IwVertex*> vertices;
    IwEdge* pBoundary = pBrep->GetEdge(0) != pStrut ? pBrep->GetEdge(0) : pBrep->GetEdge(1);
    // Leaving an edge alone is not an error: the call succeeds and reports the outcome through
    // bDeleted. That flag starts as true, so finding it false shows that the call wrote it.
    ASSERT_EQ(pBrep->DeleteEdgeIfTopological(pBoundary, bDeleted, vertices), IW_SUCCESS);
    EXPECT_FALSE(bDeleted);
    EXPECT_TRUE(vertices.IsEmpty());

    ASSERT_EQ(pBrep->DeleteEdgeIfTopological(pStrut, bDeleted, vertices), IW_SUCCESS);
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(vertices.GetSize(), 2u);
    size_t nLoose = 0;
    // The call hands back both ends of the deleted edge and leaves the vertices in place. In the
    // bridge case both still carry edges of a square; in the spur case (3, 3) carries none, and
    // the caller has to delete it.
    for (IwVertex* pVertex : vertices)
        if (pVertex->GetEdgeCount() == 0) {
            ++nLoose;
            EXPECT_EQ(pBrep->DeleteVertex(pVertex), IW_SUCCESS);
        }
    EXPECT_EQ(nLoose, c.nLooseVertices);
    EXPECT_EQ(pBrep->GetFace(0)->GetLoopCount(), c.nLoops);
    EXPECT_EQ(pBrep->GetEdgeCount(), c.nEdges);
    EXPECT_EQ(CheckLinks(*pBrep), "");
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
    EXPECT_NEAR(AreaOf(*pBrep), c.dArea, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Struts, TopoStrutTest,
                         ::testing::Values(StrutCase{"BridgeToAHole", true, 2, 8, 0, 96},
                                           StrutCase{"Spur", false, 1, 4, 1, 100}),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST(TopoFaceFromSurfaceTest, TakesTheSurfaceAndBoundsItsDomain) {
    IwContext& ctx = GetKernelContext();
    IwAxis2Placement frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The domains fix the areas: 3 x 2 = 6 for the plane, and half a turn of radius 2 and height 5
    // for the cylinder, which is pi * 2 * 5. Half a turn also keeps the cylinder face free of a
    // seam, so a single loop bounds it.
    struct {
        IwSurface* pSurface;
        double dArea;
    } cases[] = {{new IwPlane(ctx, frame, IwExtent2d(0, 0, 3, 2)), 6},
                 {new IwCylinder(ctx, frame, 2, IwExtent2d(0, 0, M_PI, 5)), M_PI * 2 * 5}};
    for (auto& c : cases) {
        IwBrep brep(ctx);
        IwFace* pFace = nullptr;
        ASSERT_EQ(brep.CreateFaceFromSurface(c.pSurface, pFace), IW_SUCCESS);
        ASSERT_TRUE(pFace);
        // The face holds the very surface it was given, not a copy, so the caller must not delete
        // the surface after a successful call.
        EXPECT_EQ(pFace->GetSurface(), c.pSurface);
        EXPECT_EQ(brep.GetFaceCount(), 1u);
        EXPECT_EQ(pFace->GetLoopCount(), 1u);
        EXPECT_EQ(CheckLinks(brep), "");
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(brep).m_sShape).IsValid());
        EXPECT_NEAR(AreaOf(brep), c.dArea, 1e-9);
    }
}

// A closed shell (as read from a file, without a solid) and the same shell with a face missing.
TopoDS_Shape BoxShell(bool bOpen) {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    BRep_Builder B;
    TopoDS_Shell shell;
    B.MakeShell(shell);
    int i = 0;
    // The counter moves with the explorer, so the open variant leaves out just the first face and
    // keeps five.
    for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next(), ++i)
        if (!(bOpen && i == 0))
            B.Add(shell, x.Current());
    return shell;
}

TEST(TopoRegionTest, ClosedShellBecomesASolidFromEitherSide) {
    IwContext& ctx = GetKernelContext();
    for (int side = 0; side < 2; ++side) {
        std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BoxShell(false)));
        ASSERT_TRUE(pBrep);
        // Without a solid, both sides of all the faces lie in one region. The closure test has to
        // divide it into an inside and an outside.
        ASSERT_EQ(pBrep->GetRegionCount(), 1u);
        EXPECT_FALSE(pBrep->IsManifoldSolid());
        IwShell* pShell = nullptr;
        IwRegion* pRegion = nullptr;
        ASSERT_EQ(pBrep->TestClosureSplitRegion(1, pBrep->GetFace(2)->GetFaceuse(side), pShell, pRegion),
                  IW_SUCCESS);
        ASSERT_TRUE(pRegion && pShell);
        EXPECT_FALSE(pRegion->IsVoid());
        // Each face has two faceuses, one for each side, which makes twelve in all. The shell of
        // the enclosed region owns six of them, one from each face.
        EXPECT_EQ(pShell->GetFaceuseCount(), 6u);
        EXPECT_EQ(pBrep->GetRegionCount(), 2u);
        EXPECT_TRUE(pBrep->IsManifoldSolid());
        EXPECT_EQ(CheckLinks(*pBrep), "");
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
        // The sign matters as well as the size: faces turned inward would give -1000.
        EXPECT_NEAR(VolumeOf(*pBrep), 1000, 1e-6) << side;
    }
    std::unique_ptr<IwBrep> pOpen(FromTopoDS(ctx, BoxShell(true)));
    IwShell* pShell = nullptr;
    IwRegion* pRegion = nullptr;
    ASSERT_EQ(pOpen->TestClosureSplitRegion(1, pOpen->GetFace(0)->GetFaceuse(0), pShell, pRegion),
              IW_SUCCESS);
    // An open shell encloses nothing, yet the call still returns success. The null region is how a
    // caller learns that no split took place.
    EXPECT_FALSE(pRegion);
    EXPECT_EQ(pOpen->GetRegionCount(), 1u);
}

TEST(TopoRegionTest, MakeManifoldKeepsOneRegionOfAGeneralFuse) {
    IwContext& ctx = GetKernelContext();
    BRepAlgoAPI_BuilderAlgo gf;
    TopTools_ListOfShape args;
    args.Append(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape());
    args.Append(BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 10, 10, 10).Shape());
    gf.SetArguments(args);
    gf.Build();
    ASSERT_TRUE(gf.IsDone());
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, gf.Shape()));
    ASSERT_TRUE(pBrep);
    // Two boxes that overlap in a corner divide space into four regions: the outside, the 5 x 5 x
    // 5 overlap, and what is left of each box, 1000 - 125 = 875.
    ASSERT_EQ(pBrep->GetRegionCount(), 4u);
    // The region of the overlap: the one whose solid has volume 125.
    IwTArray<IwRegion*> regions;
    pBrep->GetRegions(regions);
    // Index 0 is skipped as the infinite region. Each pass works on a fresh copy, because
    // MakeManifold changes the B-rep it is called on, and it passes a region from the copy's own
    // list, since those of pBrep belong to another B-rep.
    for (size_t k = 1; k < regions.GetSize(); ++k) {
        std::unique_ptr<IwBrep> pCopy(pBrep->Copy(ctx));
        IwTArray<IwRegion*> copies;
        pCopy->GetRegions(copies);
        ASSERT_EQ(pCopy->MakeManifold(copies[k]), IW_SUCCESS);
        // The number of regions stays at four even though one solid remains, so it cannot be used
        // to count solids after this call.
        EXPECT_EQ(pCopy->GetRegionCount(), 4u);
        EXPECT_TRUE(pCopy->IsManifoldSolid());
        EXPECT_EQ(CheckLinks(*pCopy), "");
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pCopy).m_sShape).IsValid());
        double dVolume = VolumeOf(*pCopy);
        EXPECT_TRUE(std::abs(dVolume - 125) < 1e-6 || std::abs(dVolume - 875) < 1e-6) << dVolume;
    }
    EXPECT_NE(pBrep->MakeManifold(pBrep->GetInfiniteRegion()), IW_SUCCESS);
}

// A 10 x 10 x 10 box with a 3 x 3 x 3 cavity.
TopoDS_Shape BoxWithCavity() {
    // The cavity spans 2 to 5 on each axis and touches no outer face, so the cut leaves two
    // separate shells with 6 + 6 faces and a volume of 1000 - 27 = 973.
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                           BRepPrimAPI_MakeBox(gp_Pnt(2, 2, 2), 3, 3, 3).Shape())
        .Shape();
}

// The region each side of every face lies in: { solid side, far side }, by face.
struct RegionCheck {
    size_t nSolid = 0, nVoidInside = 0, nInfinite = 0; // faces whose far side is in such a region
    bool bOneSolid = true;                             // every face bounds the same solid region
};

RegionCheck CheckRegions(const IwBrep& crBrep) {
    RegionCheck r;
    IwRegion* pSolid = nullptr;
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i) {
        IwRegion* a = crBrep.GetFace(i)->GetFaceuse(0)->GetShell()->GetRegion();
        IwRegion* b = crBrep.GetFace(i)->GetFaceuse(1)->GetShell()->GetRegion();
        IwRegion* pIn = a->IsVoid() ? b : a;
        IwRegion* pFar = a->IsVoid() ? a : b;
        // A face with void on both sides, or solid on both, adds to none of the counters. Such a
        // face shows up as an nSolid smaller than the number of faces.
        if (pIn->IsVoid() || !pFar->IsVoid())
            continue;
        ++r.nSolid;
        // Comparing with the previous counted face is enough, because the flag is never set back
        // to true. It also stays true when no face was counted, so it has to be read together with
        // the counters.
        if (pSolid && pSolid != pIn)
            r.bOneSolid = false;
        pSolid = pIn;
        (pFar->IsInfiniteRegion() ? r.nInfinite : r.nVoidInside) += 1;
    }
    return r;
}

// Faces of the cavity are those with all their points inside the outer box's interior.
bool IsCavityFace(const IwFace* pFace) {
    IwTArray<IwVertex*> vertices;
    pFace->GetVertices(vertices);
    for (IwVertex* pVertex : vertices) {
        IwPoint3d p = pVertex->GetPoint();
        // The cavity's coordinates are 2 or 5, while every outer face has corners at 0 or 10. The
        // limits 1 and 6 lie between these values, so no comparison depends on rounding.
        if (p.x < 1 || p.x > 6 || p.y < 1 || p.y > 6 || p.z < 1 || p.z > 6)
            return false;
    }
    return true;
}

// A cavity's inner shell bounds the solid's own region; the cavity itself is a void region of its own.
TEST(TopoRegionTest, CavityBelongsToTheSolidsRegion) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BoxWithCavity()));
    ASSERT_TRUE(pBrep);
    ASSERT_EQ(pBrep->GetFaceCount(), 12u);
    EXPECT_EQ(pBrep->GetRegionCount(), 3u); // infinite, the solid, the cavity
    RegionCheck r = CheckRegions(*pBrep);
    EXPECT_EQ(r.nSolid, 12u);
    EXPECT_TRUE(r.bOneSolid);
    EXPECT_EQ(r.nInfinite, 6u);
    EXPECT_EQ(r.nVoidInside, 6u);
    EXPECT_TRUE(pBrep->IsManifoldSolid());
    EXPECT_EQ(CheckLinks(*pBrep), "");

    // Through the image and back, and through a copy: the same regions, the same volume.
    pBrep->NoteEdit();
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
    EXPECT_NEAR(VolumeOf(*pBrep), 1000 - 27, 1e-6);
    std::unique_ptr<IwBrep> pBack(FromTopoDS(ctx, ToTopoDS(*pBrep).m_sShape));
    std::unique_ptr<IwBrep> pCopy(pBrep->Copy(ctx));
    for (IwBrep* p : {pBack.get(), pCopy.get()}) {
        EXPECT_EQ(p->GetRegionCount(), 3u);
        RegionCheck rr = CheckRegions(*p);
        EXPECT_TRUE(rr.bOneSolid);
        EXPECT_EQ(rr.nVoidInside, 6u);
        EXPECT_NEAR(VolumeOf(*p), 1000 - 27, 1e-6);
    }
    // Keeping the solid region keeps the cavity.
    IwTArray<IwRegion*> regions;
    pCopy->GetRegions(regions);
    IwRegion* pSolid = nullptr;
    for (IwRegion* pRegion : regions)
        if (!pRegion->IsVoid())
            pSolid = pRegion;
    ASSERT_TRUE(pSolid);
    ASSERT_EQ(pCopy->MakeManifold(pSolid), IW_SUCCESS);
    // Keeping only the outer shell would leave 6 faces and a volume of 1000, so the face count and
    // the volume both show that the inner shell stayed.
    EXPECT_EQ(pCopy->GetFaceCount(), 12u);
    EXPECT_EQ(CheckRegions(*pCopy).nVoidInside, 6u);
    EXPECT_NEAR(VolumeOf(*pCopy), 1000 - 27, 1e-6);
}

// Rebuilding regions from the outer shell or from the cavity, or from sheets that were never a solid (the
// outer closed first), gives one solid region bounded by both shells and a void region inside the cavity.
TEST(TopoRegionTest, ClosureTestKeepsCavitiesInTheirSolid) {
    IwContext& ctx = GetKernelContext();
    // Both shells keep the orientation they had as boxes, so the inner one faces away from the
    // cavity's centre, the opposite of what a solid with a cavity needs. The regions must come out
    // right in spite of that.
    auto sheets = [] {
        BRep_Builder B;
        TopoDS_Compound C;
        B.MakeCompound(C);
        for (TopoDS_Shape box : {BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                                 BRepPrimAPI_MakeBox(gp_Pnt(2, 2, 2), 3, 3, 3).Shape()}) {
            TopoDS_Shell shell;
            B.MakeShell(shell);
            for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next())
                B.Add(shell, x.Current());
            B.Add(C, shell);
        }
        return TopoDS_Shape(C);
    };
    struct Case {
        const char* szName;
        std::function<TopoDS_Shape()> make;
        std::vector<bool> startInCavity; // the closure tests, in order
    };
    const Case cases[] = {
        {"SolidFromOuterShell", BoxWithCavity, {false}},
        {"SolidFromCavity", BoxWithCavity, {true}},
        {"SheetsOuterFirst", sheets, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, c.make()));
        ASSERT_TRUE(pBrep);
        for (bool bCavity : c.startInCavity) {
            IwFace* pStart = nullptr;
            for (size_t i = 0; i < pBrep->GetFaceCount() && !pStart; ++i)
                if (IsCavityFace(pBrep->GetFace(i)) == bCavity)
                    pStart = pBrep->GetFace(i);
            ASSERT_TRUE(pStart);
            IwShell* pShell = nullptr;
            IwRegion* pRegion = nullptr;
            // Faceuse 0 is taken whichever side of the face it lies on, so the result must not
            // depend on the starting side.
            ASSERT_EQ(pBrep->TestClosureSplitRegion(1, pStart->GetFaceuse(0), pShell, pRegion), IW_SUCCESS);
            ASSERT_TRUE(pShell && pRegion);
        }
        RegionCheck r = CheckRegions(*pBrep);
        EXPECT_EQ(r.nSolid, 12u);
        EXPECT_TRUE(r.bOneSolid);
        EXPECT_EQ(r.nInfinite, 6u);
        EXPECT_EQ(r.nVoidInside, 6u);
        size_t nSolidRegions = 0;
        IwTArray<IwRegion*> regions;
        pBrep->GetRegions(regions);
        // CheckRegions passes over faces with solid on both sides, so solid regions are counted
        // here directly. If the cavity were solid too, this count would be 2.
        for (IwRegion* pRegion : regions)
            nSolidRegions += pRegion->IsVoid() ? 0 : 1;
        EXPECT_EQ(nSolidRegions, 1u);
        EXPECT_TRUE(pBrep->IsManifoldSolid());
        EXPECT_EQ(CheckLinks(*pBrep), "");
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pBrep).m_sShape).IsValid());
        EXPECT_NEAR(VolumeOf(*pBrep), 1000 - 27, 1e-6);
    }
}

} // namespace
