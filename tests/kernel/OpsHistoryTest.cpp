// Operations through our layer: which result faces carry which input's attributes, and exact volumes.
#include <gtest/gtest.h>

#include <BOPTools_AlgoTools.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>

#include "kernel/IwContext.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwMerge.h"
#include "kernel/ops/IwOcctBooleanAlgo.h"
#include "kernel/ops/IwOffsetExecutive.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/ops/IwSew.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwLoopuse.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;

IwAxis2Placement FrameAt(double x, double y, double z) {
    return IwAxis2Placement(IwPoint3d(x, y, z), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
}

// Every face gets a flag word base + i and a source link to itself.
void TagFaces(IwBrep& rBrep, uint32_t base) {
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i) {
        rBrep.GetFace(i)->AddAttribute(new FlagsAttribute(base + (uint32_t)i));
        rBrep.GetFace(i)->AddAttribute(new SourceObjectAttribute(rBrep.GetFace(i)));
    }
}

BrepPtr Box(double x, double y, double z, double dx, double dy, double dz, uint32_t base) {
    BrepPtr p(new IwBrep(GetKernelContext()));
    EXPECT_EQ(IwPrimitiveCreation(p.get()).CreateBox(FrameAt(x, y, z), dx, dy, dz), IW_SUCCESS);
    TagFaces(*p, base);
    return p;
}

BrepPtr Cylinder(double x, double y, double z, double r, double h, uint32_t base) {
    BrepPtr p(new IwBrep(GetKernelContext()));
    EXPECT_EQ(IwPrimitiveCreation(p.get()).CreateCone(h, r, r, 0, 360, FrameAt(x, y, z)), IW_SUCCESS);
    TagFaces(*p, base);
    return p;
}

gp_Pnt CentreOf(IwBrep& rBrep, size_t iFace) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(rBrep).m_faces[iFace], props, 1e-7);
    return props.CentreOfMass();
}

IwFace* FaceNear(IwBrep& rBrep, const gp_Pnt& p) {
    IwFace* pBest = nullptr;
    double dBest = 1e100;
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i)
        if (double d = CentreOf(rBrep, i).Distance(p); d < dBest)
            dBest = d, pBest = rBrep.GetFace(i);
    return pBest;
}

uint32_t FlagOf(const IwObject* p) {
    auto* pAttr = FindProgramAttribute<FlagsAttribute>(p, IW_ATTR_FLAGS);
    return pAttr ? pAttr->GetFlags() : 0;
}

size_t FacesWithFlag(const IwBrep& crBrep, uint32_t ulFlag) {
    size_t n = 0;
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        n += FlagOf(crBrep.GetFace(i)) == ulFlag ? 1 : 0;
    return n;
}

size_t FacesWithoutSource(const IwBrep& crBrep) {
    size_t n = 0;
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        n += crBrep.GetFace(i)->FindAttribute(IW_ATTR_SOURCE_OBJECT) ? 0 : 1;
    return n;
}

double VolumeOf(IwBrep& rBrep) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(ToTopoDS(rBrep).m_sShape, props, 1e-7);
    return props.Mass();
}

bool IsValid(IwBrep& rBrep) {
    rBrep.NoteEdit(); // check the image built from our structure, not the one the operation left
    return BRepCheck_Analyzer(ToTopoDS(rBrep).m_sShape).IsValid();
}

// Whether every loop-use runs end to start: each edge-use ends where the next one starts. Results store
// their wires' edges in any order, so reading them must order the uses.
bool LoopsRunEndToStart(const IwBrep& crBrep) {
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        for (int side = 0; side < 2; ++side) {
            const IwFaceuse* pFaceuse = crBrep.GetFace(i)->GetFaceuse(side);
            for (size_t j = 0; j < pFaceuse->GetLoopuseCount(); ++j) {
                const IwLoopuse* pLoopuse = pFaceuse->GetLoopuse(j);
                const size_t n = pLoopuse->GetEdgeuseCount();
                for (size_t k = 0; k < n; ++k)
                    if (pLoopuse->GetEdgeuse(k)->GetEndVertex() !=
                        pLoopuse->GetEdgeuse((k + 1) % n)->GetStartVertex())
                        return false;
            }
        }
    return true;
}

struct Operands {
    BrepPtr pA = Box(0, 0, 0, 10, 10, 10, 1000);
    BrepPtr pB = Box(5, 5, 5, 10, 10, 10, 2000);
    BrepPtr pCyl = Cylinder(5, 5, -2, 3, 14, 3000);
};

struct HistoryCase {
    const char* szName;
    // Runs the operation; returns the result.
    std::function<BrepPtr(Operands&)> run;
    // The input face to follow, by its centre, and the input it belongs to.
    std::function<IwBrep&(Operands&)> input;
    gp_Pnt sInputFaceCentre;
    size_t nFacesCarrying;
    size_t nFacesWithoutSource;
    double dVolume;
};

class OpsHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(OpsHistoryTest, ResultFacesCarryTheirSources) {
    const HistoryCase& c = GetParam();
    Operands ops;
    uint32_t ulFlag = FlagOf(FaceNear(c.input(ops), c.sInputFaceCentre));
    ASSERT_NE(ulFlag, 0u);
    BrepPtr pResult = c.run(ops);
    ASSERT_TRUE(pResult);
    EXPECT_EQ(FacesWithFlag(*pResult, ulFlag), c.nFacesCarrying);
    EXPECT_EQ(FacesWithoutSource(*pResult), c.nFacesWithoutSource);
    EXPECT_NEAR(VolumeOf(*pResult), c.dVolume, 1e-6 * c.dVolume);
    EXPECT_TRUE(LoopsRunEndToStart(*pResult));
    EXPECT_TRUE(IsValid(*pResult));
}

// As the boolean factories run it: merge edges only for operation 3. The operands' faces carry
// attributes, so the history is used all the same.
BrepPtr Boolean(IwBrep& a, IwBrep& b, IwBooleanOperationType eOp) {
    IwMerge merge(GetKernelContext(), &a, &b, 1e-3, 20 * M_PI / 180);
    merge.m_bMergeEdges = eOp == IW_BO_MERGE;
    IwBrep* pResult = nullptr;
    EXPECT_EQ(merge.ManifoldBoolean(eOp, pResult), IW_SUCCESS);
    return BrepPtr(pResult);
}

size_t IndexOf(const IwBrep& crBrep, const IwEdge* pEdge) {
    size_t i = 0;
    while (i < crBrep.GetEdgeCount() && crBrep.GetEdge(i) != pEdge)
        ++i;
    return i;
}

// The edge the two faces meet at, or null.
IwEdge* SharedEdge(const IwFace* pA, const IwFace* pB) {
    IwTArray<IwEdge*> a, b;
    pA->GetEdges(a);
    pB->GetEdges(b);
    for (IwEdge* p : a)
        if (std::find(b.begin(), b.end(), p) != b.end())
            return p;
    return nullptr;
}

BrepPtr FilletTopEdge(Operands& ops) {
    IwEdge* pShared = SharedEdge(FaceNear(*ops.pA, gp_Pnt(5, 5, 10)), FaceNear(*ops.pA, gp_Pnt(5, 0, 5)));
    // As the fillet factory does: the copy is filleted in place, the input stays.
    BrepPtr pCopy(ops.pA->Copy(GetKernelContext()));
    IwFilletExecutive fillet(pCopy.get());
    fillet.AddConstantRadius(pCopy->GetEdge(IndexOf(*ops.pA, pShared)), 2.0);
    EXPECT_EQ(fillet.DoFilleting(), IW_SUCCESS);
    return pCopy;
}

