// The patch tree of the face mesher: Bezier patches per knot span, the kd-tree over them, splits with their
// side links and corner neighbours, refinement, trim-loop walking, regions and vertex numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "core/Log.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"

namespace {

// A surface of degree `degree` over the given distinct knots in u and v (clamped ends), its points on the
// plane z = bump * u * v.
std::unique_ptr<IwBSplineSurface> KnotSurface(const std::vector<double>& us, const std::vector<double>& vs,
                                              int degree = 3, double bump = 0) {
    auto array = [&](const std::vector<double>& k, TColStd_Array1OfReal& knots,
                     TColStd_Array1OfInteger& mults) {
        for (size_t i = 0; i < k.size(); ++i) {
            knots(int(i) + 1) = k[i];
            mults(int(i) + 1) = (i == 0 || i + 1 == k.size()) ? degree + 1 : 1;
        }
    };
    TColStd_Array1OfReal uk(1, int(us.size())), vk(1, int(vs.size()));
    TColStd_Array1OfInteger um(1, int(us.size())), vm(1, int(vs.size()));
    array(us, uk, um);
    array(vs, vk, vm);
    int nu = int(us.size()) + degree - 1, nv = int(vs.size()) + degree - 1;
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j) {
            double x = double(i - 1) / (nu - 1), y = double(j - 1) / (nv - 1);
            poles(i, j) = gp_Pnt(x, y, bump * x * y);
        }
    Handle(Geom_BSplineSurface) g = new Geom_BSplineSurface(poles, uk, vk, um, vm, degree, degree);
    auto s = std::make_unique<IwBSplineSurface>(GetKernelContext());
    EXPECT_EQ(s->SetFromGeom(g), IW_SUCCESS);
    return s;
}

struct Tessellation {
    FaceTessellator t{nullptr};
    std::unique_ptr<IwBSplineSurface> surface;
    explicit Tessellation(std::unique_ptr<IwBSplineSurface> s, bool mergeFlatSpans = false)
        : surface(std::move(s)) {
        IwExtent2d d = surface->GetNaturalUVDomain();
        t.SetDomain(d.GetUInterval().GetMin(), d.GetUInterval().GetMax(), d.GetVInterval().GetMin(),
                    d.GetVInterval().GetMax());
        t.CreateBezierPatches(surface.get(), mergeFlatSpans);
    }
    std::vector<SurfacePatch*> Patches() {
        std::vector<SurfacePatch*> all;
        t.ForEachPatch([&](SurfacePatch* p) { all.push_back(p); });
        return all;
    }
    SurfacePatch* At(double u, double v) { return FindLeafPatchFromRoot(t.Root(), u, v); }
};

struct Rect {
    double u0, v0, u1, v1;
};
Rect RectOf(const SurfacePatch* p) {
    return {p->entry.umin, p->entry.vmin, p->entry.umax, p->entry.vmax};
}

TEST(BezierPatchGrid, FlatNeighbouringSpansShareOnePatch) {
    SetMeshSettings(10, 10, false);
    struct Case {
        const char* name;
        std::vector<double> us, vs;
        double bump;
        size_t fewest, most; // patches with merging
    };
    std::vector<double> eight = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"plane of 8 x 8 spans", eight, eight, 0, 1, 1},
        {"plane of 8 x 1 spans", eight, {0, 1}, 0, 1, 1},
        {"slightly bent", eight, {0, 1}, 0.05, 1, 1},
        {"bent beyond the angle", eight, eight, 0.6, 2, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Tessellation plain(KnotSurface(c.us, c.vs, 3, c.bump));
            EXPECT_EQ(plain.Patches().size(), (c.us.size() - 1) * (c.vs.size() - 1));
        }
        Tessellation merged(KnotSurface(c.us, c.vs, 3, c.bump), true);
        std::vector<SurfacePatch*> patches = merged.Patches();
        EXPECT_GE(patches.size(), c.fewest);
        EXPECT_LE(patches.size(), c.most);
        double area = 0;
        for (SurfacePatch* p : patches) {
            const TreeEntry& r = p->entry;
            area += (r.umax - r.umin) * (r.vmax - r.vmin);
            // Every patch, merged or not, gives the surface's own points.
            for (double f : {0.0, 0.3, 1.0}) {
                Point3 q, n;
                ASSERT_TRUE(p->EvaluatePointAndNormal(f, 0.6, q, n));
                double u, v;
                merged.t.PatchSpaceToSurface(r.umin + f * (r.umax - r.umin), r.vmin + 0.6 * (r.vmax - r.vmin),
                                             u, v);
                IwPoint3d e;
                ASSERT_EQ(merged.surface->EvaluatePoint(IwPoint2d(u, v), e), IW_SUCCESS);
                EXPECT_NEAR(q.x, e.x, 1e-9);
                EXPECT_NEAR(q.y, e.y, 1e-9);
                EXPECT_NEAR(q.z, e.z, 1e-9);
                EXPECT_GT(n.z, 0);
            }
            EXPECT_EQ(
                FindLeafPatchFromRoot(merged.t.Root(), 0.5 * (r.umin + r.umax), 0.5 * (r.vmin + r.vmax)), p);
        }
        EXPECT_NEAR(area, 1, 1e-12);
    }
}

