/*
 * Checks the cleanup operations on small B-reps whose face, edge and vertex counts can be worked
 * out by hand. Each test builds its own boxes, squares, spheres or loose wire edges, applies one
 * operation or query, and compares counts, tolerances, intervals or points with the expected
 * values. Operations that edit a B-rep work in place, so the tests read the counts again from the
 * same object afterwards. Where two B-reps are merged, the first one survives and the second is
 * handed over as a raw pointer that the test no longer frees.
 */
#include "BRepAlgTestSupport.h"

#include "core/Tolerances.h"
#include "geometry/BRepCleanup.h"
#include "kernel/geom/IwOffsetSurface.h"

#include <cmath>

using namespace brepalg;

namespace {

// A wire edge along a line from a to b, with its two vertices.
IwEdge* AddWireEdge(IwBrep& brep, IwVertex* start, IwVertex* end) {
    // The line is built from the vertices' own points, so its ends coincide with them exactly, and
    // the edge uses the curve's whole interval.
    const IwPoint3d& a = start->GetPoint();
    const IwPoint3d& b = end->GetPoint();
    IwBSplineCurve* line = CreateLineSegmentCurve({a.x, a.y, a.z}, {b.x, b.y, b.z}, 3);
    EXPECT_TRUE(line);
    return brep.NewEdge(line, line->GetNaturalInterval(), start, end, 1e-6);
}

// One input pair for SetBRepTolerance with the values expected afterwards; faces share the B-rep's
// value, and edges share the vertices'.
struct ToleranceCase {
    double tolerance;
    bool exact;
    double brepTolerance, vertexTolerance;
};

TEST(BRepCleanupTest, SetToleranceGivesBRepFacesVerticesAndEdgesTheirValues) {
    // Zero and negative input both fall back to 0.001. Unless exact is set, vertices and edges get
    // 1e-5 of the B-rep's value in these cases: 0.001 gives 1e-8 and 0.01 gives 1e-7. With exact
    // set they take 0.001 itself.
    const ToleranceCase cases[] = {
        {0, false, 0.001, 1e-8},
        {0, true, 0.001, 0.001},
        {-1, false, 0.001, 1e-8},
        {0.01, false, 0.01, 1e-7},
    };
    for (const ToleranceCase& c : cases) {
        BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
        SetBRepTolerance(box.get(), c.tolerance, c.exact);
        EXPECT_DOUBLE_EQ(box->GetTolerance(), c.brepTolerance);
        for (size_t i = 0; i < box->GetFaceCount(); ++i)
            EXPECT_DOUBLE_EQ(box->GetFace(i)->GetTolerance(), c.brepTolerance);
        for (size_t i = 0; i < box->GetVertexCount(); ++i)
            EXPECT_DOUBLE_EQ(box->GetVertex(i)->GetTolerance(), c.vertexTolerance);
        for (size_t i = 0; i < box->GetEdgeCount(); ++i)
            EXPECT_DOUBLE_EQ(box->GetEdge(i)->GetTolerance(), c.vertexTolerance);
    }
}

TEST(BRepCleanupTest, MergeListKeepsTheFirst) {
    // An empty list has no first B-rep to keep, so the result is null; a list of one comes back
    // unchanged.
    EXPECT_EQ(MergeBRepList({}), nullptr);
    BrepPtr one = MakeBox(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(MergeBRepList({one.get()}), one.get());
    EXPECT_EQ(one->GetFaceCount(), 6u);

    // release() gives up ownership because the merge takes the second box over.
    IwBrep* other = MakeBox(5, 0, 0, 1, 1, 1).release();
    EXPECT_EQ(MergeBRepList({one.get(), other}), one.get());
    EXPECT_EQ(one->GetFaceCount(), 12u);
    // The boxes lie apart, so no vertex is shared: 8 + 8 = 16.
    EXPECT_EQ(one->GetVertexCount(), 16u);
}

TEST(BRepCleanupTest, DeletingFacesTidiesWireEdgesAndLoneVertices) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    IwVertex* a = box->NewVertex({5, 0, 0}, 1e-6);
    IwVertex* b = box->NewVertex({6, 0, 0}, 1e-6);
    AddWireEdge(*box, a, b);
    box->NewVertex({9, 9, 9}, 1e-6);
    // At this point there are 12 + 1 edges and 8 + 2 + 1 vertices: the box's own, the wire edge
    // with its two ends, and the lone vertex.
    const size_t edges = box->GetEdgeCount(), vertices = box->GetVertexCount();
    EXPECT_FALSE(BRepHasNakedEdges(box.get()));

    // An empty list must not trigger the tidying either, so the wire edge and the lone vertex are
    // still there.
    DeleteBRepFaces(box.get(), {});
    EXPECT_EQ(box->GetEdgeCount(), edges);
    EXPECT_EQ(box->GetVertexCount(), vertices);

    // An arbitrary nonzero value shows that the deletion puts the editing flag back as it found it
    // rather than clearing it.
    box->m_lEditing = 7;
    DeleteBRepFaces(box.get(), {box->GetFace(0)});
    EXPECT_EQ(box->m_lEditing, 7);
    EXPECT_EQ(box->GetFaceCount(), 5u);
    // The deleted face's four edges stay because the neighbouring faces still use them; only the
    // wire edge goes, and with it the three vertices outside the box.
    EXPECT_EQ(box->GetEdgeCount(), 12u);
    EXPECT_EQ(box->GetVertexCount(), 8u);
    EXPECT_TRUE(BRepHasNakedEdges(box.get()));
    size_t nakedFaces = 0;
    for (size_t i = 0; i < box->GetFaceCount(); ++i)
        nakedFaces += FaceHasNakedEdges(box->GetFace(i));
    // Of the five faces left, the four around the opening each have an edge with no second face;
    // the one opposite has none.
    EXPECT_EQ(nakedFaces, 4u);
}

TEST(BRepCleanupTest, SurfaceKindTests) {
    BrepPtr empty(new IwBrep(GetKernelContext()));
    // With no faces, the condition holds vacuously.
    EXPECT_TRUE(BRepFacesAreAllBSpline(empty.get()));
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    EXPECT_FALSE(BRepFacesAreAllBSpline(box.get()));
    EXPECT_FALSE(BRepHasOffsetSurfaces(box.get()));
    EXPECT_FALSE(HasSharedGeometry(box.get()));

    // Starts as false so that the true below can only come from the call, which reports that every
    // face was removed.
    bool all = false;
    RemoveNonBSplineFaces(box.get(), &all);
    EXPECT_TRUE(all);
    EXPECT_EQ(box->GetFaceCount(), 0u);
}

TEST(BRepCleanupTest, ConnectedFaceusesStayInOneSolid) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    IwBrep* other = MakeBox(5, 0, 0, 1, 1, 1).release();
    MergeBRepList({box.get(), other});
    ASSERT_EQ(box->GetFaceCount(), 12u);
    std::vector<IwFaceuse*> faceuses;
    // The walk starts from one box of a B-rep that holds two. It must reach that box's six faces
    // and none of the other's, although all twelve belong to the same B-rep.
    CollectConnectedFaceuses(box->GetFace(0)->GetFaceuse(0), faceuses);
    ASSERT_EQ(faceuses.size(), 6u);
    for (IwFaceuse* use : faceuses)
        EXPECT_EQ(use->GetShell(), box->GetFace(0)->GetFaceuse(0)->GetShell());
    // A second walk issues fresh marks and finds the same.
    faceuses.clear();
    CollectConnectedFaceuses(box->GetFace(0)->GetFaceuse(0), faceuses);
    EXPECT_EQ(faceuses.size(), 6u);
}