BrepPtr ShellOpenTop(Operands& ops) {
    IwTArray<IwFace*> open;
    open.Add(FaceNear(*ops.pA, gp_Pnt(5, 5, 10)));
    IwBrep* pResult = nullptr;
    EXPECT_EQ(IwOffsetExecutive::ShellBrep(GetKernelContext(), ops.pA.get(), -1.0, open, 1e-3, pResult),
              IW_SUCCESS);
    return BrepPtr(pResult);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, OpsHistoryTest,
    ::testing::Values(
        HistoryCase{"FuseTopOfA", [](Operands& o) { return Boolean(*o.pA, *o.pB, IW_BO_UNION); },
                    [](Operands& o) -> IwBrep& { return *o.pA; }, gp_Pnt(5, 5, 10), 1, 0, 1875},
        HistoryCase{"CutCylinderWall", [](Operands& o) { return Boolean(*o.pA, *o.pCyl, IW_BO_DIFFERENCE); },
                    [](Operands& o) -> IwBrep& { return *o.pCyl; }, gp_Pnt(5, 5, 5), 1, 0, 1000 - 90 * M_PI},
        HistoryCase{"CutTopOfA", [](Operands& o) { return Boolean(*o.pA, *o.pCyl, IW_BO_DIFFERENCE); },
                    [](Operands& o) -> IwBrep& { return *o.pA; }, gp_Pnt(5, 5, 10), 1, 0, 1000 - 90 * M_PI},
        HistoryCase{"CommonTopOfA", [](Operands& o) { return Boolean(*o.pA, *o.pCyl, IW_BO_INTERSECTION); },
                    [](Operands& o) -> IwBrep& { return *o.pA; }, gp_Pnt(5, 5, 10), 1, 0, 90 * M_PI},
        // The general fuse keeps all three pieces: A alone, B alone and their common part.
        HistoryCase{"GeneralFuseSplitsTopOfA", [](Operands& o) { return Boolean(*o.pA, *o.pB, IW_BO_MERGE); },
                    [](Operands& o) -> IwBrep& { return *o.pA; }, gp_Pnt(5, 5, 10), 2, 0, 1875},
        // The blend face is new: it carries no source; the trimmed top keeps its own.
        HistoryCase{"FilletBlendHasNoSource", FilletTopEdge, [](Operands& o) -> IwBrep& { return *o.pA; },
                    gp_Pnt(5, 5, 10), 1, 1, 1000 - 10 * (4 - M_PI)},
        // The open top goes; each side keeps its face outside and gets its inner wall through Generated,
        // which carries the source link but not the flag word.
        HistoryCase{"ShellSideKeptOnce", ShellOpenTop, [](Operands& o) -> IwBrep& { return *o.pA; },
                    gp_Pnt(0, 5, 5), 1, 0, 424},
        // The open top leaves only its rim, a piece of it.
        HistoryCase{"ShellTopBecomesRim", ShellOpenTop, [](Operands& o) -> IwBrep& { return *o.pA; },
                    gp_Pnt(5, 5, 10), 1, 0, 424}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST(OpsShellTest, InnerWallsNameTheirGeneratingFaces) {
    Operands ops;
    IwFace* pSide = FaceNear(*ops.pA, gp_Pnt(0, 5, 5));
    BrepPtr pResult = ShellOpenTop(ops);
    ASSERT_TRUE(pResult);
    size_t nNamingSide = 0;
    for (size_t i = 0; i < pResult->GetFaceCount(); ++i)
        if (auto* p = FindProgramAttribute<SourceObjectAttribute>(pResult->GetFace(i), IW_ATTR_SOURCE_OBJECT))
            nNamingSide += p->GetSource() == pSide ? 1 : 0;
    EXPECT_EQ(nNamingSide, 2u); // the outer side kept and the inner wall generated from it
}

TEST(OpsMergeTest, GeneralFuseListsTheMergeEdges) {
    Operands ops;
    IwMerge merge(GetKernelContext(), ops.pA.get(), ops.pB.get(), 1e-3, 20 * M_PI / 180);
    IwBrep* pResult = nullptr;
    ASSERT_EQ(merge.ManifoldBoolean(IW_BO_MERGE, pResult), IW_SUCCESS);
    BrepPtr pOwned(pResult);
    EXPECT_EQ(pResult->GetRegionCount(), 4u); // infinite, A only, B only, both
    ASSERT_EQ(merge.GetMergeEdges().GetSize(), 6u);
    for (IwEdge* pEdge : merge.GetMergeEdges())
        EXPECT_EQ(pEdge->GetBrep(), pResult);
    // Operands are left as they were.
    EXPECT_EQ(ops.pA->GetFaceCount(), 6u);
    EXPECT_NEAR(VolumeOf(*ops.pA), 1000, 1e-6);
}

// Faces closer than the merge tolerance touch: two boxes 1e-5 apart fuse into one solid only when the
// tolerance spans the gap.
TEST(OpsMergeTest, DistanceToleranceClosesSmallGaps) {
    IwContext& ctx = GetKernelContext();
    for (auto [dTolerance, nRegions] : {std::pair{1e-4, 2u}, std::pair{1e-7, 3u}}) {
        BrepPtr pA(FromTopoDS(ctx, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape()));
        BrepPtr pB(FromTopoDS(ctx, BRepPrimAPI_MakeBox(gp_Pnt(10 + 1e-5, 2, 2), 5, 5, 5).Shape()));
        IwMerge merge(ctx, pA.get(), pB.get(), dTolerance, 20 * M_PI / 180);
        IwBrep* pResult = nullptr;
        ASSERT_EQ(merge.ManifoldBoolean(IW_BO_UNION, pResult), IW_SUCCESS) << dTolerance;
        BrepPtr pOwned(pResult);
        EXPECT_EQ(pResult->GetRegionCount(), nRegions) << dTolerance;
    }
}

// Operands without attributes and a caller that wants no merge edges: the boolean runs without
// OpenCASCADE's history, and the result is the same B-rep as with it.
TEST(OpsMergeTest, WithNothingToCarryTheHistoryIsLeftOut) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -2), gp::DZ()), 3, 14).Shape();
    const TopoDS_Shape shifted = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 10, 10, 10).Shape();
    for (const TopoDS_Shape* pTool : {&cylinder, &shifted})
        for (IwBooleanOperationType eOperation : {IW_BO_UNION, IW_BO_INTERSECTION, IW_BO_DIFFERENCE}) {
            SCOPED_TRACE(std::to_string(int(eOperation)) + (pTool == &cylinder ? " cylinder" : " box"));
            BrepPtr results[2];
            for (int withEdges = 0; withEdges < 2; ++withEdges) {
                BrepPtr pA(FromTopoDS(ctx, box)), pB(FromTopoDS(ctx, *pTool));
                IwMerge merge(ctx, pA.get(), pB.get(), 1e-4, 20 * M_PI / 180);
                merge.m_bMergeEdges = withEdges == 1;
                IwBrep* pResult = nullptr;
                ASSERT_EQ(merge.ManifoldBoolean(eOperation, pResult), IW_SUCCESS);
                results[withEdges].reset(pResult);
                EXPECT_EQ(merge.GetMergeEdges().GetSize() > 0, withEdges == 1);
            }
            EXPECT_EQ(results[0]->GetFaceCount(), results[1]->GetFaceCount());
            EXPECT_EQ(results[0]->GetEdgeCount(), results[1]->GetEdgeCount());
            EXPECT_EQ(results[0]->GetVertexCount(), results[1]->GetVertexCount());
            EXPECT_EQ(results[0]->GetRegionCount(), results[1]->GetRegionCount());
            EXPECT_NEAR(VolumeOf(*results[0]), VolumeOf(*results[1]), 1e-9 * VolumeOf(*results[1]));
            EXPECT_TRUE(IsValid(*results[0]));
            EXPECT_TRUE(LoopsRunEndToStart(*results[0]));
        }
}