// A rational quadratic arc turning by the given angle in the x-y plane, extruded along z.
std::vector<double> ArcNet(double degrees) {
    double a = degrees * M_PI / 180, w = std::cos(a / 2);
    double px[3] = {1, 1, std::cos(a)}, py[3] = {0, std::tan(a / 2), std::sin(a)}, pw[3] = {1, w, 1};
    std::vector<double> points;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            points.insert(points.end(), {px[i] * pw[i], py[i] * pw[i], double(j) * pw[i], pw[i]});
    return points;
}

// One patch over the unit square with the given homogeneous net (nu points per row) as the tessellator's
// whole tree; null when its corner normals or the grid cannot be made.
BezierSurfacePatch* LonePatch(FaceTessellator& t, const std::vector<double>& points, uint32_t nu,
                              uint32_t nv) {
    BlockPool& pool = t.Workspace().patches;
    auto* p = new (pool.Allocate()) BezierSurfacePatch();
    p->pool = &pool;
    p->entry.patch = p;
    p->net.points = static_cast<double*>(t.Workspace().controlPoints.Allocate(nu * nv));
    std::copy(points.begin(), points.end(), p->net.points);
    p->net.nu = nu, p->net.nv = nv;
    std::vector<SurfacePatch*> one = {p};
    double knots[2] = {0, 1};
    if (!CornerNormalFromNet(p->net, 0, p->normal0) || !CornerNormalFromNet(p->net, 3, p->normal3) ||
        !BuildPatchGrid(t, 2, 2, knots, knots, one))
        return nullptr;
    return p;
}

