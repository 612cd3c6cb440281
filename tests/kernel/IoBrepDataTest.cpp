// The database form of B-reps and curves: exact round trips over the shape table, attributes that
// persist, and damaged blocks that fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwLine.h"
#include "kernel/geom/IwOffsetSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctCurve.h"
#include "tests/kernel/TopoTestShapes.h"

using namespace topotest;

namespace {

// Carries a B-rep through both halves of the writing side: FromBrep fills the data object and the
// shared attribute list, then WriteToDB puts both into a memory stream. The same attrs must go to
// both calls. The checks are EXPECT because gtest's fatal ASSERT forms need a void function, so
// after a failure the caller still gets whatever bytes were written.
std::vector<uint8_t> WriteBlock(const IwBrep& crBrep) {
    IwBrepData data;
    IwTArray<IwAttribute*> attrs;
    EXPECT_EQ(data.FromBrep(crBrep, attrs), IW_SUCCESS);
    IwMemoryDatabaseIO io;
    IwMapPtrToPtr map(100);
    EXPECT_EQ(data.WriteToDB(GetKernelContext(), 40, attrs, map, io), IW_SUCCESS);
    return io.GetBytes();
}

// The B-rep read from a block, or null with the failing status in rStatus.
std::unique_ptr<IwBrep> ReadBlock(const std::vector<uint8_t>& crBytes, IwStatus& rStatus) {
    // The value 40 and an empty attribute list match what WriteBlock passes. ReadFromDB fills
    // attrs along with the data, and MakeTopologyFromData needs that same list afterwards to
    // attach the attributes.
    IwMemoryDatabaseIO io(crBytes);
    IwTArray<IwAttribute*> attrs;
    IwBrepData* pData = nullptr;
    rStatus = IwBrepData::ReadFromDB(GetKernelContext(), 40, attrs, pData, io);
    if (rStatus != IW_SUCCESS)
        return nullptr;
    // Takes ownership as soon as the read has succeeded, so the data object is freed on both ways
    // out below. The B-rep returned therefore outlives the data it was built from.
    std::unique_ptr<IwBrepData> pOwned(pData);
    auto pBrep = std::make_unique<IwBrep>(GetKernelContext());
    rStatus = pBrep->MakeTopologyFromData(*pData, attrs, 0, 0);
    // The explicit move is needed: the conditional expression is not a plain returned local, so
    // without it the unique_ptr would have to be copied, which does not compile. A failed build
    // drops the half-made B-rep here.
    return rStatus == IW_SUCCESS ? std::move(pBrep) : nullptr;
}

// The largest distance between the two B-reps' surfaces, edge curves and UV curves at sample parameters;
// infinity when kinds or structure differ.
double GeometryDistance(const IwBrep& a, const IwBrep& b) {
    // Infinity passes through std::max, so one mismatch found by the curves lambda decides the
    // whole result, and a caller's test against 1e-12 fails whatever the other distances are.
    const double kDiffer = std::numeric_limits<double>::infinity();
    double d = 0;
    // Compares two curves over one interval, that of the first B-rep's edge. Two null curves count
    // as equal, so an edge without a curve matches another without one, while a null against a
    // curve gives infinity.
    auto curves = [&](const IwCurve* p, const IwCurve* q, const IwExtent1d& ivl) {
        if (!p || !q)
            return (p == q) ? 0.0 : kDiffer;
        if (p->GetType() != q->GetType() || p->GetDim() != q->GetDim())
            return kDiffer;
        double m = 0;
        // The fractions include both ends: on an interval from 0 to 5 the parameters are 0, 1.5,
        // 3.5 and 5. With one derivative asked for, x[0] is the point and x[1] the first
        // derivative, so a curve of the same shape but another parametrization also shows up as a
        // distance.
        for (double s : {0.0, 0.3, 0.7, 1.0}) {
            IwVector3d x[2], y[2];
            p->Evaluate(ivl.Evaluate(s), 1, IW_EVAL_FROM_ABOVE, x);
            q->Evaluate(ivl.Evaluate(s), 1, IW_EVAL_FROM_ABOVE, y);
            m = std::max({m, (x[0] - y[0]).Length(), (x[1] - y[1]).Length()});
        }
        return m;
    };
    // Edges are paired by index, and so are the faces, loops and edge uses below. The measure thus
    // also needs the order to be kept; the same geometry stored in another order gives a large
    // distance. The second B-rep must have at least as many edges and faces as the first.
    for (size_t i = 0; i < a.GetEdgeCount(); ++i)
        d = std::max(d,
                     curves(a.GetEdge(i)->GetCurve(), b.GetEdge(i)->GetCurve(), a.GetEdge(i)->GetInterval()));
    for (size_t i = 0; i < a.GetFaceCount(); ++i) {
        const IwFace* fa = a.GetFace(i);
        const IwFace* fb = b.GetFace(i);
        if (fa->GetSurface()->GetType() != fb->GetSurface()->GetType())
            return kDiffer;
        // The domain comes from the first face and the same UV point goes to both surfaces. Three
        // fractions in u by two in v give six points a face, all inside the domain and off its
        // borders.
        const IwExtent2d& dom = fa->GetUVDomain();
        for (double s : {0.1, 0.5, 0.9})
            for (double t : {0.2, 0.8}) {
                IwPoint2d uv(dom.GetUInterval().Evaluate(s), dom.GetVInterval().Evaluate(t));
                IwPoint3d p, q;
                fa->GetSurface()->EvaluatePoint(uv, p);
                fb->GetSurface()->EvaluatePoint(uv, q);
                d = std::max(d, (p - q).Length());
            }
        IwTArray<IwLoopuse*> la, lb;
        fa->GetUpwardLoopuses(la);
        fb->GetUpwardLoopuses(lb);
        if (la.GetSize() != lb.GetSize())
            return kDiffer;
        for (size_t k = 0; k < la.GetSize(); ++k) {
            IwTArray<IwEdgeuse*> ua, ub;
            la[k]->GetEdgeuses(ua);
            lb[k]->GetEdgeuses(ub);
            if (ua.GetSize() != ub.GetSize())
                return kDiffer;
            for (size_t u = 0; u < ua.GetSize(); ++u) {
                if (ua[u]->GetOrientation() != ub[u]->GetOrientation())
                    return kDiffer;
                // UV trim curves are sampled over the interval of their 3D edge, as the two share
                // a parameter range. Working per edge use rather than per edge matters on a seam,
                // where one edge is used twice by the same face with a different UV curve each
                // time.
                d = std::max(d, curves(ua[u]->GetUVTrimCurve(), ub[u]->GetUVTrimCurve(),
                                       ua[u]->GetEdge()->GetInterval()));
            }
        }
    }
    return d;
}

// Rounds one edge of a 10 unit cube with radius 2, which adds a blend face to the six planes.
// MapShapes lists an edge shared by two faces once, and the map counts from 1, so edges(1) is its
// first entry.
TopoDS_Shape FilletedBox() {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    BRepFilletAPI_MakeFillet mk(box);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(box, TopAbs_EDGE, edges);
    mk.Add(2.0, TopoDS::Edge(edges(1)));
    return mk.Shape();
}

// A named way to make a shape. The shape is built when the test runs, not while the tests are
// being registered, so a failing builder affects its own case. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct IoCase {
    const char* szName;
    std::function<TopoDS_Shape()> make;
};

