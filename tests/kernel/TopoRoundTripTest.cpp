// Our B-rep -> TopoDS -> our B-rep: validity, counts, links and every attribute kept.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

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
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <TopExp_Explorer.hxx>

#include "kernel/IwContext.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

struct Counts {
    size_t nFaces, nEdges, nVertices, nEdgeuses, nLoops, nSolidRegions;
    bool operator==(const Counts&) const = default;
};

Counts CountsOf(const IwBrep& crBrep) {
    Counts c{crBrep.GetFaceCount(), crBrep.GetEdgeCount(), crBrep.GetVertexCount(), 0, 0, 0};
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i)
        c.nEdgeuses += crBrep.GetEdge(i)->GetEdgeuseCount();
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        c.nLoops += crBrep.GetFace(i)->GetLoopCount();
    IwTArray<IwRegion*> regions;
    crBrep.GetRegions(regions);
    for (IwRegion* pRegion : regions)
        c.nSolidRegions += pRegion->IsVoid() ? 0 : 1;
    return c;
}

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "faces " << c.nFaces << " edges " << c.nEdges << " vertices " << c.nVertices << " edge-uses "
              << c.nEdgeuses << " loops " << c.nLoops << " solids " << c.nSolidRegions;
}

IwRegion* RegionOf(const IwEdgeuse* pUse) {
    IwShell* pShell = pUse->GetFaceuse() ? pUse->GetFaceuse()->GetShell() : nullptr;
    return pShell ? pShell->GetRegion() : nullptr;
}

// The links every use must satisfy; returns the first broken one.
std::string CheckLinks(const IwBrep& crBrep) {
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        IwEdge* pEdge = crBrep.GetEdge(i);
        IwTArray<IwEdgeuse*> uses;
        pEdge->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses) {
            if (!pUse->GetMate() || pUse->GetMate()->GetMate() != pUse)
                return "mate";
            if (pUse->GetMate()->GetOrientation() == pUse->GetOrientation())
                return "mate orientation";
            if (!pUse->GetRadial() || pUse->GetRadial()->GetRadial() != pUse ||
                pUse->GetRadial()->GetEdge() != pEdge)
                return "radial";
            if (!pEdge->IsDegenerate() && !pEdge->IsLamina() && RegionOf(pUse) != RegionOf(pUse->GetRadial()))
                return "radial region";
            if (!pEdge->IsDegenerate() && !pEdge->IsLamina() &&
                pUse->GetRadial()->GetOrientation() == pUse->GetOrientation())
                return "radial direction";
            IwEdgeuse* pNext = pUse->GetNextInLoop();
            if (!pNext || pNext->GetStartVertex() != pUse->GetEndVertex())
                return "loop order";
            if (!RegionOf(pUse))
                return "face-use without shell";
        }
    }
    return "";
}

// Tags every face, edge, vertex, face surface and edge curve with a distinct flag word.
void Tag(IwBrep& rBrep) {
    uint32_t n = 1;
    auto tag = [&](IwObject* p) {
        if (p)
            p->AddAttribute(new FlagsAttribute(n++));
    };
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i) {
        tag(rBrep.GetFace(i));
        tag(rBrep.GetFace(i)->GetSurface());
        rBrep.GetFace(i)->AddAttribute(new StoredIdAttribute({1, 2, 3, (uint32_t)i}));
    }
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i) {
        tag(rBrep.GetEdge(i));
        tag(rBrep.GetEdge(i)->GetCurve());
    }
    for (size_t i = 0; i < rBrep.GetVertexCount(); ++i)
        tag(rBrep.GetVertex(i));
}

std::multiset<uint32_t> TagsOf(const IwBrep& crBrep) {
    std::multiset<uint32_t> tags;
    auto read = [&](const IwObject* p) {
        if (auto* pAttr = FindProgramAttribute<FlagsAttribute>(p, IW_ATTR_FLAGS))
            tags.insert(pAttr->GetFlags());
    };
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i) {
        read(crBrep.GetFace(i));
        read(crBrep.GetFace(i)->GetSurface());
        if (auto* pId = FindProgramAttribute<StoredIdAttribute>(crBrep.GetFace(i), IW_ATTR_STORED_ID))
            tags.insert(100000 + pId->GetWords()[3]);
    }
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        read(crBrep.GetEdge(i));
        read(crBrep.GetEdge(i)->GetCurve());
    }
    for (size_t i = 0; i < crBrep.GetVertexCount(); ++i)
        read(crBrep.GetVertex(i));
    return tags;
}