TEST(PatchRefinement, SplitFractionGivesTheNeededPiecesAlongASingleCurvature) {
    struct Case {
        double degrees;
        int direction;
        double fraction;
    };
    // With an angle of 10 degrees pieces of at most 9.5 degrees: 15 and 30 degrees halve (2 and 4 pieces),
    // 27 degrees take 3 and 45 degrees 5; across the arc nothing turns, yet the arc decides: halves.
    const Case cases[] = {{15, 0, 0.5}, {27, 0, 1.0 / 3}, {30, 0, 0.5},
                          {45, 0, 0.4}, {84, 0, 4.0 / 9}, {45, 1, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        std::vector<double> points = ArcNet(c.degrees);
        PatchNet net{points.data(), 3, 2};
        Point3 n0, n3;
        ASSERT_TRUE(CornerNormalFromNet(net, 0, n0));
        ASSERT_TRUE(CornerNormalFromNet(net, 3, n3));
        EXPECT_NEAR(SplitFraction(net, n0, n3, c.direction, 10 * M_PI / 180), c.fraction, 1e-12);
    }
}

TEST(PatchRefinement, UnevenSplitsKeepRefinedPatchesWithinTheAngle) {
    SetMeshSettings(10, 10, false);
    // An arc of 84 degrees needs 9 pieces of 9.33 degrees (a few more, its parametrisation being uneven);
    // halving would give 16.
    FaceTessellator t(nullptr);
    BezierSurfacePatch* p = LonePatch(t, ArcNet(84), 3, 2);
    ASSERT_TRUE(p);
    t.RefineLeafPatch(p);
    size_t count = 0;
    double c = std::cos(10 * M_PI / 180);
    t.ForEachPatch([&](SurfacePatch* q) {
        ++count;
        auto* b = static_cast<BezierSurfacePatch*>(q);
        EXPECT_GT(b->normal0.Dot(b->normal3), c);
    });
    EXPECT_GE(count, 9u);
    EXPECT_LT(count, 16u);
}

TEST(PatchRefinement, PatchTurningBothWaysIsCutIntoAPlannedGridWithinTheAngle) {
    SetMeshSettings(10, 10, false);
    // A translational patch of two quadratic arcs of 60 degrees each, one along u in x-z, one along v in
    // y-z. Diagonals within 10 degrees take 8 x 10 pieces of 7.5 by 6 degrees; halving would give 8 x 16.
    const double a = 60 * M_PI / 180;
    const Point3 us[3] = {{0, 0, 0}, {1, 0, 0}, {1 + std::cos(a), 0, -std::sin(a)}};
    const Point3 vs[3] = {{0, 0, 0}, {0, 1, 0}, {0, 1 + std::cos(a), -std::sin(a)}};
    std::vector<double> points;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Point3 q = us[i] + vs[j];
            points.insert(points.end(), {q.x, q.y, q.z, 1});
        }
    FaceTessellator t(nullptr);
    BezierSurfacePatch* p = LonePatch(t, points, 3, 3);
    ASSERT_TRUE(p);
    uint16_t planU = 0, planV = 0;
    ASSERT_TRUE(PlanPatchPieces(p->net, p->normal0, p->normal3, 10 * M_PI / 180, planU, planV));
    EXPECT_EQ(planU * planV, 80);
    t.RefineLeafPatch(p);
    size_t count = 0, tJunctions = 0;
    const double c = std::cos(10 * M_PI / 180);
    t.ForEachPatch([&](SurfacePatch* q) {
        ++count;
        auto* b = static_cast<BezierSurfacePatch*>(q);
        EXPECT_GT(b->normal0.Dot(b->normal3), c);
        for (int side = 1; side <= 4; ++side)
            if (q->SideList(side) && q->SideList(side)->next)
                ++tJunctions;
    });
    EXPECT_GE(count, 80u);
    EXPECT_LT(count, 128u);
    EXPECT_EQ(tJunctions, 0u) << "the pieces of one plan meet side to side";
    // A patch that halving cuts as well (two pieces one way) and a flat one get no plan.
    std::vector<double> small = ArcNet(15);
    PatchNet arc{small.data(), 3, 2};
    Point3 n0, n3;
    ASSERT_TRUE(CornerNormalFromNet(arc, 0, n0));
    ASSERT_TRUE(CornerNormalFromNet(arc, 3, n3));
    EXPECT_FALSE(PlanPatchPieces(arc, n0, n3, 10 * M_PI / 180, planU, planV));
    std::vector<double> flat = ArcNet(0);
    PatchNet plane{flat.data(), 3, 2};
    EXPECT_FALSE(PlanPatchPieces(plane, n0, n0, 10 * M_PI / 180, planU, planV));
}

TEST(PatchRefinement, PlannedCutsFollowWhereTheNormalsTurn) {
    SetMeshSettings(10, 10, false);
    // A translational patch: along u a symmetric arc of 60 degrees, along v a parabola of 60 degrees whose
    // legs are 3 and 0.3 long, so that nearly all its turning lies at its far end. Cuts at even steps in v
    // would leave the pieces there turning too far, and halving them.
    const double a = 60 * M_PI / 180;
    const Point3 us[3] = {{0, 0, 0}, {1, 0, 0}, {1 + std::cos(a), 0, -std::sin(a)}};
    const Point3 vs[3] = {{0, 0, 0}, {0, 3, 0}, {0, 3 + 0.3 * std::cos(a), -0.3 * std::sin(a)}};
    std::vector<double> points;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Point3 q = us[i] + vs[j];
            points.insert(points.end(), {q.x, q.y, q.z, 1});
        }
    FaceTessellator t(nullptr);
    BezierSurfacePatch* p = LonePatch(t, points, 3, 3);
    ASSERT_TRUE(p);
    uint16_t planU = 0, planV = 0;
    ASSERT_TRUE(PlanPatchPieces(p->net, p->normal0, p->normal3, 10 * M_PI / 180, planU, planV));
    t.RefineLeafPatch(p);
    size_t count = 0;
    double vmin = 1, vmax = 0;
    const double c = std::cos(10 * M_PI / 180);
    t.ForEachPatch([&](SurfacePatch* q) {
        ++count;
        auto* b = static_cast<BezierSurfacePatch*>(q);
        EXPECT_GT(b->normal0.Dot(b->normal3), c);
        vmin = std::min(vmin, q->entry.vmax - q->entry.vmin);
        vmax = std::max(vmax, q->entry.vmax - q->entry.vmin);
    });
    EXPECT_EQ(count, size_t(planU) * planV) << "no planned piece is split again";
    EXPECT_GT(vmax, 5 * vmin) << "the pieces are short where the parabola bends";
}

