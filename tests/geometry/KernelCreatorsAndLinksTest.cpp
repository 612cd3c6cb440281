// The program's kernel glue beyond curves and B-reps: composite curves, B-rep data, topology made through its
// owners, NLib surface records in one block, and the walk from kernel objects back to the geometry objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/KernelObjectLinks.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCompositeCurve.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BRepRef = CComClassPtr<BRep>;
using CurveRef = CComClassPtr<Curve>;

TEST(KernelCreators, CompositeCurveChainsCopiesAndRefusesGaps) {
    std::unique_ptr<IwBSplineCurve> a(CreateLineSegmentCurve({0, 0, 0}, {2, 0, 0}, 3));
    std::unique_ptr<IwBSplineCurve> b(CreateLineSegmentCurve({2, 0, 0}, {2, 3, 0}, 3));
    std::unique_ptr<IwBSplineCurve> far(CreateLineSegmentCurve({2, 0.5, 0}, {2, 3, 0}, 3));
    IwTArray<IwCurve*> chain;
    chain.Add(a.get()), chain.Add(b.get());
    std::unique_ptr<IwCompositeCurve> composite(CreateCompositeCurve(3, chain, false, nullptr, nullptr));
    ASSERT_TRUE(composite);
    EXPECT_EQ(&composite->GetContext(), &GetKernelContext());
    EXPECT_EQ(composite->GetSegmentCount(), 2);
    IwPoint3d p;
    ASSERT_EQ(composite->EvaluatePoint(3.5, p), IW_SUCCESS);
    EXPECT_LT(p.DistanceBetween(IwPoint3d(2, 1.5, 0)), 1e-12);

    IwTArray<IwCurve*> gap;
    gap.Add(a.get()), gap.Add(far.get());
    EXPECT_EQ(CreateCompositeCurve(3, gap, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateCompositeCurve(2, chain, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateCompositeCurve(3, IwTArray<IwCurve*>(), false, nullptr, nullptr), nullptr);
}

// B-rep data made empty captures a box and builds it again into an empty B-rep.
TEST(KernelCreators, BrepDataCapturesAndRebuildsABox) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    ASSERT_TRUE(box);
    std::unique_ptr<IwBrepData> data(CreateBrepData());
    ASSERT_TRUE(data);
    IwTArray<IwAttribute*> attributes;
    ASSERT_EQ(data->FromBrep(*box->GetIwBrep(), attributes), IW_SUCCESS);
    std::unique_ptr<IwBrep> rebuilt(CopyBrep(nullptr));
    ASSERT_EQ(data->BuildBrep(*rebuilt), IW_SUCCESS);
    EXPECT_EQ(rebuilt->GetFaceCount(), 6u);
    EXPECT_EQ(rebuilt->GetEdgeCount(), 12u);
    EXPECT_TRUE(rebuilt->IsManifoldSolid());
}

// The executive rounds the B-rep it was made for; without a B-rep there is none.
TEST(KernelCreators, FilletExecutiveRoundsItsBrep) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 2, 2, 2));
    ASSERT_TRUE(box);
    std::unique_ptr<IwBrep> brep(CopyBrep(box->GetIwBrep()));
    std::unique_ptr<IwFilletExecutive> executive(CreateFilletExecutive(brep.get(), false));
    ASSERT_TRUE(executive);
    executive->AddConstantRadius(brep->GetEdge(0), 0.3);
    ASSERT_EQ(executive->DoFilleting(), IW_SUCCESS);
    EXPECT_EQ(brep->GetFaceCount(), 7u);
    EXPECT_EQ(CreateFilletExecutive(nullptr, false), nullptr);
}

