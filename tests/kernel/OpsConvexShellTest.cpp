// Convex solids hollowed face by face, checked against OpenCASCADE's thick solid of the same solid:
// validity, faces, volume and area; solids outside what the construction takes are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "kernel/ops/IwConvexShell.h"

namespace {

// The faces whose outward normal at their centre lies closest to each direction.
TopTools_ListOfShape FacesFacing(const TopoDS_Shape& solid, const std::vector<gp_Dir>& directions) {
    // The list gets one entry per direction, in the same order, so the same face can appear twice
    // when two directions are close together.
    TopTools_ListOfShape out;
    for (const gp_Dir& d : directions) {
        TopoDS_Shape best;
        // Dot products of unit vectors never fall below -1, so the first planar face is taken
        // whatever its direction; on a tie the earlier face stays.
        double bestDot = -2;
        for (TopExp_Explorer x(solid, TopAbs_FACE); x.More(); x.Next()) {
            const TopoDS_Face F = TopoDS::Face(x.Current());
            Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(F));
            // Curved faces are passed over, so a cylinder's wall can never be picked and a solid
            // without planes yields a null shape for a direction.
            if (plane.IsNull())
                continue;
            gp_Dir n = plane->Axis().Direction();
            // The axis of a left-handed plane points against the normal its u and v directions
            // give, so it is flipped first; a reversed face then flips it once more to point out
            // of the solid.
            if (!plane->Position().Direct())
                n.Reverse();
            if (F.Orientation() == TopAbs_REVERSED)
                n.Reverse();
            if (n.Dot(d) > bestDot)
                bestDot = n.Dot(d), best = F;
        }
        out.Append(best);
    }
    return out;
}

struct Measures {
    double volume = 0, area = 0;
    int faces = 0;
};
// The integrals are asked for a relative error of 1e-9, well below the 1e-7 at which the results
// are compared, so that integration error does not decide a comparison.
Measures MeasuresOf(const TopoDS_Shape& shape) {
    Measures m;
    GProp_GProps volume, surface;
    BRepGProp::VolumeProperties(shape, volume, 1e-9);
    BRepGProp::SurfaceProperties(shape, surface, 1e-9);
    m.volume = volume.Mass(), m.area = surface.Mass();
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next())
        ++m.faces;
    return m;
}

// A convex polygon of n corners round the origin in the xy plane, pushed up to height h.
TopoDS_Shape ConvexPrism(std::mt19937& rng, int n, double h) {
    std::uniform_real_distribution<double> radius(1, 3), jitter(-0.3, 0.3);
    BRepBuilderAPI_MakePolygon polygon;
    const double r = radius(rng);
    for (int i = 0; i < n; ++i) {
        // Each corner moves at most 0.3 of a sector from the middle of its own, so neighbours stay
        // at least 0.4 of a sector apart and in order. With n = 3 the first lies between 24 and 96
        // degrees. Corners in order on one circle make the polygon convex.
        const double a = 2 * M_PI * (i + 0.5 + jitter(rng)) / n;
        polygon.Add(gp_Pnt(r * std::cos(a), r * std::sin(a), 0));
    }
    polygon.Close();
    return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), gp_Vec(0, 0, h)).Shape();
}

// Turned and moved somewhere: in the geometry itself, or as a location on the shape.
TopoDS_Shape Placed(std::mt19937& rng, const TopoDS_Shape& shape, bool asLocation, gp_Trsf& rPlace) {
    std::uniform_real_distribution<double> c(-1, 1);
    gp_Trsf turn, move;
    // The axis has a z component between 1 and 3 before it is normalised, so it can't be the zero
    // vector, which gp_Dir rejects.
    turn.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(c(rng), c(rng), c(rng) + 2)), 3 * c(rng));
    move.SetTranslation(gp_Vec(5 * c(rng), 5 * c(rng), 5 * c(rng)));
    // The turn acts first, then the move. The caller needs this transformation to turn its opening
    // directions along with the solid.
    rPlace = move * turn;
    return BRepBuilderAPI_Transform(shape, rPlace, !asLocation).Shape();
}

