// The mesher's building blocks: Bezier conversion, settings, pools, ear clipping, chunks, linearisation,
// the edge map and the per-face angle rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "MesherTestModels.h"
#include "core/DisplayMesh.h"
#include "display/CurveLinearisation.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/BezierConversion.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"
#include "mesher/MesherPools.h"
#include "mesher/RegionTriangulation.h"

namespace {

// A cubic through wavy points with the given number of spans.
std::unique_ptr<IwBSplineCurve> WavyCubic(int spans) {
    // A clamped cubic takes four poles for its first span and one more for each further span, so 4
    // spans need 7 poles.
    int n = spans + 3;
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 1; i <= n; ++i)
        poles(i) = gp_Pnt(i, std::sin(i * 1.3), 0.5 * std::cos(i * 0.7));
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    // Knots lie 2 apart so that the curve's parameter differs from the 0 to 1 range of a segment.
    // End multiplicity 4 clamps the curve to its end poles. For 4 spans the multiplicities 4, 1,
    // 1, 1, 4 sum to 11, which is poles plus degree plus 1, as Geom_BSplineCurve demands.
    for (int k = 1; k <= spans + 1; ++k) {
        knots(k) = 2.0 * (k - 1);
        mults(k) = (k == 1 || k == spans + 1) ? 4 : 1;
    }
    Handle(Geom_BSplineCurve) c = new Geom_BSplineCurve(poles, knots, mults, 3);
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    EXPECT_EQ(curve->SetFromGeom(c, 3), IW_SUCCESS);
    return curve;
}

// Builds a clamped, non-rational surface whose poles have their indices as x and y and a wave
// scaled by bump as z; a bump of 0 gives a flat sheet. Both pole counts must exceed the degree: a
// count equal to it would leave one distinct knot and a zero divisor below.
Handle(Geom_BSplineSurface) Grid(int nu, int nv, int degree, double bump) {
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j)
            poles(i, j) = gp_Pnt(i, j, bump * std::sin(i * 0.4) * std::cos(j * 0.3));
    auto knotsFor = [degree](int n, TColStd_Array1OfReal*& k, TColStd_Array1OfInteger*& m) {
        // Six poles of degree 3 give 4 distinct knots, 0, 1/3, 2/3 and 1, and so 3 spans.
        int distinct = n - degree + 1;
        k = new TColStd_Array1OfReal(1, distinct);
        m = new TColStd_Array1OfInteger(1, distinct);
        for (int i = 1; i <= distinct; ++i) {
            (*k)(i) = double(i - 1) / (distinct - 1);
            (*m)(i) = (i == 1 || i == distinct) ? degree + 1 : 1;
        }
    };
    TColStd_Array1OfReal *uk, *vk;
    TColStd_Array1OfInteger *um, *vm;
    knotsFor(nu, uk, um);
    knotsFor(nv, vk, vm);
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, *uk, *vk, *um, *vm, degree, degree);
    // The surface keeps its own copies of knots and multiplicities, so the arrays can go once it
    // is built.
    delete uk, delete vk, delete um, delete vm;
    return s;
}

TEST(BezierConversion, FourSpansGiveFourSegmentsThatReproduceTheCurve) {
    auto curve = WavyCubic(4);
    std::vector<BezierSegment> segments;
    std::vector<double>* breaks = nullptr;
    // The converter points breaks at the span limits, one entry more than there are segments: here
    // 0, 2, 4, 6, 8.
    ConvertCurveToBezierSegments(curve.get(), segments, true, &breaks);
    ASSERT_EQ(segments.size(), 4u);
    ASSERT_NE(breaks, nullptr);
    ASSERT_EQ(breaks->size(), 5u);
    EXPECT_EQ((*breaks)[0], 0.0);
    EXPECT_EQ((*breaks)[4], 8.0);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(segments[k].order, 4u);
        for (double s : {0.0, 0.3, 0.75, 1.0}) {
            BasePoint3D<double> p;
            EvaluateBezierSegment(segments[k], s, p);
            IwPoint3d q;
            // A segment runs from 0 to 1 while the curve keeps its own parameter, so segment 1 at
            // s = 0.3 is compared with the curve at 2 + 0.3 * 2 = 2.6. The samples 0 and 1 also
            // show that neighbours meet at the breaks.
            curve->EvaluatePoint((*breaks)[k] + s * ((*breaks)[k + 1] - (*breaks)[k]), q);
            EXPECT_NEAR(p.x, q.x, 1e-12);
            EXPECT_NEAR(p.y, q.y, 1e-12);
            EXPECT_NEAR(p.z, q.z, 1e-12);
        }
        // Points are stored as four numbers with the weight last, and a non-rational curve must
        // give weights of exactly 1.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(segments[k].points[4 * i + 3], 1.0);
    }
}