class IoBrepRoundTripTest : public ::testing::TestWithParam<IoCase> {};

// Checks the round trip from several sides, since one alone could miss a loss: counts and links
// for structure, tags for attributes, sampled distances for geometry, and OpenCASCADE's own
// analyzer for validity. The tags go on before writing, so that an attribute landing on the wrong
// entity is seen.
TEST_P(IoBrepRoundTripTest, ReadsBackWhatWasWritten) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pOriginal(FromTopoDS(ctx, GetParam().make()));
    ASSERT_TRUE(pOriginal);
    Tag(*pOriginal);
    std::vector<uint8_t> bytes = WriteBlock(*pOriginal);

    IwStatus eStatus;
    std::unique_ptr<IwBrep> pRead = ReadBlock(bytes, eStatus);
    ASSERT_TRUE(pRead) << eStatus;
    EXPECT_EQ(CountsOf(*pRead), CountsOf(*pOriginal));
    EXPECT_EQ(CheckLinks(*pRead), "");
    EXPECT_EQ(pRead->IsManifoldSolid(), pOriginal->IsManifoldSolid());
    EXPECT_EQ(TagsOf(*pRead), TagsOf(*pOriginal));
    EXPECT_EQ(pRead->GetTolerance(), pOriginal->GetTolerance());
    EXPECT_LT(GeometryDistance(*pOriginal, *pRead), 1e-12);
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pRead).m_sShape).IsValid());
    // Writing what was read gives the same bytes: nothing was lost or reordered.
    EXPECT_EQ(WriteBlock(*pRead), bytes);
}

// The shapes cover different structure and surface kinds: a seam edge used twice by one face, the
// poles of a sphere, where an edge shrinks to a point, cones and tori, a blend face, and a box
// whose planes and lines have been turned into B-splines.
INSTANTIATE_TEST_SUITE_P(
    Shapes, IoBrepRoundTripTest,
    ::testing::Values(
        IoCase{"Box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }},
        IoCase{
            "CylinderWithSeam",
            [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape(); }},
        IoCase{"SphereWithPoles", [] { return BRepPrimAPI_MakeSphere(4).Shape(); }},
        IoCase{"FaceWithHole", FaceWithHole}, IoCase{"ShellWithReversedFace", ShellWithReversedFace},
        IoCase{"BoxesSharingAnEdge", BoxesSharingAnEdge},
        IoCase{"Cone", [] { return BRepPrimAPI_MakeCone(3, 1, 4).Shape(); }},
        IoCase{"Torus", [] { return BRepPrimAPI_MakeTorus(5, 1).Shape(); }},
        IoCase{"FilletedBox", FilletedBox},
        IoCase{"NurbsBox",
               [] { return BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeBox(3, 4, 5).Shape()).Shape(); }}),
    [](const auto& info) { return std::string(info.param.szName); });