// Every tolerance of the shapes of an image, in the order of its lists.
std::vector<double> ImageTolerances(const IwOcctImage& crImage) {
    std::vector<double> tolerances;
    for (const TopoDS_Vertex& V : crImage.m_vertices)
        tolerances.push_back(BRep_Tool::Tolerance(V));
    for (const TopoDS_Edge& E : crImage.m_edges)
        tolerances.push_back(BRep_Tool::Tolerance(E));
    for (const TopoDS_Face& F : crImage.m_faces)
        tolerances.push_back(BRep_Tool::Tolerance(F));
    return tolerances;
}

// A boolean that glues faces across a gap within its tolerance must widen tolerances; it does so in its
// own shapes, never in the operands' images, which copies and originals share.
TEST(OpsMergeTest, OperandsImagesAreLeftAsTheyWere) {
    IwContext& ctx = GetKernelContext();
    for (IwBooleanOperationType eOperation : {IW_BO_UNION, IW_BO_DIFFERENCE, IW_BO_MERGE}) {
        SCOPED_TRACE(int(eOperation));
        BrepPtr pA(FromTopoDS(ctx, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape()));
        BrepPtr pB(FromTopoDS(ctx, BRepPrimAPI_MakeBox(gp_Pnt(10 + 1e-5, 2, 2), 5, 5, 5).Shape()));
        BrepPtr pCopyB(pB->Copy(ctx));
        const std::vector<double> a = ImageTolerances(ToTopoDS(*pA)), b = ImageTolerances(ToTopoDS(*pB));
        IwMerge merge(ctx, pA.get(), pCopyB.get(), 1e-4, 20 * M_PI / 180);
        IwBrep* pResult = nullptr;
        ASSERT_EQ(merge.ManifoldBoolean(eOperation, pResult), IW_SUCCESS);
        BrepPtr pOwned(pResult);
        EXPECT_EQ(ImageTolerances(ToTopoDS(*pA)), a);
        EXPECT_EQ(ImageTolerances(ToTopoDS(*pB)), b);
        EXPECT_TRUE(ToTopoDS(*pCopyB).m_sShape.IsSame(ToTopoDS(*pB).m_sShape)) << "the copy ran on B's image";
    }
}

// The volume OpenCASCADE's own boolean gives on the shapes, with or without its test of inverted solids.
double PeerVolume(IwBooleanOperationType eOperation, const TopoDS_Shape& crA, const TopoDS_Shape& crB,
                  bool bCheckInverted) {
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> pAlgo;
    if (eOperation == IW_BO_INTERSECTION)
        pAlgo = std::make_unique<BRepAlgoAPI_Common>();
    else
        pAlgo = std::make_unique<BRepAlgoAPI_Cut>();
    TopTools_ListOfShape args, tools;
    args.Append(crA);
    tools.Append(crB);
    pAlgo->SetArguments(args);
    pAlgo->SetTools(tools);
    pAlgo->SetCheckInverted(bCheckInverted);
    pAlgo->Build();
    GProp_GProps props;
    BRepGProp::VolumeProperties(pAlgo->Shape(), props, 1e-7);
    return props.Mass();
}

// A box cut by, and intersected with, the space outside another box (an inverted solid) and a plain box.
// Where the booleans leave out their test of inverted solids for operands known to hold none, an
// inverted operand must still be tested: without the test the inverted box is taken for the box itself
// (the fixture shows that fault on OpenCASCADE's own boolean first).
TEST(OpsMergeTest, InvertedOperandsKeepTheirTest) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape a = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 10, 10, 10).Shape();
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    for (bool bInverted : {true, false}) {
        const TopoDS_Shape b = bInverted ? box.Reversed() : box;
        for (IwBooleanOperationType eOperation : {IW_BO_INTERSECTION, IW_BO_DIFFERENCE}) {
            SCOPED_TRACE(std::to_string(int(eOperation)) + (bInverted ? " inverted" : " plain"));
            const double dPeer = PeerVolume(eOperation, a, b, true);
            if (bInverted) {
                ASSERT_GT(std::abs(PeerVolume(eOperation, a, b, false) - dPeer), 100);
            }
            BrepPtr pA(FromTopoDS(ctx, a)), pB(FromTopoDS(ctx, b));
            EXPECT_EQ(ImageHoldsNoInvertedSolid(ToTopoDS(*pB)), !bInverted);
            // Twice: the second run takes the verdict the first one found.
            for (int run = 0; run < 2; ++run) {
                IwMerge merge(ctx, pA.get(), pB.get(), 1e-4, 20 * M_PI / 180);
                IwBrep* pResult = nullptr;
                ASSERT_EQ(merge.ManifoldBoolean(eOperation, pResult), IW_SUCCESS);
                BrepPtr pOwned(pResult);
                EXPECT_NEAR(VolumeOf(*pResult), dPeer, 1e-6 * dPeer) << run;
            }
        }
    }
}

