// Operations on kernel B-reps built from faces: merging coplanar faces, finding the face under a curve,
// matching copies, closing trim gaps and wrapping periodic nets.
#include <cmath>

#include "BRepAlgTestSupport.h"

#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/KernelQueries.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/topo/IwEdgeuse.h"

using namespace brepalg;

namespace {

// Two unit squares side by side (second one turned up by the angle about their common edge), sewn.
BrepPtr TwoSquares(double degrees) {
    const double a = degrees * M_PI / 180;
    BrepPtr brep(CreateRectangleBRep(BaseParamPlane<double>(), 1, 1));
    IwBrep* second = CreateRectangleBRep(
        BaseParamPlane<double>({1, 0, 0}, {std::cos(a), 0, std::sin(a)}, {0, 1, 0}), 1, 1);
    MergeBRepList({brep.get(), second});
    SewBRep(brep.get(), false);
    return brep;
}

TEST(MergeCoplanarFaces, JoinsOnlyFacesInOnePlane) {
    struct Case {
        const char* name;
        double degrees;
        size_t faces, edges;
    } cases[] = {{"flat", 0, 1, 4}, {"folded", 90, 2, 7}};
    for (const Case& c : cases) {
        BrepPtr brep = TwoSquares(c.degrees);
        ASSERT_EQ(brep->GetFaceCount(), 2u) << c.name;
        MergeCoplanarFaces(brep.get());
        EXPECT_EQ(brep->GetFaceCount(), c.faces) << c.name;
        EXPECT_EQ(brep->GetEdgeCount(), c.edges) << c.name;
    }
    // A box has no coplanar neighbours; a cylinder's faces are not planar where they meet.
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    MergeCoplanarFaces(box.get());
    EXPECT_EQ(box->GetFaceCount(), 6u);
    BrepPtr cylinder = MakeCylinder(1, 2);
    const size_t faces = cylinder->GetFaceCount();
    MergeCoplanarFaces(cylinder.get());
    EXPECT_EQ(cylinder->GetFaceCount(), faces);
}

std::unique_ptr<IwBSplineCurve> Line(const Point3d& a, const Point3d& b) {
    return std::unique_ptr<IwBSplineCurve>(CreateLineSegmentCurve(a, b, 3));
}

TEST(FindFaceContainingCurve, TheWholeCurveMustLieOnOneFace) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    IwFace* top = nullptr;
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        BoundingBox3d b;
        if (GetFaceBoundingBox(box->GetFace(i), b) && std::abs(b.min.z - 1) < 1e-9)
            top = box->GetFace(i);
    }
    ASSERT_TRUE(top);
    EXPECT_EQ(FindFaceContainingCurve(Line({0.2, 0.2, 1}, {0.8, 0.5, 1}).get(), box.get()), top);
    // Along an edge: either face of the edge.
    IwFace* onEdge = FindFaceContainingCurve(Line({0, 0, 1}, {1, 0, 1}).get(), box.get());
    ASSERT_TRUE(onEdge);
    BoundingBox3d b;
    ASSERT_TRUE(GetFaceBoundingBox(onEdge, b));
    EXPECT_TRUE(std::abs(b.min.y) < 1e-9 || std::abs(b.min.z - 1) < 1e-9);
    EXPECT_FALSE(FindFaceContainingCurve(Line({0.5, 0.5, 1}, {0.5, 1.5, 1}).get(), box.get())) << "leaves";
    BrepPtr flat = TwoSquares(0);
    EXPECT_FALSE(FindFaceContainingCurve(Line({0.5, 0.5, 0}, {1.5, 0.5, 0}).get(), flat.get()))
        << "crosses onto the neighbour";
    EXPECT_FALSE(FindFaceContainingCurve(nullptr, box.get()));
}

TEST(MatchBRepItems, PositionsCarryOverToACopy) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    BrepPtr copy(CopyBrep(box.get()));
    std::vector<IwEdge*> edges;
    ASSERT_TRUE(MatchBRepEdges(box.get(), copy.get(), {box->GetEdge(3), box->GetEdge(0)}, edges));
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0], copy->GetEdge(3));
    EXPECT_EQ(edges[1], copy->GetEdge(0));
    std::vector<IwFace*> faces;
    ASSERT_TRUE(MatchBRepFaces(box.get(), copy.get(), {box->GetFace(5)}, faces));
    EXPECT_EQ(faces[0], copy->GetFace(5));
    EXPECT_FALSE(MatchBRepFaces(box.get(), copy.get(), {copy->GetFace(0)}, faces)) << "not the source's";
    BrepPtr other = TwoSquares(0);
    EXPECT_FALSE(MatchBRepFaces(box.get(), other.get(), {box->GetFace(0)}, faces)) << "counts differ";
    EXPECT_TRUE(MatchBRepEdges(box.get(), other.get(), {}, edges));
}