TopoDS_Shape FaceWithHole() {
    gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    TopoDS_Face outer = BRepBuilderAPI_MakeFace(plane, -5, 5, -5, 5).Face();
    TopoDS_Wire hole =
        BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2)).Edge())
            .Wire();
    hole.Reverse();
    BRepBuilderAPI_MakeFace mk(outer);
    mk.Add(hole);
    return mk.Face();
}

// Two squares sharing an edge, the second turned over in the shell.
TopoDS_Shape ShellWithReversedFace() {
    gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    TopoDS_Face a = BRepBuilderAPI_MakeFace(plane, 0, 1, 0, 1).Face();
    TopoDS_Face b0 = BRepBuilderAPI_MakeFace(plane, 1, 2, 0, 1).Face();
    // Share the edge x = 1 through a fuse of the two faces, then flip b in the shell.
    BRepAlgoAPI_Fuse fuse(a, b0);
    TopoDS_Shape both = fuse.Shape();
    BRep_Builder B;
    TopoDS_Shell shell;
    B.MakeShell(shell);
    int i = 0;
    for (TopExp_Explorer x(both, TopAbs_FACE); x.More(); x.Next(), ++i)
        B.Add(shell, i == 1 ? x.Current().Reversed() : x.Current());
    return shell;
}

TopoDS_Shape BoxesSharingAnEdge() {
    TopoDS_Shape b1 = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape();
    TopoDS_Shape b2 = BRepPrimAPI_MakeBox(gp_Pnt(1, 1, 0), 1, 1, 1).Shape();
    return BRepAlgoAPI_Fuse(b1, b2).Shape();
}

struct RoundTripCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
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
    EXPECT_FALSE(image.m_sShape.IsSame(source));
    EXPECT_TRUE(BRepCheck_Analyzer(image.m_sShape).IsValid());
    GProp_GProps a, b;
    BRepGProp::SurfaceProperties(source, a, 1e-7);
    BRepGProp::SurfaceProperties(image.m_sShape, b, 1e-7);
    EXPECT_NEAR(a.Mass(), b.Mass(), 1e-6 * a.Mass());

    IwOcctHistory history{nullptr, {&image}};
    std::unique_ptr<IwBrep> pSecond(FromTopoDS(ctx, image.m_sShape, &history));
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(CountsOf(*pSecond), c.sCounts);
    EXPECT_EQ(CheckLinks(*pSecond), "");
    EXPECT_EQ(pSecond->IsManifoldSolid(), c.bManifoldSolid);
    EXPECT_EQ(TagsOf(*pSecond), TagsOf(*pFirst));
    EXPECT_FALSE(TagsOf(*pFirst).empty());
}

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
        RoundTripCase{"FaceWithHole", FaceWithHole, {1, 5, 5, 10, 2, 0}, false},
        RoundTripCase{"ShellWithReversedFace", ShellWithReversedFace, {2, 7, 6, 16, 2, 0}, false},
        RoundTripCase{"BoxesSharingAnEdge", BoxesSharingAnEdge, {12, 23, 14, 96, 12, 2}, false}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST(TopoImageCacheTest, KeptUntilTheNextEdit) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    const IwOcctImage* pFirst = &ToTopoDS(*pBrep);
    EXPECT_EQ(&ToTopoDS(*pBrep), pFirst);
    TopoDS_Shape before = pFirst->m_sShape;
    pBrep->GetVertex(0)->SetPoint(pBrep->GetVertex(0)->GetPoint());
    const IwOcctImage& second = ToTopoDS(*pBrep);
    EXPECT_FALSE(second.m_sShape.IsSame(before));
}

} // namespace