// Every attribute that persists comes back; pointer attributes do not; shared records stay shared.
TEST(IoBrepAttributesTest, PersistentAttributesSurviveAndRecordsStayShared) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 2, 3).Shape()));
    ASSERT_TRUE(pBrep);
    // One record is held by two attributes, on the B-rep and on face 0, and a second record by an
    // attribute on face 1. The block has to keep which attributes share a record, not just the
    // contents of the records.
    auto shared = std::make_shared<PropertyRecord>(PropertyRecord{{7, 8, 9}, 1});
    auto other = std::make_shared<PropertyRecord>(PropertyRecord{{5}, 0});
    pBrep->AddAttribute(new PropertyRecordAttribute(shared));
    pBrep->GetFace(0)->AddAttribute(new PropertyRecordAttribute(shared));
    pBrep->GetFace(1)->AddAttribute(new PropertyRecordAttribute(other));
    pBrep->GetFace(2)->AddAttribute(new ReversedAttribute(true));
    pBrep->GetFace(2)->GetSurface()->AddAttribute(new InsetSideAttribute(-1.5));
    pBrep->GetEdge(3)->GetCurve()->AddAttribute(new CutterAttribute(4));
    pBrep->GetEdge(3)->GetCurve()->AddAttribute(new StoredIdAttribute({9, 8, 7, 6}));
    // These two hold addresses of objects in memory, which mean nothing once the block is read
    // elsewhere. The read side below expects both to be absent.
    pBrep->GetFace(4)->AddAttribute(new GeometryObjectAttribute(pBrep.get()));
    pBrep->GetFace(4)->AddAttribute(new SourceObjectAttribute(pBrep->GetFace(4)));
    // An offset surface at distance 0 keeps the face's geometry.
    IwSurface* pPlane = pBrep->GetFace(5)->GetSurface()->GetType() == IW_PLANE
                            ? pBrep->GetFace(5)->SetSurface(nullptr)
                            : nullptr;
    // Face 5 must have had a plane, which SetSurface(nullptr) has taken off the face and handed
    // back. It is detached before being wrapped so that it does not belong to the face and to the
    // offset surface at once.
    ASSERT_TRUE(pPlane);
    pBrep->GetFace(5)->SetSurface(new IwOffsetSurface(ctx, pPlane, 0.0));

    IwStatus eStatus;
    std::unique_ptr<IwBrep> pRead = ReadBlock(WriteBlock(*pBrep), eStatus);
    ASSERT_TRUE(pRead) << eStatus;
    auto recordOf = [](const IwObject* p) {
        auto* a = FindProgramAttribute<PropertyRecordAttribute>(p, IW_ATTR_PROPERTY_RECORD);
        return a ? a->GetRecord() : nullptr;
    };
    // The comparison below is of record pointers, not contents, and two missing records would
    // compare equal. This check therefore has to come first.
    ASSERT_TRUE(recordOf(pRead.get()));
    EXPECT_EQ(recordOf(pRead.get()), recordOf(pRead->GetFace(0)));
    EXPECT_EQ(recordOf(pRead->GetFace(0))->items, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(recordOf(pRead->GetFace(0))->flag, 1);
    ASSERT_TRUE(recordOf(pRead->GetFace(1)));
    // Separate records must stay separate too: a reader that gave every attribute the same record
    // would pass the sharing check above but fail here.
    EXPECT_NE(recordOf(pRead->GetFace(1)), recordOf(pRead->GetFace(0)));
    EXPECT_EQ(recordOf(pRead->GetFace(1))->items, (std::vector<uint32_t>{5}));
    auto* pReversed = FindProgramAttribute<ReversedAttribute>(pRead->GetFace(2), IW_ATTR_REVERSED);
    ASSERT_TRUE(pReversed);
    EXPECT_TRUE(pReversed->GetValue());
    auto* pInset =
        FindProgramAttribute<InsetSideAttribute>(pRead->GetFace(2)->GetSurface(), IW_ATTR_INSET_SIDE);
    ASSERT_TRUE(pInset);
    EXPECT_EQ(pInset->GetSide(), -1.5);
    auto* pCutter = FindProgramAttribute<CutterAttribute>(pRead->GetEdge(3)->GetCurve(), IW_ATTR_CUTTER);
    ASSERT_TRUE(pCutter);
    EXPECT_EQ(pCutter->GetMarker(), 4);
    auto* pId = FindProgramAttribute<StoredIdAttribute>(pRead->GetEdge(3)->GetCurve(), IW_ATTR_STORED_ID);
    ASSERT_TRUE(pId);
    EXPECT_EQ(pId->GetWords(), (std::array<uint32_t, 4>{9, 8, 7, 6}));
    EXPECT_FALSE(pRead->GetFace(4)->FindAttribute(IW_ATTR_GEOMETRY_OBJECT));
    EXPECT_FALSE(pRead->GetFace(4)->FindAttribute(IW_ATTR_SOURCE_OBJECT));
    ASSERT_EQ(pRead->GetFace(5)->GetSurface()->GetType(), IW_OFFSET_SURFACE);
    EXPECT_LT(GeometryDistance(*pBrep, *pRead), 1e-12);
}