// Without a copy the segments refer to a buffer that the next conversion takes over, even when the
// second curve needs 3 segments and the first had 2. After the second call the first list no
// longer stands for curve a.
TEST(BezierConversion, SegmentsWithoutCopyShareTheThreadCache) {
    auto a = WavyCubic(2), b = WavyCubic(3);
    std::vector<BezierSegment> first, second;
    ConvertCurveToBezierSegments(a.get(), first, false, nullptr);
    ConvertCurveToBezierSegments(b.get(), second, false, nullptr);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].ownsPoints, 0);
    EXPECT_EQ(first[0].points, second[0].points);
}

TEST(BezierConversion, SurfaceKnotsGivePatchesRowByRow) {
    struct Case {
        int nu, nv, degree;
        size_t patches;
    };
    // Spans multiply: 6 by 5 poles of degree 3 have 3 spans in u and 2 in v, hence 6 patches. The
    // 4 by 4 net has no inner knot and stays one patch.
    for (const Case& c : {Case{3, 2, 1, 2}, Case{6, 5, 3, 6}, Case{4, 4, 3, 1}}) {
        IwBSplineSurface surface(GetKernelContext());
        ASSERT_EQ(surface.SetFromGeom(Grid(c.nu, c.nv, c.degree, 1.0)), IW_SUCCESS);
        std::vector<BezierPatch> patches;
        std::vector<double> ub, vb;
        ConvertSurfaceToBezierPatches(&surface, patches, &ub, &vb);
        ASSERT_EQ(patches.size(), c.patches) << c.nu << "x" << c.nv;
        size_t nsu = ub.size() - 1;
        for (size_t k = 0; k < patches.size(); ++k) {
            // The u index runs fastest: with 3 spans in u, patch 4 is column 1 of row 1. Sampling
            // at the unequal parameters 0.4 and 0.7 would expose patches with u and v exchanged.
            size_t iu = k % nsu, iv = k / nsu;
            BasePoint3D<double> p;
            patches[k].EvaluatePoint(0.4, 0.7, p);
            IwPoint3d q;
            surface.EvaluatePoint(
                IwPoint2d(ub[iu] + 0.4 * (ub[iu + 1] - ub[iu]), vb[iv] + 0.7 * (vb[iv + 1] - vb[iv])), q);
            EXPECT_NEAR(p.x, q.x, 1e-12);
            EXPECT_NEAR(p.y, q.y, 1e-12);
            EXPECT_NEAR(p.z, q.z, 1e-12);
        }
    }
    // Knots 0, 0.5, 1 in u: two patches split at 0.5.
    IwBSplineSurface two(GetKernelContext());
    ASSERT_EQ(two.SetFromGeom(Grid(3, 2, 1, 0.0)), IW_SUCCESS);
    std::vector<BezierPatch> patches;
    std::vector<double> ub, vb;
    ConvertSurfaceToBezierPatches(&two, patches, &ub, &vb);
    EXPECT_EQ(patches.size(), 2u);
    // Exact comparison works because 0, 0.5 and 1 have exact binary forms.
    EXPECT_EQ(ub, (std::vector<double>{0, 0.5, 1}));
}

