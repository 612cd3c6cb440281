// Rounds built directly, against OpenCASCADE's rolling-ball fillet of the same edges: square-ended
// straight edges on seeded random prisms, circular rims on seeded random plates with holes and bosses;
// and the shapes they leave to the rolling ball.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>

#include "kernel/ops/IwFilletRounds.h"

namespace {

constexpr double kPi = std::numbers::pi;

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props, 1e-10, Standard_True);
    return props.Mass();
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

// The edges of the shape whose ends differ by the direction (up to its length), in the shape's order.
std::vector<TopoDS_Edge> EdgesAlong(const TopoDS_Shape& shape, const gp_Dir& direction) {
    std::vector<TopoDS_Edge> out;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& e = TopoDS::Edge(edges(i));
        const gp_Vec run(BRep_Tool::Pnt(TopExp::FirstVertex(e)), BRep_Tool::Pnt(TopExp::LastVertex(e)));
        if (run.Magnitude() > 1e-9 && run.Crossed(gp_Vec(direction)).Magnitude() < 1e-9 * run.Magnitude())
            out.push_back(e);
    }
    return out;
}

TopoDS_Shape Prism(const std::vector<gp_Pnt>& outline, const gp_Vec& height) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : outline)
        polygon.Add(p);
    polygon.Close();
    return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), height).Shape();
}

// Ours against the rolling ball's round of the same edges: valid, the same solid with as many faces and
// edges, each edge rounded by one face of the kind with its radius, and gone.
void ExpectTheRollingBallsSolid(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& picked,
                                const std::vector<double>& radii, const TopoDS_Shape& ours,
                                const Handle(BRepTools_History) & history, GeomAbs_SurfaceType kind) {
    BRepFilletAPI_MakeFillet ball(shape);
    for (size_t i = 0; i < picked.size(); ++i)
        ball.Add(radii[i], picked[i]);
    ball.Build();
    ASSERT_TRUE(ball.IsDone());
    EXPECT_TRUE(BRepCheck_Analyzer(ours).IsValid());
    EXPECT_NEAR(Volume(ours), Volume(ball.Shape()), 1e-9 * Volume(shape));
    EXPECT_EQ(Count(ours, TopAbs_FACE), Count(ball.Shape(), TopAbs_FACE));
    EXPECT_EQ(Count(ours, TopAbs_EDGE), Count(ball.Shape(), TopAbs_EDGE));
    ASSERT_FALSE(history.IsNull());
    for (size_t i = 0; i < picked.size(); ++i) {
        const TopTools_ListOfShape& made = history->Generated(picked[i]);
        ASSERT_EQ(made.Extent(), 1);
        BRepAdaptor_Surface surface(TopoDS::Face(made.First()));
        ASSERT_EQ(surface.GetType(), kind);
        EXPECT_NEAR(kind == GeomAbs_Torus ? surface.Torus().MinorRadius() : surface.Cylinder().Radius(),
                    radii[i], 1e-12);
        EXPECT_TRUE(history->IsRemoved(picked[i]));
    }
}

// Every edge made by the round in a planar face carries its trace in the face (readers find it, not
// project the edge again), and the trace runs with the edge: the plane's point at the trace's (u, v) is the
// edge's point at the same parameter.
void ExpectTracesInPlanes(const TopoDS_Shape& shape, const TopoDS_Shape& before) {
    TopTools_IndexedMapOfShape kept;
    TopExp::MapShapes(before, TopAbs_EDGE, kept);
    int traced = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        TopLoc_Location location;
        const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, location));
        if (plane.IsNull())
            continue;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (kept.Contains(edge))
                continue;
            ++traced;
            bool stored = false;
            for (BRep_ListIteratorOfListOfCurveRepresentation it(
                     Handle(BRep_TEdge)::DownCast(edge.TShape())->Curves());
                 it.More(); it.Next())
                stored = stored || it.Value()->IsCurveOnSurface(plane, location * edge.Location());
            EXPECT_TRUE(stored);
            double a, b, c, d;
            const Handle(Geom2d_Curve) trace = BRep_Tool::CurveOnSurface(edge, face, a, b);
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, c, d);
            ASSERT_FALSE(trace.IsNull() || curve.IsNull());
            EXPECT_NEAR(a, c, 1e-12);
            EXPECT_NEAR(b, d, 1e-12);
            for (int k = 0; k <= 8; ++k) {
                const double t = a + (b - a) * k / 8;
                const gp_Pnt2d uv = trace->Value(t);
                EXPECT_LT(plane->Value(uv.X(), uv.Y()).Distance(curve->Value(t)), 1e-9);
            }
        }
    }
    EXPECT_GT(traced, 0);
}