struct InvertedCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
    bool bShownByAPlane; // a planar face bounds the solid's box, facing away
};

TopoDS_Solid FirstSolid(const TopoDS_Shape& crShape) {
    TopExp_Explorer x(crShape, TopAbs_SOLID);
    return x.More() ? TopoDS::Solid(x.Current()) : TopoDS_Solid();
}

// A box with a box-shaped cavity: the cavity's shell, reversed, bounds the solid too.
TopoDS_Shape BoxWithCavity() {
    TopoDS_Solid outer = FirstSolid(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    TopoDS_Solid inner = FirstSolid(BRepPrimAPI_MakeBox(gp_Pnt(3, 3, 3), 4, 4, 4).Shape());
    BRep_Builder B;
    TopoDS_Solid S;
    B.MakeSolid(S);
    for (TopExp_Explorer x(outer, TopAbs_SHELL); x.More(); x.Next())
        B.Add(S, x.Current());
    for (TopExp_Explorer x(inner, TopAbs_SHELL); x.More(); x.Next())
        B.Add(S, x.Current().Reversed());
    return S;
}

// The verdict that a solid is not inverted, told by a bounding plane without OpenCASCADE's classifier, on
// solids of planar, curved and mixed faces, and on each solid reversed (inverted): where a plane tells it,
// OpenCASCADE's own test agrees; it never tells it of an inverted solid; and the image's verdict is
// OpenCASCADE's in every case.
TEST(OpsMergeTest, BoundingPlaneTellsSolidsThatAreNotInverted) {
    const gp_Ax2 upright(gp_Pnt(0, 0, 0), gp::DZ());
    const std::vector<InvertedCase> cases = {
        {"box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }, true},
        {"holed plate",
         [] {
             return BRepAlgoAPI_Cut(
                        BRepPrimAPI_MakeBox(100, 100, 10).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 50, -1), gp::DZ()), 20, 12).Shape())
                 .Shape();
         },
         true},
        {"cylinder", [&] { return BRepPrimAPI_MakeCylinder(upright, 5, 8).Shape(); }, true},
        {"cylinder on its side",
         [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DX()), 5, 8).Shape(); }, true},
        {"cone", [&] { return BRepPrimAPI_MakeCone(upright, 5, 0, 8).Shape(); }, true},
        {"half cylinder", [&] { return BRepPrimAPI_MakeCylinder(upright, 5, 8, M_PI).Shape(); }, true},
        {"box with a cavity", [] { return BoxWithCavity(); }, true},
        {"box with a bump on top",
         [] {
             return BRepAlgoAPI_Fuse(
                        BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(2, 5, 10), gp::DX()), 3, 6).Shape())
                 .Shape();
         },
         true},
        {"turned box",
         [] {
             gp_Trsf turn;
             turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 1)), 0.4);
             return BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(10, 20, 30).Shape(), turn, true).Shape();
         },
         false},
        // A mirror leaves planes on left-handed frames, whose normal is against their axis.
        {"mirrored box",
         [] {
             gp_Trsf mirror;
             mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp::DX()));
             return BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(10, 20, 30).Shape(), mirror, true).Shape();
         },
         true},
        {"sphere", [] { return BRepPrimAPI_MakeSphere(5).Shape(); }, false},
        {"torus", [] { return BRepPrimAPI_MakeTorus(10, 3).Shape(); }, false},
    };
    IwContext& ctx = GetKernelContext();
    for (const InvertedCase& c : cases) {
        for (bool bReversed : {false, true}) {
            SCOPED_TRACE(std::string(c.szName) + (bReversed ? " reversed" : ""));
            const TopoDS_Shape shape = bReversed ? c.make().Reversed() : c.make();
            const TopoDS_Solid solid = FirstSolid(shape);
            ASSERT_FALSE(solid.IsNull());
            const bool bPeerInverted = BOPTools_AlgoTools::IsInvertedSolid(solid);
            ASSERT_EQ(bPeerInverted, bReversed);
            const bool bShown = FacesOutwardOnABoundingPlane(solid);
            EXPECT_EQ(bShown, c.bShownByAPlane && !bReversed);
            BrepPtr pBrep(FromTopoDS(ctx, shape));
            ASSERT_TRUE(pBrep);
            EXPECT_EQ(ImageHoldsNoInvertedSolid(ToTopoDS(*pBrep)), !bPeerInverted);
        }
    }
}