TEST(BezierSubdivision, GeneralAndCubicSplitsAgree) {
    // Four points of x, y, z and weight. The third has weight 2, which makes the curve rational
    // and shows whether weights are split along with coordinates.
    double src[16] = {0, 0, 0, 1, 1, 2, 0, 1, 3, 2, 1, 2, 4, 0, 0, 1};
    double l1[16], r1[16], l2[16], r2[16], work[16];
    SubdivideCubicBezier4d(src, 0.3, l1, r1, 1);
    // The general split gets its own copy, so src reaches the evaluation below unchanged whatever
    // the split does to its input.
    std::memcpy(work, src, sizeof(src));
    SubdivideBezier4d(work, 4, 0.3, l2, r2, 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(l1[k], l2[k], 1e-15);
        EXPECT_NEAR(r1[k], r2[k], 1e-15);
    }
    BezierSegment seg(src, 4, 0);
    BasePoint3D<double> mid;
    EvaluateBezierSegment(seg, 0.3, mid);
    // The left half ends at the split point in homogeneous form: x = 1.116 and weight 1.189, so
    // the evaluated x is about 0.9386. The right half must begin with the identical number, or the
    // halves would leave a gap.
    EXPECT_NEAR(mid.x, l1[12] / l1[15], 1e-14);
    EXPECT_EQ(l1[12], r1[0]);
}

TEST(MeshSettingsBlock, PaddingIsZeroedAndIgnored) {
    // The settings outlive the test, so they are saved here and put back at the end. The checks in
    // between are EXPECT ones, which let the test run on to the restore after a failure.
    MeshSettings saved = GetMeshSettings();
    uint8_t block[kMeshSettingsBlockSize];
    // Filling with a nonzero byte first means that a zero found later was written by
    // GetMeshSettingsBlock.
    std::memset(block, 0xAB, sizeof block);
    SetMeshSettings(7.5, 12.0, true);
    GetMeshSettingsBlock(block);
    for (size_t k = 17; k < kMeshSettingsBlockSize; ++k)
        EXPECT_EQ(block[k], 0) << k;
    uint8_t noisy[kMeshSettingsBlockSize];
    // Bytes 0 to 15 hold the two angles and byte 16 the flag, so the 7 bytes from 17 on are
    // padding. Junk there must not affect loading, while clearing byte 16 must turn the flag off.
    std::memcpy(noisy, block, sizeof block);
    std::memset(noisy + 17, 0x5C, 7);
    noisy[16] = 0;
    // Other values go in first, so the checks below can pass only if the block was really loaded.
    SetMeshSettings(1, 1, true);
    SetMeshSettingsFromBlock(noisy);
    EXPECT_EQ(g_curveAngle, 7.5);
    EXPECT_EQ(g_normalAngle, 12.0);
    EXPECT_FALSE(g_detailedInflections);
    SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections);
}

TEST(BlockPools, BlocksRunsAndFailedBlocks) {
    // Elements of 32 bytes, four to a block: four single allocations fill block 1 and the fifth
    // opens block 2.
    BlockPool pool(32, 4);
    char* first = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    for (int i = 0; i < 3; ++i)
        pool.Allocate();
    char* fifth = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_NE(fifth, first + 4 * 32);
    pool.Allocate(2);                                 // 3 used in block 2
    char* run = static_cast<char*>(pool.Allocate(2)); // only 1 left: a new block
    EXPECT_EQ(pool.GetBlockCount(), 3u);
    // GetUsed counts within the newest block, not over the whole pool.
    EXPECT_EQ(pool.GetUsed(), 2u);
    (void)run;
    size_t visited = 0;
    pool.ForEach([&](void*) { ++visited; });
    // The slot passed over at the end of block 2 is visited as well, so that block counts 4
    // although 3 of its slots were handed out. A callback may therefore meet an element that was
    // never allocated.
    EXPECT_EQ(visited, 4u + 4u + 2u);
    pool.KeepFirstBlock();
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // KeepFirstBlock rewinds the pool: the first address is handed out again, so pointers taken
    // earlier must be out of use by then.
    EXPECT_EQ(pool.Allocate(), first);

    // A block the kernel pool cannot supply leaves no block behind.
    BlockPool huge(size_t(1) << 40, 1u << 20);
    // One block would need 2^40 * 2^20 = 2^60 bytes.
    EXPECT_THROW(huge.Allocate(), std::bad_alloc);
    EXPECT_EQ(huge.GetBlockCount(), 0u);
    // Trimming a pool that has no block must be harmless, and a failed attempt must leave the next
    // one to fail in the same way.
    huge.KeepFirstBlock();
    EXPECT_THROW(huge.Allocate(), std::bad_alloc);
    EXPECT_EQ(huge.GetBlockCount(), 0u);
}