// Seeded random convex prisms, turned anywhere in space, with random sets of their side edges rounded by
// random radii that fit: the same solid as the rolling ball's, valid, and each rounded edge gives a cylinder
// of its radius.
TEST(OpsFilletRoundsTest, RoundsOfSquareEndedEdgesMatchTheRollingBall) {
    std::mt19937 random(2214);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const int n = 3 + k % 5;
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(2 * kPi * (i + 0.15 + 0.7 * unit(random)) / n);
        const double size = 4 + 4 * unit(random), height = 3 + 7 * unit(random);
        std::vector<gp_Pnt> outline;
        for (double a : angles)
            outline.emplace_back(size * std::cos(a), size * std::sin(a), 0);
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(gp_Pnt(1, -2, 0.5), gp_Dir(unit(random) - 0.5, unit(random) - 0.5, 1)),
                         2 * kPi * unit(random));
        const TopoDS_Shape shape =
            BRepBuilderAPI_Transform(Prism(outline, gp_Vec(0, 0, height)), turn, Standard_True).Shape();
        const gp_Dir up = gp_Dir(0, 0, 1).Transformed(turn);
        const std::vector<TopoDS_Edge> sides = EdgesAlong(shape, up);
        ASSERT_EQ(int(sides.size()), n);
        // A random non-empty subset, each radius within what its corner and its neighbours leave.
        std::vector<TopoDS_Edge> picked;
        std::vector<double> radii;
        for (int i = 0; i < n; ++i) {
            if (unit(random) < 0.4 && !(i + 1 == n && picked.empty()))
                continue;
            // The corner of the outline at this side edge.
            const gp_Pnt p = BRep_Tool::Pnt(TopExp::FirstVertex(sides[i])).Transformed(turn.Inverted());
            int at = 0;
            for (int j = 0; j < n; ++j)
                if (outline[j].Distance(gp_Pnt(p.X(), p.Y(), 0)) < 1e-7)
                    at = j;
            const gp_Pnt& prev = outline[(at + n - 1) % n];
            const gp_Pnt& next = outline[(at + 1) % n];
            const gp_Vec a(outline[at], prev), b(outline[at], next);
            const double half = 0.5 * a.Angle(b);
            const double room = 0.45 * std::min(a.Magnitude(), b.Magnitude());
            picked.push_back(sides[i]);
            radii.push_back((0.2 + 0.8 * unit(random)) * room * std::tan(half));
        }
        TopoDS_Shape ours;
        Handle(BRepTools_History) history;
        ASSERT_TRUE(RoundSquareEndedEdges(shape, picked, radii, ours, history));
        ExpectTheRollingBallsSolid(shape, picked, radii, ours, history, GeomAbs_Cylinder);
        ExpectTracesInPlanes(ours, shape);
    }
}