// A B-rep read from a block holds its topology together in one pool; what is made in it lives on through
// edits, and through moves into another B-rep that outlives the one read (both orders of going).
TEST(IoBrepPoolTest, EntitiesOfAReadBrepOutliveItWhereverTheyGo) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBox(FromTopoDS(ctx, BRepPrimAPI_MakeBox(10, 20, 30).Shape()));
    std::unique_ptr<IwBrep> pCylinder(FromTopoDS(ctx, BRepPrimAPI_MakeCylinder(3, 7).Shape()));
    ASSERT_TRUE(pBox && pCylinder);
    const std::vector<uint8_t> box = WriteBlock(*pBox), cylinder = WriteBlock(*pCylinder);
    IwStatus eStatus;
    std::unique_ptr<IwBrep> pA = ReadBlock(box, eStatus), pB = ReadBlock(cylinder, eStatus);
    ASSERT_TRUE(pA && pB);
    for (const IwBrep* p : {pA.get(), pB.get()}) {
        // Establishes the starting state the rest relies on: entities of each kind made by the
        // read, uses included, lie in the pool of their own B-rep. Without it the moves below
        // would not exercise pooled entities at all.
        EXPECT_TRUE(p->PoolHolds(p->GetVertex(0)) && p->PoolHolds(p->GetEdge(0)) &&
                    p->PoolHolds(p->GetFace(0)));
        EXPECT_TRUE(p->PoolHolds(p->GetFace(0)->GetFaceuse(1)));
        EXPECT_TRUE(p->PoolHolds(p->GetEdge(0)->GetEdgeuse(0)));
    }
    // Edits mix pooled and new entities: a split edge, a face deleted, its edges and vertices with it.
    IwVertex* pVertex = nullptr;
    IwEdge* pNewEdge = nullptr;
    ASSERT_EQ(
        pA->MakeVertexSplitEdge(pA->GetEdge(0), pA->GetEdge(0)->GetInterval().GetMid(), pVertex, pNewEdge),
        IW_SUCCESS);
    // The edge made by the split is allocated outside the pool, so pA now mixes both kinds of
    // storage, and the merge that follows has to carry both over.
    EXPECT_FALSE(pA->PoolHolds(pNewEdge));
    // The counts are kept now because the merge takes the topology out of pA and pA is then
    // destroyed. They include the vertex and edge added by the split.
    const Counts split = CountsOf(*pA);
    EXPECT_EQ(CheckLinks(*pA), "");

    // The merged B-rep outlives the one read; then a B-rep read into a non-empty one, and the reader goes
    // first again.
    auto pMerged = std::make_unique<IwBrep>(ctx);
    // After the merge pA is destroyed on purpose before anything is looked at, so a link still
    // leading into it would be followed by the checks below. PoolHolds then shows that the storage
    // of the moved faces went along with them to pMerged.
    ASSERT_EQ(pMerged->MergeBrep(pA.get()), IW_SUCCESS);
    pA.reset();
    EXPECT_EQ(CountsOf(*pMerged), split);
    EXPECT_EQ(CheckLinks(*pMerged), "");
    EXPECT_TRUE(pMerged->PoolHolds(pMerged->GetFace(0)));
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*pMerged).m_sShape).IsValid());
    const Counts cylinderCounts = CountsOf(*pB);
    // Here the target already holds the split box. Its counts afterwards must be those of the
    // cylinder alone, so the old topology has to go and not be added to. As before, the source is
    // destroyed before the checks.
    ASSERT_EQ(pMerged->ReplaceTopology(pB.get()), IW_SUCCESS);
    pB.reset();
    EXPECT_EQ(CountsOf(*pMerged), cylinderCounts);
    EXPECT_EQ(CheckLinks(*pMerged), "");
    // Deletes a pooled face from a B-rep that did not allocate it, the case where releasing an
    // entity and releasing its pool could get in each other's way.
    ASSERT_EQ(pMerged->DeleteFace(pMerged->GetFace(0)), IW_SUCCESS);
    EXPECT_EQ(CheckLinks(*pMerged), "");

    // Read into a B-rep that holds topology: built aside, then moved in, the aside B-rep gone at once.
    IwMemoryDatabaseIO io(box);
    IwTArray<IwAttribute*> attrs;
    IwBrepData* pData = nullptr;
    ASSERT_EQ(IwBrepData::ReadFromDB(ctx, 40, attrs, pData, io), IW_SUCCESS);
    std::unique_ptr<IwBrepData> pOwned(pData);
    ASSERT_EQ(pMerged->MakeTopologyFromData(*pData, attrs, 0, 0), IW_SUCCESS);
    EXPECT_EQ(CountsOf(*pMerged), CountsOf(*pBox));
    EXPECT_EQ(CheckLinks(*pMerged), "");
    // The bytes match those of the untouched box, so nothing of the merge, the replacement or the
    // deletion has stayed behind in pMerged, neither in order nor in attributes.
    EXPECT_EQ(WriteBlock(*pMerged), box);
}