TEST(BRepCleanupTest, SewingStopsOnceNothingIsFree) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    std::vector<double> passes = SewingPassTolerances(box.get());
    const double t1 = ToleranceForBrep(box.get());
    ASSERT_EQ(passes.size(), 5u);
    // The passes widen from a tenth of the B-rep's tolerance, capped at 0.001, to five times that
    // tolerance. If t1 were 0.001, they would run from 0.0001 to 0.005.
    EXPECT_DOUBLE_EQ(passes[0], 0.1 * std::min(t1, 0.001));
    EXPECT_DOUBLE_EQ(passes[4], 5 * t1);
    box->m_lEditing = 3;
    // The return value is the number of passes run. A closed box has no free edges, so the first
    // pass is also the last.
    EXPECT_EQ(SewBRep(box.get(), false), 1);
    EXPECT_EQ(box->m_lEditing, 3);
    // A closed solid stays one.
    EXPECT_TRUE(box->IsManifoldSolid());
    // One region is the inside of the box and the other is the space around it.
    EXPECT_EQ(box->GetRegionCount(), 2u);

    // Two squares far apart cannot be sewn: every pass runs.
    BrepPtr apart(CreateRectangleBRep(BaseParamPlane<double>(), 1, 1));
    // The first square ends at x = 1 and this one starts at x = 5, a gap far wider than the last
    // pass can bridge.
    IwBrep* second = CreateRectangleBRep(BaseParamPlane<double>({5, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1, 1);
    MergeBRepList({apart.get(), second});
    EXPECT_EQ(SewBRep(apart.get(), true), 5);
    EXPECT_EQ(apart->GetFaceCount(), 2u);
}

// Two lines meeting at the origin, the second turned by the angle away from straight on.
struct VertexCase {
    // Zero means the second line continues the first; larger values bend the path at the middle
    // vertex.
    double degrees;
    bool removable;
};

TEST(BRepCleanupTest, RemovableVertexJoinsEdgesWithin2Point5Degrees) {
    // The cases at 2 and 3 degrees bracket the limit of 2.5.
    const VertexCase cases[] = {{0, true}, {2, true}, {3, false}, {90, false}};
    for (const VertexCase& c : cases) {
        BrepPtr brep(new IwBrep(GetKernelContext()));
        const double a = c.degrees * M_PI / 180;
        IwVertex* left = brep->NewVertex({-1, 0, 0}, 1e-6);
        IwVertex* middle = brep->NewVertex({0, 0, 0}, 1e-6);
        IwVertex* right = brep->NewVertex({std::cos(a), std::sin(a), 0}, 1e-6);
        AddWireEdge(*brep, left, middle);
        AddWireEdge(*brep, middle, right);
        EXPECT_EQ(IsRemovableVertex(middle), c.removable) << c.degrees;
        // The left vertex has a single edge, so there is nothing to join there, whatever the
        // angle.
        EXPECT_FALSE(IsRemovableVertex(left)) << c.degrees;
        EXPECT_EQ(FirstEdgeOfVertex(left), brep->GetEdge(0));
    }
}

TEST(BRepCleanupTest, CastsAndDomainBoundaries) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(AsIwEdge(box->GetEdge(0)), box->GetEdge(0));
    // A cast to the wrong kind gives null instead of a reinterpreted pointer, and null input stays
    // null.
    EXPECT_EQ(AsIwEdge(box->GetVertex(0)), nullptr);
    EXPECT_EQ(AsIwVertex(box->GetVertex(0)), box->GetVertex(0));
    EXPECT_EQ(AsIwVertex(nullptr), nullptr);
    EXPECT_FALSE(IsStrutEdge(box->GetEdge(0)));

    bool flags[4];
    const IwExtent2d domain(0, 0, 2, 1);
    // Here flags[0] and flags[1] answer for the low and high u sides, and flags[3] for the high v
    // side. The point (0, 0.5) touches just the first; the corner (2, 1) touches two sides at once
    // and sets both.
    EXPECT_TRUE(NearDomainBoundary({0, 0.5}, domain, flags));
    EXPECT_TRUE(flags[0] && !flags[1] && !flags[2] && !flags[3]);
    EXPECT_TRUE(NearDomainBoundary({2, 1}, domain, flags));
    EXPECT_TRUE(!flags[0] && flags[1] && !flags[2] && flags[3]);
    EXPECT_FALSE(NearDomainBoundary({1, 0.5}, domain, flags));
}

