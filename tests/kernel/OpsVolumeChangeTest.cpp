// The volume an edit takes away, from the faces that changed, against OpenCASCADE's volumes of the whole
// solids: rounds, chamfers and holes on seeded random prisms turned anywhere in space, and the edits put
// together wrongly that it must catch.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "kernel/ops/IwFilletRounds.h"
#include "kernel/ops/IwVolumeChange.h"

namespace {

constexpr double kPi = std::numbers::pi;

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props, 1e-12, Standard_True);
    return props.Mass();
}

// A seeded random convex prism standing on a polygon, turned anywhere in space; its upright edges.
TopoDS_Shape RandomPrism(std::mt19937& random, int sides, std::vector<TopoDS_Edge>& rUpright) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double size = 4 + 4 * unit(random), height = 3 + 7 * unit(random);
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * kPi * (i + 0.3 + 0.4 * unit(random)) / sides;
        polygon.Add(gp_Pnt(size * std::cos(a), size * std::sin(a), 0));
    }
    polygon.Close();
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(2, -1, 3), gp_Dir(unit(random) - 0.5, unit(random) - 0.5, 1)),
                     2 * kPi * unit(random));
    const TopoDS_Shape prism =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), gp_Vec(0, 0, height)).Shape();
    const TopoDS_Shape shape = BRepBuilderAPI_Transform(prism, turn, Standard_True).Shape();
    const gp_Vec up = gp_Vec(0, 0, 1).Transformed(turn);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    rUpright.clear();
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& e = TopoDS::Edge(edges(i));
        const gp_Vec run(BRep_Tool::Pnt(TopExp::FirstVertex(e)), BRep_Tool::Pnt(TopExp::LastVertex(e)));
        if (run.Crossed(up).Magnitude() < 1e-9 * run.Magnitude())
            rUpright.push_back(e);
    }
    return shape;
}

// The solid of the shape's faces, each as the edit gives it (a null face left out).
TopoDS_Shape Refaced(const TopoDS_Shape& shape, const std::function<TopoDS_Shape(const TopoDS_Face&)>& edit) {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Shape face = edit(TopoDS::Face(f.Current()));
        if (!face.IsNull())
            builder.Add(shell, face);
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

void ExpectExactly(const TopoDS_Shape& before, const TopoDS_Shape& after) {
    const IwVolumeChange change = VolumeChange(before, after);
    ASSERT_TRUE(change.exact);
    EXPECT_TRUE(change.closes);
    const double reference = Volume(before) - Volume(after);
    EXPECT_NEAR(change.lost, reference, 1e-9 * Volume(before));
    EXPECT_GT(std::abs(reference), 1e-3);
}

// Rounds of random upright edges, chamfers of them, and holes through the prism along its height (their
// cylinders reversed in the shell, with seams): what the whole solids' volumes say.
TEST(OpsVolumeChangeTest, EditsOfRandomPrismsLoseWhatTheSolidsSay) {
    std::mt19937 random(5120);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        std::vector<TopoDS_Edge> upright;
        const TopoDS_Shape shape = RandomPrism(random, 3 + k % 4, upright);
        ASSERT_EQ(int(upright.size()), 3 + k % 4);
        // One edge rounded, small enough for any corner of these prisms.
        TopoDS_Shape rounded;
        Handle(BRepTools_History) history;
        ASSERT_TRUE(RoundSquareEndedEdges(shape, {upright[k % upright.size()]}, {0.2 + 0.3 * unit(random)},
                                          rounded, history));
        ExpectExactly(shape, rounded);
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        BRepFilletAPI_MakeChamfer chamfer(shape);
        for (const TopoDS_Edge& e : upright)
            chamfer.Add(0.3, 0.2, e, TopoDS::Face(edgeFaces.FindFromKey(e).First()));
        chamfer.Build();
        ASSERT_TRUE(chamfer.IsDone());
        ExpectExactly(shape, chamfer.Shape());
        // A hole along the prism's axis, the shape placed elsewhere by a location.
        const gp_Pnt foot = BRep_Tool::Pnt(TopExp::FirstVertex(upright[0]));
        const gp_Pnt top = BRep_Tool::Pnt(TopExp::LastVertex(upright[0]));
        gp_Pnt middle(0, 0, 0);
        for (const TopoDS_Edge& e : upright)
            middle.ChangeCoord() += BRep_Tool::Pnt(TopExp::FirstVertex(e)).XYZ() / double(upright.size());
        const gp_Vec along(foot, top);
        const TopoDS_Shape drill =
            BRepPrimAPI_MakeCylinder(gp_Ax2(middle.Translated(-along * 0.5), gp_Dir(along)), 0.8,
                                     2 * along.Magnitude())
                .Shape();
        gp_Trsf shift;
        shift.SetTranslation(gp_Vec(unit(random), -3, 2));
        const TopoDS_Shape placed = shape.Moved(TopLoc_Location(shift));
        ExpectExactly(placed, BRepAlgoAPI_Cut(placed, drill.Moved(TopLoc_Location(shift))).Shape());
    }
}