// A block cut short anywhere, or whose payload is cut short under a header that agrees, builds nothing.
TEST(IoBrepDamageTest, TruncationAtEveryByteFails) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(
        FromTopoDS(ctx, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape()));
    Tag(*pBrep);
    std::vector<uint8_t> bytes = WriteBlock(*pBrep);
    // The header takes 16 bytes and holds the payload size as a 32-bit number at offset 12, which
    // is the field the tests here rewrite.
    const size_t kHeader = 16;
    ASSERT_GT(bytes.size(), kHeader);
    for (size_t n = 0; n < bytes.size(); ++n) {
        IwStatus eStatus;
        // First kind of cut: the header still claims the full payload, or is itself incomplete.
        // The loop stops one short of the full size, since the whole block would read well.
        EXPECT_FALSE(ReadBlock(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), eStatus)) << n;
        EXPECT_NE(eStatus, IW_SUCCESS);
        // Below 16 bytes there is no complete size field to patch, and n - kHeader would wrap
        // around, being unsigned.
        if (n < kHeader)
            continue;
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        // Second kind of cut: the size is made to agree, so that a cut at n = 100 claims 84 bytes.
        // The check of the frame then passes and the decoding of the payload itself has to notice
        // the missing end.
        uint32_t size = uint32_t(n - kHeader);
        std::memcpy(cut.data() + 12, &size, 4);
        EXPECT_FALSE(ReadBlock(cut, eStatus)) << n;
    }
}

// Damaged data leave the B-rep they were to go into as it was, whether it was empty (built in place) or held
// a shape of its own (kept until the data are read whole); the same B-rep then takes good data.
TEST(IoBrepDamageTest, DamagedDataLeaveTheTargetAsItWas) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pSource(
        FromTopoDS(ctx, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 7).Shape()));
    Tag(*pSource);
    const std::vector<uint8_t> bytes = WriteBlock(*pSource);
    const size_t kHeader = 16;
    // Makes data whose frame agrees with its length but whose payload ends at byte n. ReadFromDB
    // is expected to accept it, so the damage comes to light only in MakeTopologyFromData, the
    // call under test. With n equal to the full size the patch changes nothing and the data are
    // good.
    auto dataOf = [&](size_t n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        uint32_t size = uint32_t(n - kHeader);
        std::memcpy(cut.data() + 12, &size, 4);
        IwMemoryDatabaseIO io(cut);
        IwTArray<IwAttribute*> attrs;
        IwBrepData* pData = nullptr;
        EXPECT_EQ(IwBrepData::ReadFromDB(ctx, 40, attrs, pData, io), IW_SUCCESS) << n;
        return std::unique_ptr<IwBrepData>(pData);
    };
    std::unique_ptr<IwBrep> pHolding(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 2, 3).Shape()));
    // Steps of 7 keep the number of builds down and still cut at varying places within a value:
    // the payload lengths 1, 8, 15, 22 and so on run through all eight remainders of 8.
    for (size_t n = kHeader + 1; n < bytes.size(); n += 7) {
        std::unique_ptr<IwBrepData> pData = dataOf(n);
        ASSERT_TRUE(pData);
        IwTArray<IwAttribute*> attrs;

        // The tolerance 0.25 serves as a marker: if the failed build had already taken over the
        // tolerance from the data, the check below would see another value.
        IwBrep empty(ctx, 0.25);
        EXPECT_NE(empty.MakeTopologyFromData(*pData, attrs, 0, 0), IW_SUCCESS) << n;
        IwTArray<IwRegion*> regions;
        IwTArray<IwShell*> shells;
        empty.GetRegions(regions);
        empty.GetShells(shells);
        EXPECT_EQ(empty.GetFaceCount() + empty.GetEdgeCount() + empty.GetVertexCount(), 0u) << n;
        // An empty B-rep has one region and no shells, so a failed build must leave exactly that,
        // not zero regions and not leftovers from the part that was read.
        EXPECT_EQ(regions.GetSize(), 1u) << n;
        EXPECT_EQ(shells.GetSize(), 0u) << n;
        EXPECT_TRUE(empty.GetAttributes().empty()) << n;
        EXPECT_EQ(empty.GetTolerance(), 0.25) << n;

        // The same box goes through every round, so damage done by any one failed build would
        // still be there in the rounds after it. Six is the face count of the box.
        EXPECT_NE(pHolding->MakeTopologyFromData(*pData, attrs, 0, 0), IW_SUCCESS) << n;
        EXPECT_EQ(pHolding->GetFaceCount(), 6u) << n;
    }
    std::unique_ptr<IwBrepData> pGood = dataOf(bytes.size());
    IwTArray<IwAttribute*> attrs;
    IwBrep reused(ctx, 0.25);
    // The target fails first with data one byte short, so nearly all of the payload has been gone
    // through before the failure. The good data then go into the same object, which shows that no
    // state of the failed build is left in it.
    ASSERT_NE(reused.MakeTopologyFromData(*dataOf(bytes.size() - 1), attrs, 0, 0), IW_SUCCESS);
    ASSERT_EQ(reused.MakeTopologyFromData(*pGood, attrs, 0, 0), IW_SUCCESS);
    EXPECT_LT(GeometryDistance(*pSource, reused), 1e-12);
    EXPECT_EQ(reused.GetTolerance(), pSource->GetTolerance());
    ASSERT_EQ(pHolding->MakeTopologyFromData(*pGood, attrs, 0, 0), IW_SUCCESS);
    EXPECT_LT(GeometryDistance(*pSource, *pHolding), 1e-12);
}