TEST(BezierPatchGrid, KnotSpansBecomeNormalisedPatches) {
    struct Case {
        std::vector<double> us, vs;
        std::vector<Rect> rects;
    };
    const Case cases[] = {
        {{0, 1}, {0, 1}, {{0, 0, 1, 1}}},
        {{0, 0.5, 1}, {0, 1}, {{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}},
        {{2, 4, 6}, {-1, 1}, {{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}},
        {{0, 1}, {0, 0.25, 1}, {{0, 0, 1, 0.25}, {0, 0.25, 1, 1}}},
    };
    for (const Case& c : cases) {
        Tessellation s(KnotSurface(c.us, c.vs));
        std::vector<SurfacePatch*> patches = s.Patches();
        ASSERT_EQ(patches.size(), c.rects.size());
        for (size_t i = 0; i < patches.size(); ++i) {
            Rect r = RectOf(patches[i]);
            EXPECT_DOUBLE_EQ(r.u0, c.rects[i].u0);
            EXPECT_DOUBLE_EQ(r.v0, c.rects[i].v0);
            EXPECT_DOUBLE_EQ(r.u1, c.rects[i].u1);
            EXPECT_DOUBLE_EQ(r.v1, c.rects[i].v1);
        }
        // One patch is the whole tree; more hang below nodes.
        EXPECT_EQ(s.t.Root()->inner != 0, patches.size() > 1);
    }
}

TEST(BezierPatchGrid, TreeSplitsTheLongerSideFirst) {
    // 4 x 2 cells: u at breakpoint 2 first, then each half in v.
    Tessellation s(KnotSurface({0, 1, 2, 3, 4}, {0, 1, 2}));
    ASSERT_TRUE(s.t.Root()->inner);
    auto* root = reinterpret_cast<PatchTreeNode*>(s.t.Root());
    EXPECT_EQ(root->axis, 0);
    EXPECT_DOUBLE_EQ(root->split, 0.5);
    ASSERT_TRUE(root->lower->inner);
    EXPECT_EQ(reinterpret_cast<PatchTreeNode*>(root->lower)->axis, 1);
    // 2 x 2 cells: v first.
    Tessellation q(KnotSurface({0, 1, 2}, {0, 1, 2}));
    EXPECT_EQ(reinterpret_cast<PatchTreeNode*>(q.t.Root())->axis, 1);
    // A point on a split value belongs to the lower patch.
    Rect r = RectOf(q.At(0.5, 0.25));
    EXPECT_DOUBLE_EQ(r.u1, 0.5);
    r = RectOf(q.At(0.75, 0.5));
    EXPECT_DOUBLE_EQ(r.v1, 0.5);
}

TEST(PatchSplit, SideLinksAndCornerNeighboursFollowTheSplit) {
    Tessellation s(KnotSurface({0, 1, 2}, {0, 1, 2}));
    SurfacePatch* cell = s.At(0.25, 0.25);
    SurfacePatch* above = s.At(0.25, 0.75);
    SurfacePatch* right = s.At(0.75, 0.25);
    SurfacePatch* diagonal = s.At(0.75, 0.75);
    PatchTreeNode* node = SplitPatch(s.t, cell, 0, 0.5, 0.25);
    ASSERT_NE(node, nullptr);
    SurfacePatch* left = node->lower->patch;
    SurfacePatch* half = node->upper->patch;
    EXPECT_EQ(left, cell);
    EXPECT_DOUBLE_EQ(RectOf(half).u0, 0.25);
    EXPECT_EQ(s.At(0.1, 0.25), left);
    EXPECT_EQ(s.At(0.3, 0.25), half);
    // The cell above sees both halves across its vmin side.
    EXPECT_EQ(FindNeighbourAcross(kSideVMin, above, 0.1, 0.5), left);
    EXPECT_EQ(FindNeighbourAcross(kSideVMin, above, 0.4, 0.5), half);
    EXPECT_EQ(FindNeighbourAcross(kSideUMin, right, 0.5, 0.25), half);
    EXPECT_EQ(FindNeighbourAcross(kSideUMax, left, 0.25, 0.25), half);
    EXPECT_EQ(FindNeighbourAcross(7, left, 0.25, 0.25), nullptr);
    // Corner neighbours: the grid point (0.5, 0.5) now belongs to the right half.
    EXPECT_EQ(half->CornerNeighbour(3, 0), right);
    EXPECT_EQ(half->CornerNeighbour(3, 1), diagonal);
    EXPECT_EQ(half->CornerNeighbour(3, 2), above);
    EXPECT_EQ(right->CornerNeighbour(2, 2), half);
    EXPECT_EQ(above->CornerNeighbour(1, 0), half);
    EXPECT_EQ(diagonal->CornerNeighbour(0, 1), half);
    // (0, 0.5) stays with the left half; (0.25, 0.5) is a T-junction on the cell above.
    EXPECT_EQ(above->CornerNeighbour(0, 2), left);
    EXPECT_EQ(left->CornerNeighbour(3, 0), half);
    EXPECT_EQ(left->CornerNeighbour(3, 2), nullptr);
    EXPECT_EQ(half->CornerNeighbour(2, 0), nullptr);
    // Splitting the cell above at the same u joins the T-junction into a grid point of four patches.
    PatchTreeNode* upper = SplitPatch(s.t, above, 0, 0.5, 0.25);
    ASSERT_NE(upper, nullptr);
    SurfacePatch* aboveRight = upper->upper->patch;
    EXPECT_EQ(left->CornerNeighbour(3, 1), aboveRight);
    EXPECT_EQ(half->CornerNeighbour(2, 1), above);
    EXPECT_EQ(aboveRight->CornerNeighbour(0, 1), left);
}

TEST(PatchRefinement, FlatPatchesStayAndCurvedOnesSplitAcrossTheirBend) {
    MeshSettings saved = GetMeshSettings();
    SetMeshSettings(10, 10, false);
    {
        Tessellation flat(KnotSurface({0, 1}, {0, 1}, 1));
        flat.t.RefineLeafPatch(flat.t.Root()->patch);
        EXPECT_EQ(flat.Patches().size(), 1u);
    }
    {
        // Bent along u only (a parabolic cylinder): every split is in u, and the halves' normals keep within
        // the angle.
        auto s = KnotSurface({0, 1}, {0, 1}, 2, 0);
        TColgp_Array2OfPnt poles(1, 3, 1, 2);
        const double xz[3][2] = {{0, 0}, {0.5, 1}, {1, 0}};
        TColStd_Array1OfReal k(1, 2);
        TColStd_Array1OfInteger m2(1, 2), m3(1, 2);
        k(1) = 0, k(2) = 1, m3(1) = m3(2) = 3, m2(1) = m2(2) = 2;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j)
                poles(i, j) = gp_Pnt(xz[i - 1][0], j - 1.0, xz[i - 1][1]);
        Handle(Geom_BSplineSurface) g = new Geom_BSplineSurface(poles, k, k, m3, m2, 2, 1);
        ASSERT_EQ(s->SetFromGeom(g), IW_SUCCESS);
        Tessellation bent(std::move(s));
        bent.t.RefineLeafPatch(bent.t.Root()->patch);
        std::vector<SurfacePatch*> patches = bent.Patches();
        EXPECT_GT(patches.size(), 4u);
        for (SurfacePatch* p : patches) {
            EXPECT_DOUBLE_EQ(p->entry.vmin, 0);
            EXPECT_DOUBLE_EQ(p->entry.vmax, 1);
            auto* b = static_cast<BezierSurfacePatch*>(p);
            EXPECT_GT(b->normal0.Dot(b->normal3), std::cos(10 * kDegreesToRadians));
        }
    }
    SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections);
}