// What is left to the rolling ball: nothing is made, and the caller rolls it.
TEST(OpsFilletRoundsTest, OtherEdgesAreLeftToTheRollingBall) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 8, 6).Shape();
    const std::vector<TopoDS_Edge> upright = EdgesAlong(box, gp_Dir(0, 0, 1));
    const std::vector<TopoDS_Edge> across = EdgesAlong(box, gp_Dir(1, 0, 0));
    // A prism whose top is slanted to its side edges.
    BRepBuilderAPI_MakePolygon slant(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 0, 8), gp_Pnt(0, 0, 4),
                                     Standard_True);
    const TopoDS_Shape wedge =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(slant.Wire()).Face(), gp_Vec(0, 6, 0)).Shape();
    // An L-shaped block: its inner upright edge is concave.
    const TopoDS_Shape ell =
        BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(10, 4, 5).Shape(), BRepPrimAPI_MakeBox(4, 10, 5).Shape())
            .Shape();
    TopoDS_Edge inner;
    for (const TopoDS_Edge& e : EdgesAlong(ell, gp_Dir(0, 0, 1)))
        if (BRep_Tool::Pnt(TopExp::FirstVertex(e)).Distance(gp_Pnt(4, 4, 0)) < 1e-9 ||
            BRep_Tool::Pnt(TopExp::LastVertex(e)).Distance(gp_Pnt(4, 4, 0)) < 1e-9)
            inner = e;
    ASSERT_FALSE(inner.IsNull());
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(3, 5).Shape();
    TopoDS_Edge rim;
    for (TopExp_Explorer e(cylinder, TopAbs_EDGE); e.More(); e.Next())
        if (BRepAdaptor_Curve(TopoDS::Edge(e.Current())).GetType() == GeomAbs_Circle)
            rim = TopoDS::Edge(e.Current());
    ASSERT_FALSE(rim.IsNull());
    // The upright edges of the box at x = 0 and x = 10 on y = 0, 10 apart across that face.
    const auto uprightAt = [&](double x, double y) {
        for (const TopoDS_Edge& e : upright) {
            const gp_Pnt p = BRep_Tool::Pnt(TopExp::FirstVertex(e));
            if (std::abs(p.X() - x) < 1e-9 && std::abs(p.Y() - y) < 1e-9)
                return e;
        }
        return TopoDS_Edge();
    };
    const TopoDS_Edge a = uprightAt(0, 0), b = uprightAt(10, 0);
    ASSERT_FALSE(a.IsNull() || b.IsNull());
    // The edge along x from the origin, meeting a there.
    TopoDS_Edge bottom;
    for (const TopoDS_Edge& e : across)
        if (BRep_Tool::Pnt(TopExp::FirstVertex(e)).Distance(gp_Pnt(0, 0, 0)) < 1e-9 ||
            BRep_Tool::Pnt(TopExp::LastVertex(e)).Distance(gp_Pnt(0, 0, 0)) < 1e-9)
            bottom = e;
    ASSERT_FALSE(bottom.IsNull());
    // A pocket in the top near the upright edge at the origin.
    const TopoDS_Shape pocketed =
        BRepAlgoAPI_Cut(box, BRepPrimAPI_MakeBox(gp_Pnt(1, 1, 5), 1, 1, 2).Shape()).Shape();
    TopoDS_Edge pocketedEdge;
    for (const TopoDS_Edge& e : EdgesAlong(pocketed, gp_Dir(0, 0, 1)))
        if (BRep_Tool::Pnt(TopExp::FirstVertex(e)).Distance(gp_Pnt(0, 0, 0)) < 1e-9 ||
            BRep_Tool::Pnt(TopExp::LastVertex(e)).Distance(gp_Pnt(0, 0, 0)) < 1e-9)
            pocketedEdge = e;
    ASSERT_FALSE(pocketedEdge.IsNull());
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        std::vector<TopoDS_Edge> edges;
        std::vector<double> radii;
    } cases[] = {
        {"two edges meeting at a corner", box, {a, bottom}, {1, 1}},
        {"an end face slanted to the edge", wedge, {EdgesAlong(wedge, gp_Dir(0, 0, 1)).front()}, {1}},
        {"a concave edge", ell, {inner}, {1}},
        {"a radius whose round does not fit its faces", box, {a}, {9}},
        {"rounds of two edges overlapping on the face between them", box, {a, b}, {5.5, 5.5}},
        {"a curved edge", cylinder, {rim}, {1}},
        {"an end face with a pocket within the round's reach", pocketed, {pocketedEdge}, {2}},
        {"no radius", box, {a}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopoDS_Shape result;
        Handle(BRepTools_History) history;
        EXPECT_FALSE(RoundSquareEndedEdges(c.shape, c.edges, c.radii, result, history));
    }
}

// The circular edges of the shape (each once) whose centre lies at height z along the direction.
std::vector<TopoDS_Edge> CirclesAt(const TopoDS_Shape& shape, const gp_Dir& up, double z) {
    std::vector<TopoDS_Edge> out;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        BRepAdaptor_Curve curve(TopoDS::Edge(edges(i)));
        if (curve.GetType() == GeomAbs_Circle &&
            std::abs(gp_Vec(curve.Circle().Location().XYZ()).Dot(gp_Vec(up)) - z) < 1e-7)
            out.push_back(TopoDS::Edge(edges(i)));
    }
    return out;
}