std::vector<PolygonVertex> Polygon(std::initializer_list<std::pair<double, double>> uv) {
    // Each vertex carries its uv, the same point lifted to z = 0, and an id equal to its position.
    // The table test relies on that last point when it looks up triangle corners by index.
    std::vector<PolygonVertex> p;
    int id = 0;
    for (auto [u, v] : uv)
        p.push_back({u, v, {u, v, 0}, id++});
    return p;
}

TEST(RegionTriangulation, Table) {
    struct Case {
        const char* name;
        std::vector<PolygonVertex> polygon;
        size_t triangles;
        bool ok;
    };
    // A simple polygon of n corners gives n - 2 triangles, so the comb's 12 give 10. The duplicate
    // case lists 6 points, but two repeat a neighbour, one of them across the wrap from last to
    // first, which leaves 4 corners and 2 triangles. The clockwise square must be refused without
    // output.
    std::vector<Case> cases = {
        {"square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 2, true},
        {"L shape", Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 4, true},
        {"clockwise", Polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 0, false},
        {"triangle", Polygon({{0, 0}, {1, 0}, {0, 1}}), 1, true},
        {"duplicate", Polygon({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), 2, true},
        {"comb",
         Polygon({{0, 0},
                  {5, 0},
                  {5, 2},
                  {4, 2},
                  {4, 1},
                  {3, 1},
                  {3, 2},
                  {2, 2},
                  {2, 1},
                  {1, 1},
                  {1, 2},
                  {0, 2}}),
         10, true},
    };
    // One triangulator serves all cases, so anything left over from the refused clockwise polygon
    // would show up in the cases after it.
    RegionTriangulator triangulator;
    for (Case& c : cases) {
        // The checks read a copy taken before the call, so they hold even if Triangulate alters
        // the polygon it is given.
        std::vector<PolygonVertex> original = c.polygon;
        std::vector<int32_t> tris;
        EXPECT_EQ(triangulator.Triangulate(c.polygon, 1e-12, tris), c.ok) << c.name;
        ASSERT_EQ(tris.size(), 3 * c.triangles) << c.name;
        double area = 0;
        for (size_t t = 0; t < tris.size(); t += 3) {
            const PolygonVertex &a = original[tris[t]], &b = original[tris[t + 1]],
                                &d = original[tris[t + 2]];
            double cross = (b.u - a.u) * (d.v - a.v) - (b.v - a.v) * (d.u - a.u);
            EXPECT_GT(cross, 0) << c.name << ": counter-clockwise";
            area += cross / 2;
            // No triangle covers the centre of a notch.
            double cu = (a.u + b.u + d.u) / 3, cv = (a.v + b.v + d.v) / 3;
            EXPECT_TRUE(PointInPolygon(original, cu, cv)) << c.name;
        }
        if (c.ok && c.triangles) {
            // Equal areas rule out gaps and overlaps that the count alone would miss. PolygonArea2
            // returns twice the area, hence the halving; the comb should give 5 * 2 less two unit
            // notches, which is 8.
            EXPECT_NEAR(area, PolygonArea2(original) / 2, 1e-12) << c.name;
        }
    }
}

TEST(DisplayMeshChunks, LimitsOfOneChunk) {
    struct Case {
        uint32_t vertices, triangles;
        size_t chunks;
    };
    // The cases sit on the limits: 20000 vertices with 16666 triangles fit one chunk, and one more
    // of either forces a split.
    for (const Case& c : {Case{20000, 16666, 1}, Case{20000, 16667, 2}, Case{20001, 16666, 2}}) {
        std::vector<double> pos(size_t(c.vertices) * 3, 0.0), nrm(size_t(c.vertices) * 3, 0.0),
            uv(size_t(c.vertices) * 2, 0.0);
        // The x coordinate is the vertex's own number, so a vertex can still be recognised after
        // chunking has renumbered it.
        for (uint32_t v = 0; v < c.vertices; ++v)
            pos[3 * v] = v;
        std::vector<MeshTriangle> tris(c.triangles);
        for (uint32_t t = 0; t < c.triangles; ++t)
            tris[t] = {{int32_t(3 * t % c.vertices), int32_t((3 * t + 1) % c.vertices),
                        int32_t((3 * t + 2) % c.vertices)},
                       int32_t(t)};
        // The last triangle moves onto the last three vertices, so its final index must lead to x
        // = 19999 or 20000. Both are exact as float, which allows the equality check further down.
        tris.back() = {{int32_t(c.vertices - 3), int32_t(c.vertices - 2), int32_t(c.vertices - 1)}, 7};
        DisplayMeshList list;
        BuildDisplayMeshChunks(c.vertices, c.triangles, pos.data(), nrm.data(), uv.data(), tris.data(), false,
                               list);
        // The comparison is between one chunk and several, so the exact number of chunks is left
        // open.
        ASSERT_EQ(list.size() > 1, c.chunks > 1) << c.vertices << "/" << c.triangles;
        uint32_t indices = 0;
        for (const DisplayMeshChunk& chunk : list) {
            EXPECT_LE(chunk.vertexCount, kMaxChunkVertices);
            EXPECT_LE(chunk.indexCount / 3, kMaxChunkTriangles);
            indices += chunk.indexCount;
            // Indices are local to their chunk, so they are bounded by its own vertex count and
            // not by that of the whole mesh.
            for (uint32_t k = 0; k < chunk.indexCount; ++k)
                ASSERT_LT(chunk.indices[k], chunk.vertexCount);
        }
        // The index total shows that splitting neither drops nor repeats a triangle.
        EXPECT_EQ(indices, 3 * c.triangles);
        // The last triangle keeps its positions.
        const DisplayMeshChunk& last = list.back();
        EXPECT_EQ(last.vertices[last.indices[last.indexCount - 1]].x, float(c.vertices - 1));
        EXPECT_EQ(last.vertices[0].colour, 0xFFFFFFFFu);
    }
    DisplayMeshChunk odd;
    // Four indices are one triangle and a leftover. The second index must still be 1 after the
    // flip; exchanging the second and third would have made it 2.
    odd.SetIndexCount(4);
    for (uint16_t k = 0; k < 4; ++k)
        odd.indices[k] = k;
    FlipChunkTriangles(odd);
    EXPECT_EQ(odd.indices[1], 1);
}

TEST(CurveLinearisation, StraightCubicAndBreakParameters) {
    double line[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    BezierSegment seg(line, 4, 0);
    Point3dArray pts;
    DoubleArray params;
    LinearizeBezierSegment(seg, std::cos(10 * kDegreesToRadians), &pts, &params, true);
    // Even a straight segment gets a point at its middle besides its ends: parameter 0.5 on the
    // line from x = 0 to 3 gives 1.5.
    ASSERT_EQ(pts.GetCount(), 3u);
    EXPECT_EQ(params[1], 0.5);
    EXPECT_DOUBLE_EQ(pts[1].x, 1.5);

    auto curve = WavyCubic(4);
    Point3dArray* out = nullptr;
    DoubleArray* outParams = nullptr;
    LinearizeCurve(curve.get(), 0, 0, 0, &out, &outParams);
    ASSERT_EQ(out->GetCount(), 5u); // all tests off: the chain of segment ends
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ((*outParams)[k], 2.0 * k);
    // With one limit switched on, points are added between the segment ends, yet the last
    // parameter must stay at the curve's end, 8.
    LinearizeCurve(curve.get(), 0, 0, 5, &out, &outParams);
    EXPECT_GT(out->GetCount(), 5u);
    EXPECT_EQ((*outParams)[out->GetCount() - 1], 8.0);
}

TEST(EdgeSamplingMap, RecordsPerEdgeAndTwoSlots) {
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(1, 2, 3).Shape()));
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(brep.get(), &map);
    // A box edge borders two faces but gets a single record, so the count is 12 and not 24.
    EXPECT_EQ(map.GetCount(), 12u);
    IwFace* face = brep->GetFace(0);
    IwTArray<IwEdge*> edges;
    face->GetEdges(edges);
    ASSERT_GT(edges.GetSize(), 0u);
    // The same face is meshed three times although a record has two slots. The third pass must
    // find the counter at 2 and leave it there.
    for (int k = 0; k < 3; ++k) {
        FaceMesh mesh;
        MeshFace(face, false, &map, &mesh);
    }
    EdgeSamplingRecord* r = map.Find(edges[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->useCounter.load(), 2);
    EXPECT_EQ(r->faces[0], face);
    EXPECT_EQ(r->faces[1], face);
    // Both passes must number the edge's vertices alike.
    EXPECT_EQ(r->vertexNumbers[0], r->vertexNumbers[1]);

    // A seam edge fills both slots from its one face.
    std::unique_ptr<IwBrep> cyl(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeCylinder(1, 1).Shape()));
    EdgeSamplingMap cmap;
    BuildEdgeSamplingMap(cyl.get(), &cmap);
    // Every face is meshed once, so a circular edge ends up with the side face in one slot and a
    // cap in the other. The seam is the one edge with equal slots.
    for (size_t i = 0; i < cyl->GetFaceCount(); ++i) {
        FaceMesh mesh;
        MeshFace(cyl->GetFace(i), false, &cmap, &mesh);
    }
    int seams = 0;
    for (size_t e = 0; e < cyl->GetEdgeCount(); ++e) {
        EdgeSamplingRecord* s = cmap.Find(cyl->GetEdge(e));
        if (s->faces[0] && s->faces[0] == s->faces[1]) {
            ++seams;
            // The seam is used twice by its face, and the differing edge uses tell its two sides
            // apart.
            EXPECT_NE(s->edgeUses[0], s->edgeUses[1]);
        }
    }
    EXPECT_EQ(seams, 1);
}

TEST(FaceTessellator, AngleRules) {
    MeshSettings saved = GetMeshSettings();
    struct Case {
        int nu, nv;
        double curve, normal;
        // The expected values come normal angle first, the reverse of the two inputs above.
        double expectNormal, expectCurve;
    };
    // A net of 51 * 50 = 2550 points raises angles of 10 to 20, while 50 * 50 = 2500 leaves them
    // alone. Angles of 25 are kept on the large net, and 0.5 is raised to 1 on a small one. In the
    // third case a curve angle of 30 comes out as 20, equal to the raised normal angle.
    for (const Case& c :
         {Case{51, 50, 10, 10, 20, 20}, Case{50, 50, 10, 10, 10, 10}, Case{51, 50, 30, 10, 20, 20},
          Case{4, 4, 0.5, 0.5, 1, 1}, Case{51, 50, 25, 25, 25, 25}}) {
        SetMeshSettings(c.curve, c.normal, true);
        TopoDS_Face f = BRepBuilderAPI_MakeFace(Grid(c.nu, c.nv, 3, 0.2), 1e-7).Face();
        std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), f));
        ASSERT_EQ(brep->GetFaceCount(), 1u);
        FaceTessellator t(nullptr);
        t.ProcessFace(brep->GetFace(0));
        EXPECT_FALSE(t.HasFailed());
        EXPECT_NEAR(t.GetNormalAngle(), c.expectNormal * kDegreesToRadians, 1e-15) << c.nu << "x" << c.nv;
        EXPECT_NEAR(t.GetCurveAngle(), c.expectCurve * kDegreesToRadians, 1e-15) << c.nu << "x" << c.nv;
        // Detailed inflections are requested in each case but stay on only up to 2500 net points.
        EXPECT_EQ(t.GetDetailedInflections(), c.nu * c.nv <= 2500);
    }
    SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections);
}