// Feeds a closed polyline, in normalised (u, v), to a walker.
void Walk(FaceTessellator& t, const std::vector<std::pair<double, double>>& loop, bool hole = false) {
    TrimLoopWalker w(t, hole, 1e-12);
    for (const auto& p : loop)
        w.AddPoint(p.first, p.second, Point3(p.first, p.second, 0), 0, -1);
    w.CloseLoop();
}

std::vector<std::pair<double, double>> RegionPoints(const PatchRegion* r) {
    std::vector<std::pair<double, double>> points;
    for (TrimPoint* p = r->outer->first; p; p = p->next)
        points.emplace_back(p->u, p->v);
    return points;
}

TEST(TrimLoopWalk, LoopInsideOnePatchIsOneSpan) {
    Tessellation s(KnotSurface({0, 1}, {0, 1}, 1));
    Walk(s.t, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}, {0.2, 0.2}});
    SurfacePatch* p = s.t.Root()->patch;
    ASSERT_NE(p->spans, nullptr);
    EXPECT_EQ(p->spans->nextInPatch, nullptr);
    EXPECT_EQ(p->spans->entry, 0);
    EXPECT_EQ(p->spans->exit, 0);
    int count = 0;
    for (TrimPoint* q = p->spans->first; q; q = q->next)
        ++count;
    // The closing sample is attached to the first rather than kept.
    EXPECT_EQ(count, 4);
    EXPECT_NE(p->spans->first->attached, nullptr);
    s.t.BuildPatchRegions();
    ASSERT_NE(p->regions, nullptr);
    EXPECT_EQ(RegionPoints(p->regions).size(), 4u);
}