// The verdict on inverted solids is found once for an image: copies, which show the very same shapes,
// share it, a tolerance reset that keeps the image keeps it, and an edit's new image finds its own.
TEST(OpsMergeTest, InvertedSolidVerdictFollowsTheImage) {
    IwContext& ctx = GetKernelContext();
    BrepPtr pBox(FromTopoDS(ctx, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape()));
    const IwOcctImage& original = ToTopoDS(*pBox);
    ASSERT_EQ(original.m_pFacts->m_cInverted.load(), -1);
    BrepPtr pCopy(pBox->Copy(ctx));
    KeepImageThroughToleranceEdit(*pCopy, [&] { pCopy->SetTolerance(1e-3); });
    ASSERT_EQ(pCopy->GetCachedImage() ? pCopy->GetCachedImage()->m_pFacts : nullptr, original.m_pFacts);
    EXPECT_TRUE(ImageHoldsNoInvertedSolid(ToTopoDS(*pCopy)));
    EXPECT_EQ(original.m_pFacts->m_cInverted.load(), 0) << "found on the copy, known to the original";
    pBox->NoteEdit();
    EXPECT_EQ(ToTopoDS(*pBox).m_pFacts->m_cInverted.load(), -1);
    EXPECT_TRUE(ImageHoldsNoInvertedSolid(ToTopoDS(*pBox)));
}

struct VolumeCase {
    const char* szName;
    std::function<BrepPtr()> make;
    double dVolume;
    double dArea;
};

class OpsVolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(OpsVolumeTest, MatchesClosedForm) {
    BrepPtr p = GetParam().make();
    ASSERT_TRUE(p);
    EXPECT_NEAR(VolumeOf(*p), GetParam().dVolume, 1e-6 * GetParam().dVolume);
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(*p).m_sShape, props, 1e-7);
    EXPECT_NEAR(props.Mass(), GetParam().dArea, 1e-6 * GetParam().dArea);
    EXPECT_TRUE(IsValid(*p));
}

BrepPtr Made(std::function<IwStatus(IwPrimitiveCreation&)> fn) {
    BrepPtr p(new IwBrep(GetKernelContext()));
    IwPrimitiveCreation pc(p.get());
    return fn(pc) == IW_SUCCESS ? std::move(p) : nullptr;
}

BrepPtr Swept(bool bRotational) {
    IwAxis2Placement frame(IwPoint3d(1, 0, 0), IwVector3d(1, 0, 0), IwVector3d(0, 0, 1));
    BrepPtr pProfile(IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 1e-3, 1, 1, frame));
    return Made([&](IwPrimitiveCreation& pc) {
        return bRotational
                   ? pc.CreateRotationalSweep(pProfile.get(), IwPoint3d(0, 0, 0), IwVector3d(0, 0, 1), 360)
                   : pc.CreateLinearSweep(pProfile.get(), IwVector3d(0, 4, 0));
    });
}

BrepPtr Offset(double d) {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    IwBrep* pResult = nullptr;
    IwOffsetExecutive::DoSolidOffset(GetKernelContext(), pBox.get(), d, 1e-3, pResult);
    return BrepPtr(pResult);
}

BrepPtr Chamfered() {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    IwFace* pTop = FaceNear(*pBox, gp_Pnt(5, 5, 10));
    IwTArray<IwEdge*> edges;
    pTop->GetEdges(edges);
    IwFilletExecutive chamfer(pBox.get());
    chamfer.AddChamfer(edges[0], pTop, 1, 2);
    EXPECT_EQ(chamfer.DoFilleting(), IW_SUCCESS);
    return pBox;
}

BrepPtr VariableFillet() {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    IwTArray<IwEdge*> edges;
    FaceNear(*pBox, gp_Pnt(5, 5, 10))->GetEdges(edges);
    IwFilletExecutive fillet(pBox.get());
    fillet.AddVariableRadius(edges[0], 1, 3);
    EXPECT_EQ(fillet.DoFilleting(), IW_SUCCESS);
    return pBox;
}