// The uv ends of a face's trims, each use's start next to its predecessor's end.
// The edge uses of the face's outer loop.
IwTArray<IwEdgeuse*> OuterLoopEdgeuses(IwFace* face) {
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    IwTArray<IwEdgeuse*> uses;
    loops[0]->GetEdgeuses(uses);
    return uses;
}

std::vector<std::pair<IwPoint2d, IwPoint2d>> TrimJoints(IwFace* face) {
    std::vector<std::pair<IwPoint2d, IwPoint2d>> joints;
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    for (IwLoopuse* loop : loops) {
        IwTArray<IwEdgeuse*> uses;
        loop->GetEdgeuses(uses);
        for (size_t i = 0; i < uses.GetSize(); ++i) {
            IwPoint2d start, end;
            EXPECT_EQ(uses[i]->NormalizedEvaluate(0, 1, start), IW_SUCCESS);
            EXPECT_EQ(uses[(i + uses.GetSize() - 1) % uses.GetSize()]->NormalizedEvaluate(1, 1, end),
                      IW_SUCCESS);
            joints.emplace_back(start, end);
        }
    }
    return joints;
}

TEST(FixTrimCurveGaps, SmallGapsCloseOnTheCorner) {
    // The trims run along the sides of the surface's domain.
    BrepPtr brep = NurbsRectangleOverDomain(0, 2, 0, 1);
    IwFace* face = brep->GetFace(0);
    // Pull one trim's start a little into the face.
    IwTArray<IwEdgeuse*> uses = OuterLoopEdgeuses(face);
    IwPoint2d corner;
    ASSERT_EQ(uses[0]->NormalizedEvaluate(0, 1, corner), IW_SUCCESS);
    auto* trim = static_cast<IwBSplineCurve*>(uses[0]->GetUVTrimCurve());
    gw_curve* record = trim->GetGwNurbPointer();
    ASSERT_TRUE(record);
    double* p = record->cpts.points + 4 * (uses[0]->IsReversed() ? record->cpts.last : 0);
    const IwExtent2d domain = face->GetSurface()->GetNaturalUVDomain();
    const double pull =
        0.001 * std::min(domain.GetUInterval().GetLength(), domain.GetVInterval().GetLength());
    const double w = record->rational ? p[3] : 1.0;
    trim->Notify(IW_NOTIFY_BEFORE_CHANGE);
    p[0] += (domain.GetUInterval().GetMid() > corner.x ? pull : -pull) * w;
    p[1] += (domain.GetVInterval().GetMid() > corner.y ? pull : -pull) * w;
    trim->Notify(IW_NOTIFY_AFTER_CHANGE);
    auto before = TrimJoints(face);
    EXPECT_GT(before[0].first.DistanceBetween(before[0].second), 0.5 * pull);

    FixTrimCurveGaps(face);
    for (const auto& [start, end] : TrimJoints(face))
        EXPECT_LT(start.DistanceBetween(end), 1e-12);
    IwPoint2d fixed;
    ASSERT_EQ(uses[0]->NormalizedEvaluate(0, 1, fixed), IW_SUCCESS);
    EXPECT_LT(fixed.DistanceBetween(corner), 1e-12) << "the corner end wins";
}

// Two trims whose ends were shortened along their own edges, one at each side of a corner: meeting half
// way would pull both off their edges, so the face keeps its trims and no trim ends farther from its edge.
TEST(FixTrimCurveGaps, ClosingAGapNeverMovesATrimOffItsEdge) {
    BrepPtr brep = NurbsRectangleOverDomain(0, 2, 0, 1);
    IwFace* face = brep->GetFace(0);
    IwTArray<IwEdgeuse*> uses = OuterLoopEdgeuses(face);
    // Moves the use's start (or end) towards its other end by `pull` in uv, along the trim's line.
    auto shorten = [](IwEdgeuse* use, bool start, double pull) {
        auto* trim = static_cast<IwBSplineCurve*>(use->GetUVTrimCurve());
        gw_curve* record = trim->GetGwNurbPointer();
        const bool first = start != use->IsReversed();
        double* p = record->cpts.points + 4 * (first ? 0 : record->cpts.last);
        const double* q = record->cpts.points + 4 * (first ? record->cpts.last : 0);
        const double w = record->rational ? p[3] : 1.0, wq = record->rational ? q[3] : 1.0;
        const double dx = q[0] / wq - p[0] / w, dy = q[1] / wq - p[1] / w;
        const double length = std::hypot(dx, dy);
        trim->Notify(IW_NOTIFY_BEFORE_CHANGE);
        p[0] += pull * dx / length * w;
        p[1] += pull * dy / length * w;
        trim->Notify(IW_NOTIFY_AFTER_CHANGE);
    };
    shorten(uses[0], true, 0.004);
    shorten(uses[uses.GetSize() - 1], false, 0.004);
    std::vector<double> before;
    for (IwEdgeuse* use : uses)
        before.push_back(EdgeuseTrimDeviation(use));
    FixTrimCurveGaps(face);
    for (size_t i = 0; i < uses.GetSize(); ++i)
        EXPECT_LE(EdgeuseTrimDeviation(uses[i]), before[i] + 1e-9) << "trim " << i;
}