// Seeded random plates with holes through them and bosses on top, turned anywhere in space, with random
// sets of the holes' rims (top, bottom or both) and the bosses' top rims rounded by random radii that fit:
// the same solid as the rolling ball's, valid, with as many faces and edges, and each rim gives a torus of
// its radius.
TEST(OpsFilletRoundsTest, RoundsOfCircularRimsMatchTheRollingBall) {
    std::mt19937 random(3407);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const double width = 60 + 40 * unit(random), depth = 40 + 30 * unit(random),
                     thick = 4 + 8 * unit(random);
        TopoDS_Shape plate = BRepPrimAPI_MakeBox(width, depth, thick).Shape();
        // Holes and bosses on a coarse grid, one per cell at most, well inside it. A boss's top round takes
        // less than half its radius (the torus keeps clear of the axis) and of its height.
        struct Feature {
            bool hole;
            double radius;
        };
        std::vector<Feature> features;
        const int columns = 3, rows = 2;
        const double cellX = width / columns, cellY = depth / rows;
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                if (unit(random) < 0.3)
                    continue;
                const bool hole = unit(random) < 0.6;
                const double radius = (0.15 + 0.2 * unit(random)) * std::min(cellX, cellY);
                const gp_Pnt centre((i + 0.5) * cellX, (j + 0.5) * cellY, hole ? -1 : thick);
                const TopoDS_Shape cylinder =
                    BRepPrimAPI_MakeCylinder(gp_Ax2(centre, gp::DZ()), radius,
                                             hole ? thick + 2 : 3 + 4 * unit(random))
                        .Shape();
                plate = hole ? BRepAlgoAPI_Cut(plate, cylinder).Shape()
                             : BRepAlgoAPI_Fuse(plate, cylinder).Shape();
                features.push_back({hole, radius});
            }
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(gp_Pnt(3, -1, 2), gp_Dir(unit(random) - 0.5, unit(random) - 0.5, 1)),
                         2 * kPi * unit(random));
        const TopoDS_Shape shape = BRepBuilderAPI_Transform(plate, turn, Standard_True).Shape();
        const gp_Dir up = gp_Dir(0, 0, 1).Transformed(turn);
        const double lift = gp_Vec(gp_Pnt(0, 0, 0).Transformed(turn).XYZ()).Dot(gp_Vec(up));
        // Rims: the holes' at the top and the bottom face, the bosses' at their tops (not their concave
        // feet, at the plate's top).
        std::vector<TopoDS_Edge> picked;
        std::vector<double> radii;
        const auto pick = [&](const TopoDS_Edge& rim, double room) {
            if (unit(random) < 0.35)
                return;
            picked.push_back(rim);
            radii.push_back((0.2 + 0.75 * unit(random)) * room);
        };
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        // A hole's round stays within its cell and takes less than half the plate's thickness (the other
        // rim may take as much).
        const auto holeRoom = [&](const TopoDS_Edge& rim) {
            const double radius = BRepAdaptor_Curve(rim).Circle().Radius();
            return 0.45 * std::min(thick, 0.5 * std::min(cellX, cellY) - radius);
        };
        for (const TopoDS_Edge& rim : CirclesAt(shape, up, lift + thick)) {
            const double radius = BRepAdaptor_Curve(rim).Circle().Radius();
            bool hole = false;
            for (const Feature& f : features)
                hole = hole || (f.hole && std::abs(f.radius - radius) < 1e-7);
            if (hole)
                pick(rim, holeRoom(rim));
        }
        for (const TopoDS_Edge& rim : CirclesAt(shape, up, lift))
            pick(rim, holeRoom(rim));
        TopTools_IndexedMapOfShape allEdges;
        TopExp::MapShapes(shape, TopAbs_EDGE, allEdges);
        for (int i = 1; i <= allEdges.Extent(); ++i) {
            BRepAdaptor_Curve curve(TopoDS::Edge(allEdges(i)));
            if (curve.GetType() != GeomAbs_Circle)
                continue;
            const double height = gp_Vec(curve.Circle().Location().XYZ()).Dot(gp_Vec(up)) - lift;
            if (height > thick + 1)
                pick(TopoDS::Edge(allEdges(i)), 0.45 * std::min(curve.Circle().Radius(), height - thick));
        }
        if (picked.empty())
            continue;
        TopoDS_Shape ours;
        Handle(BRepTools_History) history;
        ASSERT_TRUE(RoundCircularRims(shape, picked, radii, ours, history));
        ExpectTheRollingBallsSolid(shape, picked, radii, ours, history, GeomAbs_Torus);
    }
}