INSTANTIATE_TEST_SUITE_P(
    Solids, OpsVolumeTest,
    ::testing::Values(
        VolumeCase{"Box", [] { return Box(1, 2, 3, -2, 3, 4, 1); }, 24, 52},
        VolumeCase{"Sphere",
                   [] {
                       return Made([](IwPrimitiveCreation& pc) {
                           return pc.CreateSphere(2, 0, 360, FrameAt(1, 1, 1));
                       });
                   },
                   32 * M_PI / 3, 16 * M_PI},
        VolumeCase{"Cylinder",
                   [] {
                       return Made([](IwPrimitiveCreation& pc) {
                           return pc.CreateCone(5, 2, 2, 0, 360, FrameAt(0, 0, 0));
                       });
                   },
                   20 * M_PI, 28 * M_PI},
        VolumeCase{"Cone",
                   [] {
                       return Made([](IwPrimitiveCreation& pc) {
                           return pc.CreateCone(3, 4, 0, 0, 360, FrameAt(0, 0, 0));
                       });
                   },
                   16 * M_PI, 16 * M_PI + 20 * M_PI},
        VolumeCase{"LinearSweep", [] { return Swept(false); }, 4, 18},
        VolumeCase{"RotationalSweep", [] { return Swept(true); }, 3 * M_PI, 2 * 3 * M_PI + 2 * M_PI * 3},
        VolumeCase{"OffsetBoxOut", [] { return Offset(1); }, 1000 + 600 + 30 * M_PI + 4 * M_PI / 3,
                   600 + 60 * M_PI + 4 * M_PI},
        VolumeCase{"ChamferTwoDistances", Chamfered, 990, 600 - 10 * 3 + 10 * std::sqrt(5.0) - 2 * 1}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST(OpsFilletTest, VariableRadiusLiesBetweenItsEndRadii) {
    BrepPtr p = VariableFillet();
    ASSERT_TRUE(p);
    EXPECT_TRUE(IsValid(*p));
    double dVolume = VolumeOf(*p);
    EXPECT_LT(dVolume, 1000 - 10 * (1 - M_PI / 4) * 1);
    EXPECT_GT(dVolume, 1000 - 10 * (1 - M_PI / 4) * 9);
    EXPECT_EQ(p->GetFaceCount(), 7u);
}

// The faces a fillet leaves alone (those away from the edge's ends) are the same objects afterwards, with
// their attributes; the four it trims and the blend are new, and the B-rep is whole (valid from its own
// structure, one solid).
TEST(OpsFilletTest, InPlaceKeepsTheFacesItLeavesAlone) {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    IwFace* pTop = FaceNear(*pBox, gp_Pnt(5, 5, 10));
    IwFace* pFront = FaceNear(*pBox, gp_Pnt(5, 0, 5));
    IwEdge* pShared = SharedEdge(pTop, pFront);
    ASSERT_TRUE(pShared);
    std::vector<std::pair<IwFace*, uint32_t>> untouched;
    for (size_t i = 0; i < pBox->GetFaceCount(); ++i) {
        IwTArray<IwVertex*> vertices;
        pBox->GetFace(i)->GetVertices(vertices);
        if (std::find(vertices.begin(), vertices.end(), pShared->GetStartVertex()) == vertices.end() &&
            std::find(vertices.begin(), vertices.end(), pShared->GetEndVertex()) == vertices.end())
            untouched.emplace_back(pBox->GetFace(i), FlagOf(pBox->GetFace(i)));
    }
    ASSERT_EQ(untouched.size(), 2u);
    IwFilletExecutive fillet(pBox.get());
    fillet.AddConstantRadius(pShared, 2.0);
    ASSERT_EQ(fillet.DoFilleting(), IW_SUCCESS);
    ASSERT_EQ(pBox->GetFaceCount(), 7u);
    IwTArray<IwFace*> faces;
    pBox->GetFaces(faces);
    for (auto [pFace, ulFlag] : untouched) {
        EXPECT_NE(std::find(faces.begin(), faces.end(), pFace), faces.end());
        EXPECT_EQ(FlagOf(pFace), ulFlag);
    }
    EXPECT_EQ(std::find(faces.begin(), faces.end(), pTop), faces.end());
    EXPECT_EQ(FacesWithoutSource(*pBox), 1u);
    IwTArray<IwRegion*> regions;
    pBox->GetRegions(regions);
    EXPECT_EQ(regions.GetSize(), 2u);
    EXPECT_TRUE(LoopsRunEndToStart(*pBox));
    EXPECT_TRUE(IsValid(*pBox));
    EXPECT_NEAR(VolumeOf(*pBox), 1000 - 10 * (4 - M_PI), 1e-6);
    // Every edge has the uses of its two faces, nothing left over from the trimmed ones.
    for (size_t i = 0; i < pBox->GetEdgeCount(); ++i) {
        IwTArray<IwEdgeuse*> uses;
        pBox->GetEdge(i)->GetEdgeuses(uses);
        EXPECT_EQ(uses.GetSize(), 4u);
    }
}

// A face the fillet trims keeps its holes: the new face takes over the loops of the hole as they were.
TEST(OpsFilletTest, InPlaceTrimmedFaceKeepsItsHoleLoops) {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    BrepPtr pCyl = Cylinder(5, 5, -2, 3, 14, 100);
    BrepPtr pPlate = Boolean(*pBox, *pCyl, IW_BO_DIFFERENCE);
    ASSERT_TRUE(pPlate);
    pPlate->NoteEdit();
    IwFace* pBottom = FaceNear(*pPlate, gp_Pnt(5, 5, 0));
    IwFace* pFront = FaceNear(*pPlate, gp_Pnt(5, 0, 5));
    ASSERT_EQ(pBottom->GetLoopCount(), 2u);
    IwTArray<IwLoopuse*> uses;
    pBottom->GetUpwardLoopuses(uses);
    IwLoop* pHole = uses[1]->GetLoop();
    IwEdge* pShared = SharedEdge(pBottom, pFront);
    ASSERT_TRUE(pShared);
    IwFilletExecutive fillet(pPlate.get());
    fillet.AddConstantRadius(pShared, 2.0);
    ASSERT_EQ(fillet.DoFilleting(), IW_SUCCESS);
    IwFace* pNewBottom = FaceNear(*pPlate, gp_Pnt(5, 6, 0));
    EXPECT_NE(pNewBottom, pBottom);
    EXPECT_EQ(pHole->GetFace(), pNewBottom);
    IwTArray<IwLoopuse*> newUses;
    pNewBottom->GetUpwardLoopuses(newUses);
    ASSERT_EQ(newUses.GetSize(), 2u);
    EXPECT_EQ(newUses[1]->GetLoop(), pHole);
    EXPECT_NE(newUses[0]->GetLoop(), pHole);
    EXPECT_TRUE(LoopsRunEndToStart(*pPlate));
    EXPECT_TRUE(IsValid(*pPlate));
    EXPECT_NEAR(VolumeOf(*pPlate), 1000 - 90 * M_PI - 10 * (4 - M_PI), 1e-4);
}

// A fillet OpenCASCADE cannot make (a radius wider than the box) changes nothing.
TEST(OpsFilletTest, FailureLeavesTheBrepAsItWas) {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    IwTArray<IwFace*> before;
    pBox->GetFaces(before);
    IwTArray<IwEdge*> edges;
    FaceNear(*pBox, gp_Pnt(5, 5, 10))->GetEdges(edges);
    IwFilletExecutive fillet(pBox.get());
    fillet.AddConstantRadius(edges[0], 20.0);
    EXPECT_NE(fillet.DoFilleting(), IW_SUCCESS);
    IwTArray<IwFace*> after;
    pBox->GetFaces(after);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end()));
    EXPECT_TRUE(IsValid(*pBox));
    EXPECT_NEAR(VolumeOf(*pBox), 1000, 1e-6);
}