TEST(FaceTessellator, AFaceWithoutSurfaceGivesAnEmptyMesh) {
    FaceMesh mesh;
    // The face itself is null here, and the mesh must still come back with zero counts.
    MeshFace(nullptr, false, nullptr, &mesh);
    EXPECT_EQ(mesh.triangleCount, 0u);
    EXPECT_EQ(mesh.vertexCount, 0u);
}

} // namespace

#include "core/NumericFunctions.h"

namespace {

TEST(NumericFunctions, Table) {
    // Halves go upwards, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. A step of 0 yields
    // 0 instead of a division by zero.
    EXPECT_EQ(RoundToStep(2.5, 1), 3);
    EXPECT_EQ(RoundToStep(-2.5, 1), -2);
    EXPECT_EQ(RoundToStep(7, 0), 0);
    EXPECT_DOUBLE_EQ(RoundToStep(7.4, 0.5), 7.5);
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(5), 8u);
    EXPECT_EQ(NextPowerOfTwo(64), 64u);
    // The top bit is the largest power of two in 32 bits and must come back as it is.
    EXPECT_EQ(NextPowerOfTwo(0x80000000u), 0x80000000u);
    EXPECT_EQ(GreatestCommonDivisor(12, 18), 6);
    EXPECT_EQ(GreatestCommonDivisor(-12, 18), 6);
    EXPECT_EQ(GreatestCommonDivisor(7, 0), 7);
    // The angle takes the short way through 360: half of the 20 degrees from 350 to 10 lands on 0,
    // not on 180.
    EXPECT_NEAR(InterpolateAngle(0.5, 350, 10), 0, 1e-12);
    EXPECT_NEAR(InterpolateAngle(0.25, 10, 50), 20, 1e-12);
    EXPECT_DOUBLE_EQ(RoundToDecimalPlaces(2.346, 2), 2.35);
    EXPECT_DOUBLE_EQ(RoundToDecimalPlaces(-2.346, 2), -2.35);
    // Rounding carries into the whole part: 1999.6 thousandths become 2000.
    EXPECT_DOUBLE_EQ(RoundToDecimalPlaces(1.9996, 3), 2.0);
}

} // namespace