TEST(TrimLoopWalk, CrossingsSplitTheLoopIntoSpansAndRegionsFollowThePatchSides) {
    // Two patches, v below and above 0.5; the loop keeps the face above v = 0.25.
    Tessellation s(KnotSurface({0, 1}, {0, 0.5, 1}, 1));
    Walk(s.t, {{0, 0.25}, {1, 0.25}, {1, 1}, {0, 1}});
    s.t.BuildPatchRegions();
    SurfacePatch* lower = s.At(0.5, 0.25);
    SurfacePatch* upper = s.At(0.5, 0.75);
    ASSERT_NE(lower->regions, nullptr);
    ASSERT_NE(upper->regions, nullptr);
    EXPECT_EQ(lower->regions->next, nullptr);
    auto lp = RegionPoints(lower->regions);
    std::vector<std::pair<double, double>> expectLower = {{0, 0.5}, {0, 0.25}, {1, 0.25}, {1, 0.5}};
    EXPECT_EQ(lp, expectLower);
    auto up = RegionPoints(upper->regions);
    std::set<std::pair<double, double>> upSet(up.begin(), up.end());
    std::set<std::pair<double, double>> expectUpper = {{1, 0.5}, {1, 1}, {0, 1}, {0, 0.5}};
    EXPECT_EQ(upSet, expectUpper);
    // The crossings at v = 0.5 get one vertex number in both patches.
    s.t.NumberTrimVertices();
    std::map<std::pair<double, double>, std::set<int32_t>> numbers;
    for (SurfacePatch* p : {lower, upper})
        for (TrimPoint* q = p->regions->outer->first; q; q = q->next)
            numbers[{q->u, q->v}].insert(q->vertex);
    EXPECT_EQ(numbers[std::make_pair(0.0, 0.5)].size(), 1u);
    EXPECT_EQ(numbers[std::make_pair(1.0, 0.5)].size(), 1u);
    EXPECT_EQ(s.t.GetTriangleCount(), 4u);
}

TEST(TrimLoopWalk, HoleCrossingAPatchCornerIsNudgedOffIt) {
    Tessellation s(KnotSurface({0, 1, 2}, {0, 1, 2}, 1));
    // The diagonal runs through the grid point (0.5, 0.5).
    Walk(s.t, {{0.25, 0.25}, {0.75, 0.75}, {0.25, 0.75}});
    int spans = 0;
    for (SurfacePatch* p : s.Patches())
        for (TrimSpan* sp = p->spans; sp; sp = sp->nextInPatch) {
            ++spans;
            for (TrimPoint* q = sp->first; q; q = q->next)
                EXPECT_EQ(CornerIndex(p->entry, q->u, q->v), 4) << q->u << " " << q->v;
        }
    EXPECT_GE(spans, 3);
}