// A sphere's vertices sit at its poles, where the surface is singular; its pole edges are not naked.
TEST(BRepCleanupTest, PolesOfASphereAreSingular) {
    BrepPtr sphere = MakeSphere(1);
    // Counted over all uses of all vertices, since the test requires only that some use is
    // singular, not a particular number.
    size_t singular = 0;
    for (size_t i = 0; i < sphere->GetVertexCount(); ++i) {
        IwTArray<IwVertexuse*> uses;
        sphere->GetVertex(i)->GetVertexuses(uses);
        for (IwVertexuse* use : uses)
            singular += VertexuseAtSingularity(use);
        EXPECT_FALSE(IsRemovableVertex(sphere->GetVertex(i)));
    }
    EXPECT_GT(singular, 0u);
    // A pole is no opening: the closed sphere has no naked edge.
    EXPECT_FALSE(BRepHasNakedEdges(sphere.get()));
    for (size_t i = 0; i < sphere->GetFaceCount(); ++i)
        EXPECT_FALSE(FaceHasNakedEdges(sphere->GetFace(i)));
    // The box is the counterexample: its planar faces have no singular points, so no vertex use
    // may report one.
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    for (size_t i = 0; i < box->GetVertexCount(); ++i) {
        IwTArray<IwVertexuse*> uses;
        box->GetVertex(i)->GetVertexuses(uses);
        for (IwVertexuse* use : uses)
            EXPECT_FALSE(VertexuseAtSingularity(use));
    }
}

} // namespace

namespace {

TEST(BRepCleanupTest, EdgeCurvesAreTrimmedToTheirEdges) {
    BrepPtr brep(new IwBrep(GetKernelContext()));
    IwVertex* a = brep->NewVertex({0.25, 0, 0}, 1e-6);
    IwVertex* b = brep->NewVertex({0.75, 0, 0}, 1e-6);
    IwBSplineCurve* line = CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3);
    ASSERT_TRUE(line);
    const IwExtent1d whole = line->GetNaturalInterval();
    // The edge uses only the middle half of its curve, from x = 0.25 to x = 0.75, which is where
    // its two vertices sit.
    const IwExtent1d part(whole.Evaluate(0.25), whole.Evaluate(0.75));
    IwEdge* edge = brep->NewEdge(line, part, a, b, 1e-6);
    // The second edge already spans its whole curve, so trimming has nothing to cut and must leave
    // the interval alone.
    IwBSplineCurve* full = CreateLineSegmentCurve({0, 0, 0}, {0, 1, 0}, 3);
    IwEdge* untouched = brep->NewEdge(full, full->GetNaturalInterval(), a, b, 1e-6);