// A trim that runs on beyond its edge (a whole curve of which the edge uses a piece) with its used start
// a little off the corner: the gap closes at the used end, and over the edge the trim moves by no more
// than the gap.
TEST(FixTrimCurveGaps, ATrimLongerThanItsEdgeClosesAtTheUsedEnd) {
    BrepPtr brep = NurbsRectangleOverDomain(0, 2, 0, 1);
    IwFace* face = brep->GetFace(0);
    IwTArray<IwEdgeuse*> uses = OuterLoopEdgeuses(face);
    IwEdgeuse* use = uses[0];
    const IwExtent1d interval = use->GetEdge()->GetInterval();
    const double a = interval.GetMin(), b = interval.GetMax(), h = 0.5 * (b - a);
    IwPoint3d pa, pb;
    IwPoint2d corner;
    auto* trim = static_cast<IwBSplineCurve*>(use->GetUVTrimCurve());
    ASSERT_EQ(trim->EvaluatePoint(a, pa), IW_SUCCESS);
    ASSERT_EQ(trim->EvaluatePoint(b, pb), IW_SUCCESS);
    ASSERT_EQ(use->NormalizedEvaluate(0, 1, corner), IW_SUCCESS);
    // The straight trim f with f(start) pulled off the corner into the face, over [a - h, b + h].
    const double pull = 0.002;
    const bool startAtA = !use->IsReversed();
    (startAtA ? pa : pb).x += corner.x < 1 ? pull : -pull;
    (startAtA ? pa : pb).y += corner.y < 0.5 ? pull : -pull;
    auto f = [&](double t) {
        const double s = (t - a) / (b - a);
        return IwPoint2d(pa.x + s * (pb.x - pa.x), pa.y + s * (pb.y - pa.y));
    };
    double points[8], knots[8] = {a - h, a - h, a - h, a - h, b + h, b + h, b + h, b + h};
    for (int k = 0; k < 4; ++k) {
        const IwPoint2d p = f(a - h + k * (b - a + 2 * h) / 3);
        points[2 * k] = p.x, points[2 * k + 1] = p.y;
    }
    ASSERT_EQ(trim->SetExpert(2, 3, 0, 0, 8, knots, false, 2, points), IW_SUCCESS);
    auto before = TrimJoints(face);
    EXPECT_GT(before[0].first.DistanceBetween(before[0].second), pull);

    FixTrimCurveGaps(face);
    for (const auto& [start, end] : TrimJoints(face))
        EXPECT_LT(start.DistanceBetween(end), 1e-9);
    IwPoint2d fixed;
    ASSERT_EQ(use->NormalizedEvaluate(0, 1, fixed), IW_SUCCESS);
    EXPECT_LT(fixed.DistanceBetween(corner), 1e-9) << "the corner end wins";
    trim = static_cast<IwBSplineCurve*>(use->GetUVTrimCurve());
    const double gap = before[0].first.DistanceBetween(before[0].second);
    for (int i = 0; i <= 10; ++i) {
        const double t = a + i * (b - a) / 10;
        IwPoint3d p;
        ASSERT_EQ(trim->EvaluatePoint(t, p), IW_SUCCESS);
        EXPECT_LE(IwPoint2d(p.x, p.y).DistanceBetween(f(t)), gap * (1 + 1e-9)) << "at " << t;
    }
}

TEST(WrapPeriodicNets, LastColumnsRepeatTheFirst) {
    IwContext& context = GetKernelContext();
    std::unique_ptr<IwBSplineSurface> surface(
        IwCylinder(context, IwAxis2Placement(), 1, IwExtent2d(0, 0, 2 * M_PI, 2)).CreateNurbsForm(context));
    ASSERT_TRUE(surface);
    ApplyNLibSurunc(surface.get(), 0);
    ASSERT_TRUE(WrapPeriodicSurfaceControlPoints(surface.get(), 0));
    const long nu = surface->GetNumberControlPoints(IW_SP_U), nv = surface->GetNumberControlPoints(IW_SP_V);
    const long degree = surface->GetDegree(IW_SP_U);
    for (long r = 0; r < degree; ++r)
        for (long j = 0; j < nv; ++j)
            EXPECT_LT(
                surface->GetControlPoint(r, j).DistanceBetween(surface->GetControlPoint(nu - degree + r, j)),
                1e-12);
    EXPECT_FALSE(WrapPeriodicSurfaceControlPoints(surface.get(), 3));
    EXPECT_FALSE(WrapPeriodicSurfaceControlPoints(nullptr, 0));
}

} // namespace