TEST(VertexNumbering, PatchFansShareGridPointsAndTJunctions) {
    struct Case {
        const char* name;
        bool splitRight;
        uint32_t vertices, triangles;
    };
    for (const Case& c :
         {Case{"2 x 2 grid", false, 9, 8}, Case{"right neighbour split in v", true, 11, 11}}) {
        Tessellation s(KnotSurface({0, 1, 2}, {0, 1, 2}, 1));
        if (c.splitRight)
            SplitPatch(s.t, s.At(0.75, 0.75), 1, 0.5, 0.75);
        for (SurfacePatch* p : s.Patches())
            p->inside = true;
        s.t.NumberPatchVertices();
        EXPECT_EQ(s.t.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(s.t.GetTriangleCount(), c.triangles) << c.name;
        // The middle grid point has one number in all four patches around it.
        std::set<int32_t> middle;
        for (SurfacePatch* p : s.Patches())
            for (int k = 0; k < 4; ++k)
                if (p->CornerU(k) == 0.5 && p->CornerV(k) == 0.5)
                    middle.insert(p->cornerVertex[k]);
        EXPECT_EQ(middle.size(), 1u) << c.name;
        // The patch beside the T-junction fans from a corner whose sides hold no other vertex: no centre.
        SurfacePatch* left = s.At(0.25, 0.75);
        EXPECT_LT(left->centreVertex, 0) << c.name;
    }
}

} // namespace

namespace {

TrimPoint* NewTrimPoint(FaceTessellator& t, double u, double v) {
    BlockPool& pool = t.Workspace().trimPoints;
    auto* p = new (pool.Allocate()) TrimPoint();
    p->pool = &pool;
    p->u = u, p->v = v;
    p->x = u, p->y = v;
    p->sampleFlag = 1;
    return p;
}

TrimSpan* NewSpan(FaceTessellator& t, SurfacePatch* patch, int entry, int exit,
                  const std::vector<std::pair<double, double>>& points) {
    BlockPool& pool = t.Workspace().trimSpans;
    auto* s = new (pool.Allocate()) TrimSpan();
    s->pool = &pool;
    s->patch = patch;
    s->entry = entry, s->exit = exit;
    for (const auto& p : points)
        AppendToChain(s->first, s->last, NewTrimPoint(t, p.first, p.second));
    s->nextInPatch = patch->spans;
    patch->spans = s;
    return s;
}

TEST(PatchRegions, InconsistentSpansFallBackToThePatchOutlineAndSaySo) {
    Tessellation s(KnotSurface({0, 1}, {0, 1}, 1));
    SurfacePatch* p = s.t.Root()->patch;
    // Two spans that both come in through vmin and leave through umax: the walk from the first exit meets
    // the second exit, so the spans bound no region.
    NewSpan(s.t, p, kSideVMin, kSideUMax, {{0.2, 0}, {1, 0.3}});
    NewSpan(s.t, p, kSideVMin, kSideUMax, {{0.5, 0}, {1, 0.6}});
    core::WriteLog("-- mark --\n");
    s.t.BuildPatchRegions();
    ASSERT_NE(p->regions, nullptr);
    EXPECT_EQ(p->regions->next, nullptr);
    EXPECT_EQ(p->regions->outlineOnly, 1);
    // The outline: the four corners and the span ends on the sides, counter-clockwise.
    EXPECT_GE(RegionPoints(p->regions).size(), 8u);
    std::string log = core::ReadLog();
    std::string tail = log.substr(log.rfind("-- mark --"));
    EXPECT_NE(tail.find("do not close into regions"), std::string::npos);
}

TEST(PatchRegions, ConsistentSpansMakeNoFallback) {
    Tessellation s(KnotSurface({0, 1}, {0, 1}, 1));
    SurfacePatch* p = s.t.Root()->patch;
    // One span across the patch, the face to its left.
    NewSpan(s.t, p, kSideUMin, kSideUMax, {{0, 0.5}, {1, 0.5}});
    s.t.BuildPatchRegions();
    ASSERT_NE(p->regions, nullptr);
    EXPECT_EQ(p->regions->outlineOnly, 0);
    std::vector<std::pair<double, double>> expect = {{0, 0.5}, {1, 0.5}, {1, 1}, {0, 1}};
    EXPECT_EQ(RegionPoints(p->regions), expect);
}

} // namespace