// A face-use, its loop-use, edge-uses and a vertex-use made through their owners hang together as the
// kernel's own building does; wrong owners give null and build nothing.
TEST(KernelCreators, TopologyUsesAreMadeThroughTheirOwners) {
    std::unique_ptr<IwBrep> brep(CopyBrep(nullptr));
    std::unique_ptr<IwBrep> other(CopyBrep(nullptr));
    IwShell* shell = brep->GetInfiniteRegion()->NewShell();
    IwBSplineSurface* surface = CreatePlaneSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, IwExtent2d());
    ASSERT_TRUE(surface);
    IwFaceuse* faceuse = NewFaceuse(shell, surface);
    ASSERT_TRUE(faceuse);
    EXPECT_EQ(faceuse->GetShell(), shell);
    EXPECT_EQ(brep->GetFaceCount(), 1u);
    EXPECT_EQ(faceuse->GetFace()->GetSurface(), surface);

    IwLoopuse* loopuse = NewLoopuse(faceuse);
    ASSERT_TRUE(loopuse);
    EXPECT_EQ(loopuse->GetFaceuse(), faceuse);
    EXPECT_EQ(faceuse->GetFace()->GetLoopCount(), 1u);

    IwVertex* v0 = brep->NewVertex({0, 0, 0}, 1e-6);
    IwVertex* v1 = brep->NewVertex({1, 0, 0}, 1e-6);
    IwEdge* edge =
        brep->NewEdge(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3), IwExtent1d(0, 1), v0, v1, 1e-6);
    IwEdgeuse* use = NewEdgeuse(loopuse, edge, IW_OT_SAME, nullptr);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->GetLoopuse(), loopuse);
    EXPECT_EQ(use->GetEdge(), edge);
    ASSERT_TRUE(use->GetMate());
    EXPECT_EQ(use->GetMate()->GetOrientation(), IW_OT_OPPOSITE);
    IwVertexuse* vertexuse = NewVertexuse(use);
    ASSERT_TRUE(vertexuse);
    EXPECT_EQ(vertexuse->GetVertex(), v0);
    EXPECT_EQ(NewVertexuse(use), vertexuse);

    // The other side's loop-use, another B-rep's edge, an unknown orientation, null owners.
    IwVertex* w0 = other->NewVertex({0, 0, 0}, 1e-6);
    IwVertex* w1 = other->NewVertex({1, 0, 0}, 1e-6);
    IwEdge* foreign =
        other->NewEdge(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3), IwExtent1d(0, 1), w0, w1, 1e-6);
    EXPECT_EQ(NewEdgeuse(loopuse->GetOtherLoopuse(), edge, IW_OT_SAME, nullptr), nullptr);
    EXPECT_EQ(NewEdgeuse(loopuse, foreign, IW_OT_SAME, nullptr), nullptr);
    EXPECT_EQ(NewEdgeuse(loopuse, edge, IW_OT_UNKNOWN, nullptr), nullptr);
    EXPECT_EQ(loopuse->GetEdgeuseCount(), 1u);
    EXPECT_EQ(NewFaceuse(nullptr, nullptr), nullptr);
    EXPECT_EQ(NewFaceuse(shell, nullptr), nullptr);
    EXPECT_EQ(NewLoopuse(nullptr), nullptr);
    EXPECT_EQ(NewVertexuse(nullptr), nullptr);
    EXPECT_EQ(brep->GetFaceCount(), 1u);
    // Faces own their surfaces here: no face group can be made.
    EXPECT_EQ(NewCFace(faceuse->GetFace(), faceuse->GetFace()), nullptr);
}

// A surface record laid out in one block of the computed size holds its net and knots inside the block,
// takes a copy of a surface of the same sizes, and refuses a block too small or bad sizes.
TEST(KernelCreators, NurbSurfaceRecordFitsInItsComputedSize) {
    const int udegree = 3, vdegree = 2;
    const int32_t nuLast = 5, nvLast = 3; // 6 × 4 control points
    const size_t size = ComputeNurbSurfaceSize(udegree, vdegree, nuLast, nvLast);
    const size_t values = 4 * 6 * 4 + (6 + 4) + (4 + 3);
    EXPECT_GE(size, sizeof(gw_surface) + values * sizeof(double));
    EXPECT_LT(size, sizeof(gw_surface) + values * sizeof(double) + alignof(std::max_align_t));

    void* block = std::aligned_alloc(alignof(std::max_align_t), (size + 63) / 64 * 64);
    ASSERT_TRUE(block);
    gw_surface* record = InitNurbSurfaceMemory(block, size, udegree, vdegree, nuLast, nvLast, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->nu, 6);
    EXPECT_EQ(record->nv, 4);
    EXPECT_EQ(record->uknots.Count(), 10);
    EXPECT_EQ(record->vknots.Count(), 7);
    EXPECT_EQ(record->Point(5, 3)[3], 1.0);
    const char* begin = static_cast<const char*>(block);
    const char* lastKnot = reinterpret_cast<const char*>(record->vknots.values + record->vknots.Count());
    EXPECT_LE(lastKnot, begin + size);
    EXPECT_EQ(ComputeNurbSurfaceSizeOf(*record), size);

    gw_Bracket bracket;
    gw_surface* source = bracket.AllocSurface(6, 4, udegree, vdegree, true);
    ASSERT_TRUE(source);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) {
            double* p = source->Point(i, j);
            p[0] = i, p[1] = j, p[2] = i * j, p[3] = 1 + 0.1 * j;
        }
    for (int k = 0; k < source->uknots.Count(); ++k)
        source->uknots.values[k] = k;
    ASSERT_TRUE(CopyNurbSurface(*source, *record));
    EXPECT_EQ(record->Point(4, 2)[2], 8.0);
    EXPECT_EQ(record->uknots.values[9], 9.0);
    gw_surface* smaller = bracket.AllocSurface(5, 4, udegree, vdegree, true);
    EXPECT_FALSE(CopyNurbSurface(*smaller, *record));

    EXPECT_EQ(InitNurbSurfaceMemory(block, size - 1, udegree, vdegree, nuLast, nvLast, true), nullptr);
    EXPECT_EQ(InitNurbSurfaceMemory(nullptr, size, udegree, vdegree, nuLast, nvLast, true), nullptr);
    EXPECT_EQ(ComputeNurbSurfaceSize(0, vdegree, nuLast, nvLast), 0u);
    EXPECT_EQ(ComputeNurbSurfaceSize(udegree, vdegree, udegree - 1, nvLast),
              0u); // fewer points than an order
    std::free(block);
}