// Damaged bytes give an error or some B-rep, never a crash; damaged counts allocate nothing unbounded.
TEST(IoBrepDamageTest, FlippedBytesAreSurvived) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, BRepPrimAPI_MakeSphere(2).Shape()));
    std::vector<uint8_t> bytes = WriteBlock(*pBrep);
    size_t nFailed = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> bad = bytes;
        // Inverts all eight bits of one byte, so 0x03 becomes 0xFC, and the byte is sure to differ
        // from the original.
        bad[i] ^= 0xFF;
        IwStatus eStatus;
        nFailed += ReadBlock(bad, eStatus) ? 0 : 1;
    }
    // Not every flip can be noticed: one in the low digits of a coordinate gives another valid
    // shape. Asking for more than a quarter of failures shows that the reader does check its
    // input.
    EXPECT_GT(nFailed, bytes.size() / 4);
    // A header claiming a huge payload over a short one fails without reserving it.
    std::vector<uint8_t> huge = bytes;
    // As a size this is 1073741823 bytes, about 1 GB, over a block that is far shorter.
    uint32_t size = 0x3FFFFFFF;
    std::memcpy(huge.data() + 12, &size, 4);
    IwStatus eStatus;
    EXPECT_FALSE(ReadBlock(huge, eStatus));
    EXPECT_NE(eStatus, IW_SUCCESS);
}

struct CurveCase {
    const char* szName;
    std::function<IwCurve*(IwContext&)> make;
};

TEST(IoBrepDamageTest, DirectionsWhoseLengthOverflowsKeepTheirDirection) {
    // A line's direction of huge components: the unit direction must come out of the read, not the
    // null one that dividing by an infinite length gives, which no longer reads once written.
    IwContext& ctx = GetKernelContext();
    const gp_Pnt origin(1, 2, 3);
    std::unique_ptr<IwCurve> pLine(
        new IwOcctCurve(ctx, Handle(Geom_Curve)(new Geom_Line(origin, gp_Dir(0, 0, 1))), 0, 5));
    ASSERT_TRUE(pLine);
    IwMemoryDatabaseIO io;
    IwTArray<IwAttribute*> attrs;
    IwMapPtrToPtr map(100);
    ASSERT_EQ(IwBrepData::WriteCurveToDB(ctx, pLine.get(), 40, attrs, map, io), IW_SUCCESS);
    std::vector<uint8_t> bytes = io.GetBytes();
    // Squaring 1e300 gives 1e600, beyond the largest double of about 1.8e308, so a length computed
    // directly is infinite. The direction is found by its 24 bytes and overwritten in place, which
    // leaves the block's length and framing as they were.
    const double direction[3] = {0, 0, 1}, huge[3] = {1e300, -1e300, 1e300};
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(direction),
                          reinterpret_cast<const uint8_t*>(direction) + sizeof direction);
    ASSERT_NE(at, bytes.end());
    std::memcpy(&*at, huge, sizeof huge);
    // The first pass reads the patched block, the second the block written from the curve the
    // first one read.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        IwMemoryDatabaseIO in(bytes);
        IwCurve* pRead = nullptr;
        ASSERT_EQ(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, pRead, in), IW_SUCCESS);
        std::unique_ptr<IwCurve> pOwned(pRead);
        IwPoint3d p0, p1;
        pRead->EvaluatePoint(0, p0);
        pRead->EvaluatePoint(3, p1);
        // The unit direction is (1, -1, 1) divided by the square root of 3. Going from parameter 0
        // to 3 moves 3 units along it, so each component changes by 3 / sqrt(3) = sqrt(3), about
        // 1.732, with y negative.
        EXPECT_NEAR((p1 - p0).x, std::sqrt(3.0), 1e-12);
        EXPECT_NEAR((p1 - p0).y, -std::sqrt(3.0), 1e-12);
        EXPECT_NEAR((p1 - p0).z, std::sqrt(3.0), 1e-12);
        // What was read writes a block that reads again.
        IwMemoryDatabaseIO out;
        ASSERT_EQ(IwBrepData::WriteCurveToDB(ctx, pRead, 40, attrs, map, out), IW_SUCCESS);
        bytes = out.GetBytes();
    }
}