    TrimEdgeCurvesToEdges(brep.get());
    // The curve is fetched from the edge again, since trimming may have given the edge a different
    // one; its natural interval must now equal the edge's.
    EXPECT_EQ(edge->GetCurve()->GetNaturalInterval(), part);
    ExpectNear({edge->GetCurve()->GetStartPoint().x, 0, 0}, {0.25, 0, 0}, 1e-12);
    EXPECT_EQ(untouched->GetCurve()->GetNaturalInterval(), full->GetNaturalInterval());
}

} // namespace

namespace {

TEST(BRepCleanupTest, OffsetSurfacesBecomeNurbsOverTheSameParameters) {
    BrepPtr rectangle = NurbsRectangleOverDomain(0, 2, 0, 1);
    IwFace* face = rectangle->GetFace(0);
    // The offset surface gets a copy as its base because the face's own surface is about to be
    // replaced.
    IwSurface* base = CopyBSplineSurface(static_cast<IwBSplineSurface*>(face->GetSurface()));
    ASSERT_TRUE(base);
    ReplaceFaceSurface(face, new IwOffsetSurface(GetKernelContext(), base, 0.5));
    ASSERT_TRUE(BRepHasOffsetSurfaces(rectangle.get()));

    ReplaceImplicitOffsetSurfaces(rectangle.get());
    EXPECT_FALSE(BRepHasOffsetSurfaces(rectangle.get()));
    EXPECT_TRUE(BRepFacesAreAllBSpline(rectangle.get()));
    IwPoint3d p;
    // On the base, parameter (1.5, 0.25) is the point (1.5, 0.25, 0), and the offset of 0.5 along
    // the normal raises it to z = 0.5. Getting that point at the same parameters shows that the
    // trims still fit; 1e-4 leaves room for approximation.
    ASSERT_EQ(face->GetSurface()->EvaluatePoint({1.5, 0.25}, p), IW_SUCCESS);
    ExpectNear({p.x, p.y, p.z}, {1.5, 0.25, 0.5}, 1e-4);
}

} // namespace

namespace {

// Uses that lost their trims get them back from their edges on the surfaces: on a plane and on a cylinder.
TEST(BRepCleanupTest, MissingTrimCurvesAreMade) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        BrepPtr (*make)();
    } cases[] = {
        {"plane", [] { return BrepPtr(CreateRectangleBRep(BaseParamPlane<double>(), 2, 1)); }},
        {"cylinder", [] { return MakeCylinder(1, 2); }},
    };
    for (const Case& c : cases) {
        BrepPtr brep = c.make();
        // The trims of every non-seam use of the first face go.
        IwFace* face = brep->GetFace(0);
        IwTArray<IwLoopuse*> loops;
        face->GetUpwardLoopuses(loops);
        std::vector<std::pair<IwEdgeuse*, IwPoint2d>> removed;
        for (IwLoopuse* loop : loops) {
            IwTArray<IwEdgeuse*> uses;
            loop->GetEdgeuses(uses);
            for (IwEdgeuse* use : uses) {
                // A seam edge is used twice by the same face, so its one curve in space
                // corresponds to two trims a period apart. Those uses keep their trims here.
                if (use->GetEdge()->IsSeam())
                    continue;
                // The start in uv is recorded before the trim goes. On the cylinder, a rebuilt
                // trim could match its edge in space and still lie a whole period away, which only
                // a comparison in uv reveals.
                IwPoint2d start;
                ASSERT_EQ(use->NormalizedEvaluate(0, 1, start), IW_SUCCESS);
                removed.emplace_back(use, start);
            }
        }
        ASSERT_FALSE(removed.empty()) << c.name;
        for (auto& [use, start] : removed)
            use->SetUVTrimCurve(nullptr);
        // The return value counts the trims made, so it must equal the number taken away.
        EXPECT_EQ(CreateUVTrimCurves(brep.get()), static_cast<int>(removed.size())) << c.name;
        for (auto& [use, start] : removed) {
            ASSERT_TRUE(use->GetUVTrimCurve()) << c.name;
            IwPoint2d again;
            ASSERT_EQ(use->NormalizedEvaluate(0, 1, again), IW_SUCCESS);
            EXPECT_LT(again.DistanceBetween(start), 1e-7) << c.name;
        }
        // A second call finds every use with a trim and makes none.
        EXPECT_EQ(CreateUVTrimCurves(brep.get()), 0) << c.name;
    }
}

} // namespace