#include <set>

namespace {

TEST(PooledAllocator, SetsShareOnePoolPerNodeSizeAndTheLastEraseResetsIt) {
    // Four nodes per block. The sets' allocators are all built from base, and that is what lets
    // them reach the same pools.
    PooledAllocator<int> base(4);
    std::set<int, std::less<int>, PooledAllocator<int>> a(base), b(base);
    using Pair = std::pair<double, double>;
    std::set<Pair, std::less<Pair>, PooledAllocator<Pair>> c{PooledAllocator<Pair>(base)};
    for (int i = 0; i < 10; ++i)
        a.insert(i), b.insert(i), c.insert({i, 0});
    // std::set allocates tree nodes, not ints, so the pool is looked up by node type. The type
    // name belongs to libstdc++, which ties this test to that library.
    PooledAllocator<std::_Rb_tree_node<int>> intNodes(base);
    FixedSizePool* pool = intNodes.GetPool();
    EXPECT_EQ(pool->GetLiveCount(), 20u);
    // Two sets of 10 nodes make 20, which fill 5 blocks of 4.
    EXPECT_EQ(pool->GetBlockPool().GetBlockCount(), 5u);
    // Erasing while others live frees nothing.
    a.clear();
    EXPECT_EQ(pool->GetLiveCount(), 10u);
    EXPECT_EQ(pool->GetBlockPool().GetBlockCount(), 5u);
    // The last live node resets the pool to one block.
    b.clear();
    EXPECT_EQ(pool->GetLiveCount(), 0u);
    EXPECT_EQ(pool->GetBlockPool().GetBlockCount(), 1u);
    // Nodes of another size have their own pool.
    PooledAllocator<std::_Rb_tree_node<Pair>> pairNodes(base);
    EXPECT_NE(pairNodes.GetPool(), pool);
    // The pair set is still full, so emptying the int pool must not have touched its 10 nodes.
    EXPECT_EQ(pairNodes.GetPool()->GetLiveCount(), 10u);
}

} // namespace