TEST(OpsConvexShell, HollowsLikeTheThickSolidOnRandomConvexSolids) {
    std::mt19937 rng(35142);
    std::uniform_real_distribution<double> size(1, 5), wall(0.05, 0.4);
    const gp_Dir up(0, 0, 1), down(0, 0, -1), side(1, 0, 0);
    // The remainder by 3 picks the solid, the quotient by 3 the openings, the parity the side of
    // the wall and the remainder by 4 how it is placed. Trials 7 and 16 ask for a cylinder's side
    // and are skipped, which leaves 22 comparisons.
    for (int trial = 0; trial < 24; ++trial) {
        const int kind = trial % 3;
        TopoDS_Shape solid;
        double smallest = 0;
        if (kind == 0) {
            const double x = size(rng), y = size(rng), z = size(rng);
            solid = BRepPrimAPI_MakeBox(gp_Pnt(-x / 2, -y / 2, 0), x, y, z).Shape();
            smallest = std::min({x, y, z});
        } else if (kind == 1) {
            const double r = size(rng) / 2, h = size(rng);
            solid = BRepPrimAPI_MakeCylinder(r, h).Shape();
            smallest = std::min(2 * r, h);
        } else {
            solid = ConvexPrism(rng, 3 + trial % 5, size(rng));
            // This fixed bound keeps a prism's wall to at most 0.4 * 0.5 = 0.2.
            smallest = 0.5;
        }
        // The top, the top and the bottom (a tube), or a side; inward, or outward with sharp joins.
        const std::vector<std::vector<gp_Dir>> opens = {{up}, {up, down}, {side}};
        const std::vector<gp_Dir>& open = opens[size_t(trial / 3) % opens.size()];
        if (kind == 1 && open.size() == 1 && open[0].IsEqual(side, 1e-9))
            continue; // a cylinder's side is no plane
        // Negative is inward, positive outward. Two facing inward walls of a box or cylinder take
        // at most 0.8 of its smallest dimension, so a cavity always remains.
        const double t = (trial % 2 ? 1 : -1) * wall(rng) * std::min(1.0, smallest);
        gp_Trsf place;
        // Trials with remainder 3 are odd, so the shapes that carry a location all get outward
        // walls.
        const TopoDS_Shape placed = Placed(rng, solid, trial % 4 == 3, place);
        std::vector<gp_Dir> turned;
        for (const gp_Dir& d : open)
            turned.push_back(d.Transformed(place));
        const TopTools_ListOfShape pickedOnPlaced = FacesFacing(placed, turned);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", thickness " + std::to_string(t));
        ASSERT_EQ(pickedOnPlaced.Extent(), int(open.size()));
        TopoDS_Shape ours;
        Handle(BRepTools_History) history;
        ASSERT_TRUE(MakeConvexThickSolid(placed, pickedOnPlaced, t, true, ours, history));
        BRepOffsetAPI_MakeThickSolid peer;
        // Intersection joins extend the walls until they meet in sharp edges, matching the sharp
        // flag passed as true above; arc joins would round the outward corners and change faces,
        // volume and area.
        peer.MakeThickSolidByJoin(placed, pickedOnPlaced, t, 1e-3, BRepOffset_Skin, Standard_False,
                                  Standard_False, GeomAbs_Intersection);
        peer.Build();
        ASSERT_TRUE(peer.IsDone());
        EXPECT_TRUE(BRepCheck_Analyzer(ours).IsValid());
        const Measures a = MeasuresOf(ours), b = MeasuresOf(peer.Shape());
        EXPECT_EQ(a.faces, b.faces);
        EXPECT_NEAR(a.volume, b.volume, 1e-7 * b.volume);
        EXPECT_NEAR(a.area, b.area, 1e-7 * b.area);
        // Each kept face names its wall, each open face its rim.
        int generated = 0, modified = 0;
        for (TopExp_Explorer x(placed, TopAbs_FACE); x.More(); x.Next()) {
            generated += history->Generated(x.Current()).Extent();
            modified += history->Modified(x.Current()).Extent();
        }
        EXPECT_EQ(modified, int(open.size()));
        // A kept face counts twice, once as itself and once as its wall, and an open face once as
        // its rim. A box open at the top has 5 kept faces, so 2 * 5 + 1 = 11.
        EXPECT_EQ(2 * generated + modified, b.faces);
    }
}

// What the construction does not take: walls too thick for the solid, solids that are not convex or have
// other surfaces, nothing open, outward walls with rounded joins.
TEST(OpsConvexShell, RefusesWhatItDoesNotTake) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(4, 3, 2).Shape();
    TopoDS_Shape L;
    {
        BRepBuilderAPI_MakePolygon polygon;
        // The corner at (1, 1) is the reentrant one that makes the prism non-convex.
        for (auto [x, y] : {std::pair{0.0, 0.0}, {3.0, 0.0}, {3.0, 1.0}, {1.0, 1.0}, {1.0, 3.0}, {0.0, 3.0}})
            polygon.Add(gp_Pnt(x, y, 0));
        polygon.Close();
        L = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), gp_Vec(0, 0, 2)).Shape();
    }
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(2, 1, 3).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(2).Shape();
    const gp_Dir up(0, 0, 1);
    struct Case {
        const char* what;
        TopoDS_Shape solid;
        std::vector<gp_Dir> open;
        double t;
        bool sharp;
    };
    // In the first case two walls of 1.6 need 3.2 across the box's width of 3, so they cross. The
    // sphere has no planar face to open and therefore comes with no directions.
    const Case cases[] = {
        {"walls meeting across the box", box, {up}, -1.6, true},
        {"an L-shaped prism", L, {up}, -0.2, true},
        {"a cone", cone, {up}, -0.2, true},
        {"a sphere", sphere, {}, -0.2, true},
        {"nothing open", box, {}, -0.2, true},
        {"outward with rounded joins", box, {up}, 0.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopoDS_Shape result;
        Handle(BRepTools_History) history;
        EXPECT_FALSE(
            MakeConvexThickSolid(c.solid, FacesFacing(c.solid, c.open), c.t, c.sharp, result, history));
        // A refusal must also leave the result null, so a caller can't pick up a half-built solid.
        EXPECT_TRUE(result.IsNull());
    }
}

} // namespace