// The kernel objects of a box lead back to its face, edge curve segments and B-rep object by kind; a
// kernel object wrapped by another kind, or by none, leads nowhere.
TEST(KernelLinks, KernelObjectsLeadBackToTheirObjectsByKind) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    ASSERT_TRUE(box);
    IwBrep* brep = box->GetIwBrep();
    EXPECT_EQ(GetBRepOfKernelObject(brep), box.Get());
    EXPECT_EQ(GetFaceOfKernelObject(brep), nullptr);
    EXPECT_EQ(GetCurveSegmentOfKernelObject(brep), nullptr);
    for (Face* face : box->GetFaces()) {
        EXPECT_EQ(GetFaceOfKernelObject(face->GetIwFace()), face);
        EXPECT_EQ(GetBRepOfKernelObject(face->GetIwFace()), nullptr);
    }
    ASSERT_EQ(brep->GetEdgeCount(), 12u);
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        EXPECT_EQ(GetEdgeCurveObject(edge), edge->GetCurve());
        CurveSegment* segment = GetEdgeCurveSegment(edge);
        ASSERT_TRUE(segment) << i;
        EXPECT_EQ(segment->GetIwCurve(), edge->GetCurve());
        Curve* parent = GetEdgeParentObject(edge);
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->GetEdge(), edge);
        EXPECT_EQ(GetEdgeCurveParentObject(edge), parent);
    }
    std::unique_ptr<IwBSplineCurve> loose(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    EXPECT_EQ(GetCurveSegmentOfKernelObject(loose.get()), nullptr);
    EXPECT_EQ(GetCurveSegmentOfKernelObject(nullptr), nullptr);
    EXPECT_EQ(GetFaceOfKernelObject(nullptr), nullptr);
    EXPECT_EQ(GetBRepOfKernelObject(nullptr), nullptr);
    EXPECT_EQ(GetEdgeCurveObject(nullptr), nullptr);
    EXPECT_EQ(GetEdgeCurveSegment(nullptr), nullptr);
    EXPECT_EQ(GetEdgeParentObject(nullptr), nullptr);
}