// Edits put together wrongly: a face turned the wrong way round or left out does not close, a different
// solid loses something else, and a face of another kind is left to the whole solids' volumes. A round
// found so is not taken.
TEST(OpsVolumeChangeTest, WrongEditsAreCaught) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 8, 6).Shape();
    TopoDS_Edge upright;
    for (TopExp_Explorer e(box, TopAbs_EDGE); e.More() && upright.IsNull(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        const gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(edge)),
                     b = BRep_Tool::Pnt(TopExp::LastVertex(edge));
        if (a.Distance(gp_Pnt(10, 8, 0)) < 1e-9 && b.Distance(gp_Pnt(10, 8, 6)) < 1e-9)
            upright = edge;
    }
    ASSERT_FALSE(upright.IsNull());
    const double r = 2, removed = 6 * (r * r - kPi * r * r / 4);
    TopoDS_Shape rounded;
    Handle(BRepTools_History) history;
    ASSERT_TRUE(RoundSquareEndedEdges(box, {upright}, {r}, rounded, history));
    const TopoDS_Face round = TopoDS::Face(history->Generated(upright).First());
    const IwVolumeChange right = VolumeChange(box, rounded);
    ASSERT_TRUE(right.exact && right.closes);
    EXPECT_NEAR(right.lost, removed, 1e-12 * removed);
    EXPECT_TRUE(LosesExactly(box, rounded, removed));
    // The top face, which the round's arc cuts.
    TopoDS_Face topFace;
    for (TopExp_Explorer f(rounded, TopAbs_FACE); f.More(); f.Next()) {
        bool allUp = true;
        for (TopExp_Explorer v(f.Current(), TopAbs_VERTEX); v.More(); v.Next())
            allUp = allUp && BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).Z() > 6 - 1e-9;
        if (allUp)
            topFace = TopoDS::Face(f.Current());
    }
    ASSERT_FALSE(topFace.IsNull());
    const auto turned = [&](const TopoDS_Face& which) {
        return Refaced(
            rounded, [&](const TopoDS_Face& f) { return f.IsSame(which) ? f.Reversed() : TopoDS_Shape(f); });
    };
    const auto without = [&](const TopoDS_Face& which) {
        return Refaced(rounded, [&](const TopoDS_Face& f) {
            return f.IsSame(which) ? TopoDS_Shape() : TopoDS_Shape(f);
        });
    };
    for (const auto& [what, after] : {std::pair{"the round turned inside out", turned(round)},
                                      std::pair{"the top face turned", turned(topFace)},
                                      std::pair{"the round left out", without(round)}}) {
        SCOPED_TRACE(what);
        const IwVolumeChange change = VolumeChange(box, after);
        ASSERT_TRUE(change.exact);
        EXPECT_FALSE(change.closes);
        EXPECT_FALSE(LosesExactly(box, after, removed));
    }
    // The edge chamfered at the round's contacts instead: a valid edit, but not the round's material.
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(box, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    BRepFilletAPI_MakeChamfer chamfer(box);
    chamfer.Add(r, r, upright, TopoDS::Face(edgeFaces.FindFromKey(upright).First()));
    chamfer.Build();
    ASSERT_TRUE(chamfer.IsDone());
    const IwVolumeChange chamfered = VolumeChange(box, chamfer.Shape());
    ASSERT_TRUE(chamfered.exact && chamfered.closes);
    EXPECT_NEAR(chamfered.lost, 6 * r * r / 2, 1e-12 * removed);
    EXPECT_FALSE(LosesExactly(box, chamfer.Shape(), removed));
    // A sphere's dent in a corner: not integrated here, the whole solids' volumes decide.
    const TopoDS_Shape dented =
        BRepAlgoAPI_Cut(box, BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 2).Shape()).Shape();
    EXPECT_FALSE(VolumeChange(box, dented).exact);
    EXPECT_TRUE(LosesExactly(box, dented, kPi * 8 / 6));
    EXPECT_FALSE(LosesExactly(box, dented, kPi * 8 / 6 * (1 + 1e-6)));
}

} // namespace