// A curve record whose values break the curve's rules in a well-framed block: no curve comes back.
TEST(IoCurveDamageTest, RecordsThatAreNoCurveAreRefused) {
    IwContext& ctx = GetKernelContext();
    // A cubic with five control points of four values each: 20 numbers in pts, and 5 + 3 + 1 = 9
    // knots. The fourfold knots at both ends make the range 0 to 2.
    const double knots[] = {0, 0, 0, 0, 0.5, 2, 2, 2, 2};
    const double pts[] = {0, 0, 0, 1, 1, 2, 1, 2, 2, 0, 3, 0.5, 3, 1, 1, 1.5, 4, 4, 0, 1};
    IwBSplineCurve curve(ctx);
    ASSERT_EQ(curve.SetExpert(3, 3, 0, 0, 9, knots, true, 4, pts), IW_SUCCESS);
    IwMemoryDatabaseIO io;
    IwTArray<IwAttribute*> attrs;
    IwMapPtrToPtr map(100);
    ASSERT_EQ(IwBrepData::WriteCurveToDB(ctx, &curve, 40, attrs, map, io), IW_SUCCESS);
    // Values as the record holds them (x·w, y·w, z·w, w), found in the block and replaced.
    struct Damage {
        const char* szName;
        double dFind;
        double dPut;
    };
    const Damage damages[] = {
        {"interior knot before its predecessor", 0.5, -1},
        {"weight zero", 1.5, 0},
        {"weight negative", 1.5, -1.5},
        {"value not finite", 0.5, std::nan("")},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = io.GetBytes();
        // Eight bytes replace eight bytes, so the framing stays right and the refusal has to come
        // from checking the values. The search takes the first match in the block.
        auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(&d.dFind),
                              reinterpret_cast<const uint8_t*>(&d.dFind) + 8);
        ASSERT_NE(at, bytes.end()) << d.szName;
        std::memcpy(&*at, &d.dPut, 8);
        IwMemoryDatabaseIO in(bytes);
        IwCurve* pRead = nullptr;
        EXPECT_NE(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, pRead, in), IW_SUCCESS) << d.szName;
        EXPECT_FALSE(pRead) << d.szName;
        // Null when the test passes, and deleting null does nothing; it frees the curve if one
        // came back against expectation.
        delete pRead;
    }
}

class IoCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(IoCurveTest, RoundTripKeepsKindAndPoints) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwCurve> pCurve(GetParam().make(ctx));
    ASSERT_TRUE(pCurve);
    pCurve->AddAttribute(new FlagsAttribute(8));
    IwMemoryDatabaseIO io;
    IwTArray<IwAttribute*> attrs;
    IwMapPtrToPtr map(100);
    ASSERT_EQ(IwBrepData::WriteCurveToDB(ctx, pCurve.get(), 40, attrs, map, io), IW_SUCCESS);
    IwMemoryDatabaseIO in(io.GetBytes());
    IwCurve* pRead = nullptr;
    ASSERT_EQ(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, pRead, in), IW_SUCCESS);
    std::unique_ptr<IwCurve> pOwned(pRead);
    // The read must stop exactly at the end of the record, neither leaving bytes over nor needing
    // more, or whatever follows a curve in a stream would be read from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(pRead->GetType(), pCurve->GetType());
    EXPECT_EQ(pRead->GetDim(), pCurve->GetDim());
    IwExtent1d ivl = pCurve->GetNaturalInterval();
    EXPECT_EQ(pRead->GetNaturalInterval(), ivl);
    for (double s : {0.0, 0.25, 0.6, 1.0}) {
        IwPoint3d p, q;
        pCurve->EvaluatePoint(ivl.Evaluate(s), p);
        pRead->EvaluatePoint(ivl.Evaluate(s), q);
        EXPECT_LT((p - q).Length(), 1e-14);
    }
    auto* pFlags = FindProgramAttribute<FlagsAttribute>(pRead, IW_ATTR_FLAGS);
    ASSERT_TRUE(pFlags);
    EXPECT_EQ(pFlags->GetFlags(), 8u);
    // What was read writes the same bytes again: at once for a curve kept as its record; for one kept in
    // its OpenCASCADE form from the second writing on (the first may round its axes anew).
    auto rewrite = [&](const std::vector<uint8_t>& bytes) {
        IwMemoryDatabaseIO from(bytes);
        IwCurve* p = nullptr;
        EXPECT_EQ(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, p, from), IW_SUCCESS);
        std::unique_ptr<IwCurve> owned(p);
        IwMemoryDatabaseIO to;
        if (p) {
            EXPECT_EQ(IwBrepData::WriteCurveToDB(ctx, p, 40, attrs, map, to), IW_SUCCESS);
        }
        return to.GetBytes();
    };
    const std::vector<uint8_t> again = rewrite(io.GetBytes());
    if (!dynamic_cast<const IwOcctCurve*>(pCurve.get())) {
        EXPECT_EQ(again, io.GetBytes());
    }
    EXPECT_EQ(rewrite(again), again);
    // Every proper prefix of the record must be refused, and the output pointer must stay null so
    // that the caller has nothing to free.
    for (size_t n = 0; n < io.GetBytes().size(); ++n) {
        IwMemoryDatabaseIO cut(std::vector<uint8_t>(io.GetBytes().begin(), io.GetBytes().begin() + n));
        IwCurve* pNone = nullptr;
        EXPECT_NE(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, pNone, cut), IW_SUCCESS);
        EXPECT_FALSE(pNone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IoCurveTest,
    ::testing::Values(
        CurveCase{"Line",
                  [](IwContext& ctx) -> IwCurve* {
                      IwLine* p = nullptr;
                      IwLine::CreateLineSegment(ctx, 3, {1, 2, 3}, {4, -5, 6}, p);
                      return p;
                  }},
        CurveCase{"Circle",
                  [](IwContext& ctx) -> IwCurve* {
                      return new IwCircle(ctx, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, 10, 300, 2.5);
                  }},
        CurveCase{"PlanarBSpline",
                  [](IwContext& ctx) -> IwCurve* {
                      auto* p = new IwBSplineCurve(ctx);
                      // Degree 2 with four planar points: 4 + 2 + 1 = 7 knots.
                      const double knots[] = {0, 0, 0, 1, 2, 2, 2};
                      const double pts[] = {0, 0, 1, 1, 2, 0, 3, 1};
                      p->SetExpert(2, 2, 0, 0, 7, knots, false, 2, pts);
                      return p;
                  }},
        CurveCase{"RationalBSpline",
                  [](IwContext& ctx) -> IwCurve* {
                      auto* p = new IwBSplineCurve(ctx);
                      const double knots[] = {0, 0, 0, 0, 0.5, 2, 2, 2, 2};
                      const double pts[] = {0, 0, 0, 1, 1, 2, 1, 2, 2, 0, 3, 0.5, 3, 1, 1, 1.5, 4, 4, 0, 1};
                      p->SetExpert(3, 3, 0, 0, 9, knots, true, 4, pts);
                      return p;
                  }},
        CurveCase{"KeptEllipse",
                  [](IwContext& ctx) -> IwCurve* {
                      return new IwOcctCurve(ctx, Handle(Geom_Curve)(new Geom_Ellipse(
                                                      gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 1)), 4, 1)));
                  }},
        CurveCase{"KeptPeriodicRationalBSpline",
                  [](IwContext& ctx) -> IwCurve* {
                      // In a periodic OpenCASCADE B-spline the number of poles is the sum of the
                      // multiplicities without the last: five single knots give 4. The knots 0.5,
                      // 2, 4.5, 8 and 12.5 are unevenly spaced and the weights run from 1.25 to 2,
                      // so a reader that assumed even knots or equal weights would give other
                      // points.
                      TColgp_Array1OfPnt poles(1, 4);
                      TColStd_Array1OfReal weights(1, 4), knots(1, 5);
                      TColStd_Array1OfInteger mults(1, 5);
                      for (int i = 1; i <= 4; ++i) {
                          poles(i) = gp_Pnt(std::cos(i), std::sin(i), 0.1 * i);
                          weights(i) = 1 + 0.25 * i;
                      }
                      for (int i = 1; i <= 5; ++i)
                          knots(i) = 0.5 * i * i, mults(i) = 1;
                      return new IwOcctCurve(ctx, Handle(Geom_Curve)(new Geom_BSplineCurve(
                                                      poles, weights, knots, mults, 2, true)));
                  }},
        CurveCase{"KeptUVEllipse",
                  [](IwContext& ctx) -> IwCurve* {
                      return new IwOcctCurve(
                          ctx, Handle(Geom2d_Curve)(new Geom2d_Ellipse(
                                   gp_Ax22d(gp_Pnt2d(1, 2), gp_Dir2d(1, 1), gp_Dir2d(-1, 1)), 3, 2)));
                  }}),
    [](const auto& info) { return std::string(info.param.szName); });

} // namespace