// An edge without its own curve answers the copy recorded for it; clearing the link forgets it, and the
// copy stays its maker's.
TEST(KernelLinks, EdgeCurveLinkStandsInForACurveTheEdgeDoesNotOwn) {
    std::unique_ptr<IwBrep> brep(CopyBrep(nullptr));
    IwVertex* v0 = brep->NewVertex({0, 0, 0}, 1e-6);
    IwVertex* v1 = brep->NewVertex({1, 0, 0}, 1e-6);
    IwEdge* edge = brep->NewEdge(nullptr, IwExtent1d(0, 1), v0, v1, 1e-6);
    ASSERT_TRUE(edge);
    EXPECT_EQ(GetEdgeCurveObject(edge), nullptr);
    std::unique_ptr<IwBSplineCurve> copy(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    CurveRef object(CreateCurveObjectFromIwCurve(copy.get(), nullptr, true, true));
    ASSERT_TRUE(object);
    SetEdgeCurveLink(edge, copy.get());
    EXPECT_EQ(GetEdgeCurveObject(edge), copy.get());
    EXPECT_EQ(GetEdgeCurveSegment(edge), object->GetSegments().front().Get());
    EXPECT_EQ(GetEdgeParentObject(edge), object.Get());
    SetEdgeCurveLink(edge, nullptr);
    EXPECT_EQ(GetEdgeCurveObject(edge), nullptr);
    SetEdgeCurveLink(nullptr, copy.get()); // nothing to link: no effect
    EXPECT_EQ(copy->GetOwner(), nullptr);
}

// A curve object over a kernel curve it does not own unlinks the curve when it goes, so the curve leads to
// no object; one that owns its curves takes them with it, links and all.
TEST(KernelLinks, ReleasedCurveObjectLeavesNoLinkOnACurveThatLivesOn) {
    std::unique_ptr<IwBSplineCurve> kept(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    {
        CurveRef borrowing(CreateCurveObjectFromIwCurve(kept.get(), nullptr, true, true));
        ASSERT_TRUE(borrowing);
        EXPECT_EQ(GetCurveSegmentOfKernelObject(kept.get()), borrowing->GetSegments().front().Get());
        const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}};
        CurveRef owning(CreatePolylineObject(points, 4));
        ASSERT_TRUE(owning);
        ASSERT_EQ(owning->GetSegmentCount(), 3u);
        for (const CComClassPtr<CurveSegment>& segment : owning->GetSegments())
            EXPECT_EQ(GetCurveSegmentOfKernelObject(segment->GetIwCurve()), segment.Get());
    }
    EXPECT_EQ(GetCurveSegmentOfKernelObject(kept.get()), nullptr);
    EXPECT_EQ(GetGeomObjectOfKernelObject(kept.get()), nullptr);
}

