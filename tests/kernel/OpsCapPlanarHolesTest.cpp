// Capping the planar holes of open shells: walls of tubes, cones, prisms and a bowl, in random frames and
// with their faces either way round, each closed by planar lids into a valid solid whose volume is the
// exact one, positive whichever way the walls faced.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The shape's faces but its planar ones, in one shell, each face turned over when asked.
TopoDS_Shape Walls(const TopoDS_Shape& shape, bool turned) {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(f.Current()))).IsNull())
            builder.Add(shell, turned ? f.Current().Reversed() : f.Current());
    return shell;
}

// The shape's one curved face as the whole shape, not in a shell (as a one-face sheet is read from a face).
TopoDS_Shape LoneWall(const TopoDS_Shape& shape, bool turned) {
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(f.Current()))).IsNull())
            return turned ? f.Current().Reversed() : f.Current();
    return TopoDS_Shape();
}

// The prism's side walls alone (its profile an L, so two of its vertical edges are concave).
TopoDS_Shape LWalls(bool turned) {
    BRepBuilderAPI_MakePolygon l;
    for (const auto& [x, y] :
         {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 1.0}, {1.0, 1.0}, {1.0, 3.0}, {0.0, 3.0}})
        l.Add(gp_Pnt(x, y, 0));
    l.Close();
    const TopoDS_Shape walls = BRepPrimAPI_MakePrism(l.Wire(), gp_Vec(0, 0, 2)).Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer f(walls, TopAbs_FACE); f.More(); f.Next())
        builder.Add(shell, turned ? f.Current().Reversed() : f.Current());
    return shell;
}

gp_Trsf RandomPlacement(std::mt19937& rng) {
    std::uniform_real_distribution<double> c(-5, 5), d(-1, 1), a(0, 2 * M_PI);
    gp_Trsf turn, move;
    turn.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(d(rng), d(rng), d(rng) + 2)), a(rng));
    move.SetTranslation(gp_Vec(c(rng), c(rng), c(rng)));
    return move * turn;
}

TEST(OpsCapPlanarHoles, OpenShellsCloseIntoSolidsOfTheirVolume) {
    struct Case {
        const char* what;
        std::function<TopoDS_Shape(bool)> walls;
        double volume;
    };
    const Case cases[] = {
        {"a tube, both ends open", [](bool t) { return Walls(BRepPrimAPI_MakeCylinder(1.5, 4).Shape(), t); },
         M_PI * 1.5 * 1.5 * 4},
        {"a tube that is one lone face",
         [](bool t) { return LoneWall(BRepPrimAPI_MakeCylinder(1.5, 4).Shape(), t); }, M_PI * 1.5 * 1.5 * 4},
        {"a cone's frustum", [](bool t) { return Walls(BRepPrimAPI_MakeCone(2, 1, 3).Shape(), t); },
         M_PI * 3 * (4 + 2 + 1) / 3},
        {"a bowl, one hole", [](bool t) { return Walls(BRepPrimAPI_MakeSphere(2, -M_PI / 2, 0).Shape(), t); },
         2 * M_PI * 8 / 3},
        {"an L prism's walls, concave along two edges", LWalls, 6 * 2},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases)
        for (bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (turned ? ", turned over" : ""));
            const TopoDS_Shape walls =
                BRepBuilderAPI_Transform(c.walls(turned), RandomPlacement(rng), Standard_True).Shape();
            std::unique_ptr<IwBrep> open(FromTopoDS(GetKernelContext(), walls));
            ASSERT_NE(open, nullptr);
            std::unique_ptr<IwBrep> capped(
                IwPrimitiveCreation::CapPlanarHoles(GetKernelContext(), open.get()));
            ASSERT_NE(capped, nullptr);
            EXPECT_TRUE(capped->IsManifoldSolid());
            const TopoDS_Shape& solid = ToTopoDS(*capped).m_sShape;
            EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
            GProp_GProps props;
            BRepGProp::VolumeProperties(solid, props, 1e-7);
            EXPECT_NEAR(props.Mass(), c.volume, 1e-5 * c.volume);
        }
}

} // namespace