// The result of an operation on another image, or on a stale one, is not read in place.
TEST(OpsFilletTest, InPlaceReadingNeedsTheCurrentImage) {
    BrepPtr pBox = Box(0, 0, 0, 10, 10, 10, 1);
    const IwOcctImage& image = ToTopoDS(*pBox);
    TopoDS_Shape other = BRepPrimAPI_MakeBox(5, 5, 5).Shape();
    IwOcctHistory history{nullptr, {&image}};
    pBox->NoteEdit();
    EXPECT_FALSE(UpdateFromTopoDS(*pBox, other, history));
    EXPECT_EQ(pBox->GetFaceCount(), 6u);
    BrepPtr pOther = Box(0, 0, 0, 10, 10, 10, 1);
    IwOcctHistory foreign{nullptr, {&ToTopoDS(*pOther)}};
    EXPECT_FALSE(UpdateFromTopoDS(*pBox, other, foreign));
    EXPECT_NEAR(VolumeOf(*pBox), 1000, 1e-6);
}

TEST(OpsSewTest, JoinsFacesWithinTheTolerance) {
    IwAxis2Placement flat(IwPoint3d(0, 0, 0), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
    IwAxis2Placement wall(IwPoint3d(5.0001, 0, 0), IwVector3d(0, 1, 0), IwVector3d(0, 0, 1));
    BrepPtr pBrep(IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 1e-3, 5, 5, flat));
    BrepPtr pWall(IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 1e-3, 5, 5, wall));
    TagFaces(*pBrep, 100);
    TagFaces(*pWall, 200);
    ASSERT_EQ(pBrep->MergeBrep(pWall.get()), IW_SUCCESS);
    auto laminaEdges = [&] {
        size_t n = 0;
        for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i)
            n += pBrep->GetEdge(i)->IsLamina() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(laminaEdges(), 8u);
    long lSewn = 0, lFree = 0;
    double dGap = 0, dOther = 0;
    ASSERT_EQ(
        IwSew(GetKernelContext(), 1e-3).DoSewing(pBrep.get(), nullptr, nullptr, lSewn, lFree, dGap, dOther),
        IW_SUCCESS);
    EXPECT_EQ(lSewn, 1);
    EXPECT_EQ(lFree, 6);
    EXPECT_EQ(pBrep->GetEdgeCount(), 7u);
    EXPECT_EQ(laminaEdges(), 6u);
    EXPECT_EQ(FacesWithFlag(*pBrep, 100), 1u);
    EXPECT_EQ(FacesWithFlag(*pBrep, 200), 1u);
}

TEST(OpsThreadTest, FourThreadsCutAndFilletWithTheirOwnContexts) {
    std::atomic<int> nGood{0};
    auto work = [&](int k) {
        for (int i = 0; i < 5; ++i) {
            BrepPtr pBox = Box(k * 20, 0, 0, 10, 10, 10, 1);
            BrepPtr pCyl = Cylinder(k * 20 + 5, 5, -2, 3, 14, 100);
            EXPECT_EQ(&pBox->GetContext(), &GetKernelContext());
            BrepPtr pCut = Boolean(*pBox, *pCyl, IW_BO_DIFFERENCE);
            if (!pCut)
                continue;
            IwTArray<IwEdge*> edges;
            FaceNear(*pCut, gp_Pnt(k * 20 + 5, 0, 5))->GetEdges(edges);
            IwFilletExecutive fillet(pCut.get());
            fillet.AddConstantRadius(edges[0], 1.0);
            if (fillet.DoFilleting() != IW_SUCCESS)
                continue;
            if (IsValid(*pCut) && std::abs(VolumeOf(*pCut) - (1000 - 90 * M_PI - 10 * (1 - M_PI / 4))) < 1e-4)
                ++nGood;
        }
        ReleaseThreadKernelContexts();
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(work, k);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nGood.load(), 20);
}

} // namespace