// A kernel curve keeps naming its curve-segment object through edits made in place; a copy or a copied
// B-rep's edge curve names none, and the original keeps its link.
TEST(KernelLinks, ACurvesLinkLastsThroughEditsInPlaceAndNoCopyTakesIt) {
    std::unique_ptr<IwBSplineCurve> kept(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    CurveRef borrowing(CreateCurveObjectFromIwCurve(kept.get(), nullptr, true, true));
    ASSERT_TRUE(borrowing);
    CurveSegment* segment = borrowing->GetSegments().front().Get();
    struct Case {
        const char* name;
        // The curve to look at afterwards, and whether it is still the linked one.
        std::function<IwCurve*(IwBSplineCurve&, std::unique_ptr<IwCurve>&)> run;
        bool linked;
    };
    const Case cases[] = {
        {"moved in place",
         [](IwBSplineCurve& c, std::unique_ptr<IwCurve>&) {
             c.Transform(IwTransform::Translation(IwVector3d(0, 2, 0)));
             return &c;
         },
         true},
        {"reparameterised in place",
         [](IwBSplineCurve& c, std::unique_ptr<IwCurve>&) {
             c.EditParameterization(IwExtent1d(0, 5));
             return &c;
         },
         true},
        {"copied by the kernel",
         [](IwBSplineCurve& c, std::unique_ptr<IwCurve>& made) {
             IwCurve* copy = nullptr;
             EXPECT_EQ(c.Copy(c.GetContext(), copy), IW_SUCCESS);
             made.reset(copy);
             return copy;
         },
         false},
        {"copied as a B-spline",
         [](IwBSplineCurve& c, std::unique_ptr<IwCurve>& made) {
             made.reset(CopyBSplineCurve(&c));
             return made.get();
         },
         false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IwCurve> made;
        IwCurve* looked = c.run(*kept, made);
        ASSERT_TRUE(looked) << c.name;
        EXPECT_EQ(GetCurveSegmentOfKernelObject(looked), c.linked ? segment : nullptr) << c.name;
        EXPECT_EQ(GetCurveSegmentOfKernelObject(kept.get()), segment) << c.name;
    }

    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    ASSERT_TRUE(box);
    std::unique_ptr<IwBrep> copy(CopyBrep(box->GetIwBrep()));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->GetEdgeCount(), box->GetIwBrep()->GetEdgeCount());
    for (size_t i = 0; i < copy->GetEdgeCount(); ++i) {
        EXPECT_EQ(GetGeomObjectOfKernelObject(copy->GetEdge(i)->GetCurve()), nullptr) << i;
        EXPECT_EQ(GetEdgeCurveSegment(box->GetIwBrep()->GetEdge(i)),
                  box->GetEdgeCurves()[i]->GetSegments().front().Get())
            << i;
    }
}

// Kind tests on the B-rep shapes: a box is a manifold solid whose edges are all joined; a plane is an open
// single face with four naked edges; a cylinder's side has a seam; free curves are none of these.
TEST(ObjectKindsOfShapes, SolidsOpenFacesSeamsAndLaminaEdges) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    BRepRef plane(CreatePlaneObject(BaseParamPlane<double>(), 2, 1));
    BRepRef cylinder(CreateCylinderObject(BaseParamPlane<double>(), 1, 2));
    CurveRef line(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    ASSERT_TRUE(box && plane && cylinder && line);
    struct Case {
        const char* name;
        BRep* brep;
        bool solid, singleFace;
        size_t lamina, seams;
    } cases[] = {{"box", box.Get(), true, false, 0, 0},
                 {"plane", plane.Get(), false, true, 4, 0},
                 {"cylinder", cylinder.Get(), true, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsManifoldSolidBRep(c.brep), c.solid);
        EXPECT_EQ(IsOpenBRep(c.brep), !c.solid);
        EXPECT_EQ(IsSolidObject(c.brep), c.solid);
        EXPECT_EQ(IsOpenBRepObject(c.brep), !c.solid);
        EXPECT_EQ(IsSolidInterface(ToIVynGeomObject(c.brep)), c.solid);
        EXPECT_EQ(IsOpenBRepInterface(ToIVynGeomObject(c.brep)), !c.solid);
        EXPECT_EQ(IsSingleFaceBRep(c.brep), c.singleFace);
        EXPECT_EQ(IsSingleFaceBRepObject(c.brep), c.singleFace);
        EXPECT_EQ(IsSingleFaceBRepInterface(ToIVynGeomObject(c.brep)), c.singleFace);
        EXPECT_EQ(GetFirstFace(c.brep), c.brep->GetFaces().front());
        EXPECT_EQ(GetFirstFaceOf(c.brep), c.brep->GetFaces().front());
        EXPECT_EQ(GetFirstFaceOfInterface(ToIVynGeomObject(c.brep)), c.brep->GetFaces().front());
        size_t lamina = 0, seams = 0, joined = 0;
        for (Curve* edge : c.brep->GetEdgeCurves()) {
            lamina += IsEdgeLamina(edge);
            seams += IsEdgeSeam(edge);
            joined += IsJoinedEdgeCurve(edge);
            EXPECT_EQ(AsCurve(edge), edge);
            EXPECT_EQ(QueryCurve(ToIVynGeomObject(edge)), edge);
            CurveSegment* segment = edge->GetSegments().front().Get();
            EXPECT_EQ(AsCurveSegment(segment), segment);
            EXPECT_EQ(QueryCurveSegment(ToIVynGeomObject(segment)), segment);
            EXPECT_EQ(AsCurve(segment), nullptr);
            EXPECT_EQ(AsCurveSegment(edge), nullptr);
        }
        EXPECT_EQ(lamina, c.lamina);
        EXPECT_EQ(seams, c.seams);
        EXPECT_EQ(joined, c.brep->GetEdgeCurves().size() - c.lamina);
    }
    // A free curve is no edge and no B-rep; null answers false or null throughout.
    EXPECT_FALSE(IsEdgeLamina(line.Get()));
    EXPECT_FALSE(IsEdgeSeam(line.Get()));
    EXPECT_FALSE(IsJoinedEdgeCurve(line.Get()));
    EXPECT_FALSE(IsSolidObject(line.Get()));
    EXPECT_FALSE(IsOpenBRepObject(line.Get()));
    EXPECT_FALSE(IsSingleFaceBRepObject(line.Get()));
    EXPECT_FALSE(IsSingleFaceBRepInterface(ToIVynGeomObject(line.Get())));
    EXPECT_EQ(GetFirstFaceOf(line.Get()), nullptr);
    EXPECT_EQ(AsCurve(box.Get()), nullptr);
    EXPECT_EQ(QueryCurve(ToIVynGeomObject(box.Get())), nullptr);
    EXPECT_FALSE(IsManifoldSolidBRep(nullptr));
    EXPECT_FALSE(IsOpenBRep(nullptr));
    EXPECT_FALSE(IsSingleFaceBRep(nullptr));
    EXPECT_EQ(GetFirstFace(nullptr), nullptr);
    EXPECT_EQ(AsCurve(nullptr), nullptr);
    EXPECT_EQ(QueryCurveSegment(nullptr), nullptr);
}

} // namespace