// Rims left to the rolling ball: nothing is made.
TEST(OpsFilletRoundsTest, OtherRimsAreLeftToTheRollingBall) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 10).Shape();
    const auto drilled = [&](std::vector<std::pair<gp_Pnt, double>> holes) {
        TopoDS_Shape shape = box;
        for (const auto& [centre, radius] : holes)
            shape =
                BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(centre, gp::DZ()), radius, 12).Shape())
                    .Shape();
        return shape;
    };
    const TopoDS_Shape oneHole = drilled({{gp_Pnt(20, 15, -1), 3}});
    const TopoDS_Shape twoHoles = drilled({{gp_Pnt(12, 15, -1), 5}, {gp_Pnt(25, 15, -1), 5}});
    // A hole across the plate's edge: its rims are arcs.
    const TopoDS_Shape notch = drilled({{gp_Pnt(40, 15, -1), 5}});
    const TopoDS_Shape boss =
        BRepAlgoAPI_Fuse(box, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, 10), gp::DZ()), 3, 5).Shape())
            .Shape();
    const std::vector<TopoDS_Edge> top = CirclesAt(oneHole, gp::DZ(), 10),
                                   bottom = CirclesAt(oneHole, gp::DZ(), 0);
    const std::vector<TopoDS_Edge> tops = CirclesAt(twoHoles, gp::DZ(), 10);
    const std::vector<TopoDS_Edge> notchRims = CirclesAt(notch, gp::DZ(), 10);
    const std::vector<TopoDS_Edge> foot = CirclesAt(boss, gp::DZ(), 10),
                                   crown = CirclesAt(boss, gp::DZ(), 15);
    ASSERT_TRUE(top.size() == 1 && bottom.size() == 1 && tops.size() == 2 && notchRims.size() == 1 &&
                foot.size() == 1 && crown.size() == 1);
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        std::vector<TopoDS_Edge> edges;
        std::vector<double> radii;
    } cases[] = {
        {"a round deeper than the hole", oneHole, {top[0]}, {10.5}},
        {"rounds of both rims meeting in the hole", oneHole, {top[0], bottom[0]}, {5.5, 4.6}},
        {"rounds of two holes overlapping on the face between them", twoHoles, tops, {1.6, 1.6}},
        {"an arc of a rim", notch, notchRims, {1}},
        {"a concave rim (a boss's foot)", boss, foot, {1}},
        {"a boss's top whose torus would meet its axis", boss, crown, {1.6}},
        {"a rim picked twice", oneHole, {top[0], top[0]}, {1, 1}},
        {"a straight edge", box, EdgesAlong(box, gp_Dir(0, 0, 1)), {1, 1, 1, 1}},
        {"no radius", oneHole, {top[0]}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopoDS_Shape result;
        Handle(BRepTools_History) history;
        EXPECT_FALSE(RoundCircularRims(c.shape, c.edges, c.radii, result, history));
    }
    // What fits is taken: the rounds of the two holes just apart, and both rims of the hole.
    for (const auto& [shape, edges, radius] :
         {std::tuple{twoHoles, tops, 1.4}, std::tuple{oneHole, std::vector{top[0], bottom[0]}, 4.5}}) {
        TopoDS_Shape result;
        Handle(BRepTools_History) history;
        EXPECT_TRUE(
            RoundCircularRims(shape, edges, std::vector<double>(edges.size(), radius), result, history));
        EXPECT_TRUE(BRepCheck_Analyzer(result).IsValid());
    }
}

} // namespace
