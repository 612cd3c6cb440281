// The shape check against BRepCheck_Analyzer's own verdict: boolean results on plates with many holes,
// valid faces with holes, and faces with one fault among many holes (crossing, nested, doubled, turned or
// stray wires), in every position among the holes and with few holes as well.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/occt/IwShapeCheck.h"

namespace {

bool PeerValid(const TopoDS_Shape& S) {
    return BRepCheck_Analyzer(S).IsValid();
}

TopoDS_Wire Circle(double x, double y, double r) {
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), gp::DZ()), r)));
}

// A plate through z = 0 from (0, 0) to (100, 100): n x n holes, each hole a circle turned against the
// outer square.
struct Hole {
    double x, y, r;
};
std::vector<Hole> Holes(int n, double fill) {
    std::vector<Hole> holes;
    const double step = 100.0 / n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            holes.push_back({(i + 0.5) * step, (j + 0.5) * step, step * fill / 2});
    return holes;
}

TopoDS_Wire Square(double x0, double y0, double x1, double y1) {
    return BRepBuilderAPI_MakePolygon(gp_Pnt(x0, y0, 0), gp_Pnt(x1, y0, 0), gp_Pnt(x1, y1, 0),
                                      gp_Pnt(x0, y1, 0), Standard_True)
        .Wire();
}

TopoDS_Face Plate(const std::vector<Hole>& holes, const std::vector<TopoDS_Wire>& extra = {}) {
    BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), Square(0, 0, 100, 100));
    for (const Hole& h : holes)
        face.Add(TopoDS::Wire(Circle(h.x, h.y, h.r).Reversed()));
    for (const TopoDS_Wire& w : extra)
        face.Add(w);
    return face.Face();
}

void ExpectSameVerdict(const TopoDS_Shape& S, bool expected, const std::string& what) {
    EXPECT_EQ(PeerValid(S), expected) << what << " (peer)";
    EXPECT_EQ(IsValidShape(S), expected) << what;
}

} // namespace

TEST(OcctShapeCheck, BooleanResultsOnHoledPlates) {
    std::mt19937 random(17);
    for (int n : {2, 5, 9}) {
        // A plate with n x n through holes, some of them moved at random.
        TopoDS_Shape plate = BRepPrimAPI_MakeBox(100, 100, 10).Shape();
        BRep_Builder builder;
        TopoDS_Compound drills;
        builder.MakeCompound(drills);
        std::uniform_real_distribution<double> jitter(-0.1, 0.1);
        for (const Hole& h : Holes(n, 0.5))
            builder.Add(drills, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(h.x + jitter(random) * 100.0 / n,
                                                                       h.y + jitter(random) * 100.0 / n, -1),
                                                                gp::DZ()),
                                                         h.r, 12)
                                    .Shape());
        plate = BRepAlgoAPI_Cut(plate, drills).Shape();
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 5), 40, 40, 10).Shape();
        const TopoDS_Shape cylinder =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(70, 70, -5), gp::DZ()), 20, 30).Shape();
        const std::string holes = std::to_string(n * n) + " holes";
        ExpectSameVerdict(plate, true, "plate, " + holes);
        ExpectSameVerdict(BRepAlgoAPI_Cut(plate, box).Shape(), true, "difference, " + holes);
        ExpectSameVerdict(BRepAlgoAPI_Fuse(plate, cylinder).Shape(), true, "union, " + holes);
        ExpectSameVerdict(BRepAlgoAPI_Common(plate, box).Shape(), true, "intersection, " + holes);
    }
}

TEST(OcctShapeCheck, OneFaultAmongManyHoles) {
    const std::vector<Hole> holes = Holes(6, 0.5); // 36 holes of radius 4.2 on a pitch of 16.7
    ExpectSameVerdict(Plate(holes), true, "valid plate");
    ExpectSameVerdict(Plate(Holes(3, 0.5)), true, "valid plate, few holes");
    // The fault goes near hole k: first, middle and last, so that each group of holes is reached.
    for (size_t k : {size_t(0), holes.size() / 2, holes.size() - 1}) {
        const Hole h = holes[k];
        const std::string at = " at hole " + std::to_string(k);
        struct Fault {
            const char* name;
            std::vector<Hole> holes;
            std::vector<TopoDS_Wire> extra;
        };
        std::vector<Hole> grown = holes;
        grown[k].r = 0.9 * (100.0 / 6); // reaches over the next holes
        std::vector<Hole> without = holes;
        without.erase(without.begin() + long(k));
        const Fault faults[] = {
            {"crossing holes", holes, {TopoDS::Wire(Circle(h.x + h.r, h.y, h.r).Reversed())}},
            {"hole in a hole", holes, {TopoDS::Wire(Circle(h.x, h.y, h.r / 3).Reversed())}},
            {"hole turned the outer way", without, {Circle(h.x, h.y, h.r)}},
            {"hole over its neighbours", grown, {}},
            {"hole outside the plate", holes, {TopoDS::Wire(Circle(120, h.y, 3).Reversed())}},
            {"hole across the edge", holes, {TopoDS::Wire(Circle(100, h.y, 3).Reversed())}},
            {"second outer square", holes, {Square(h.x - 1, h.y - 1, h.x + 1, h.y + 1)}},
        };
        for (const Fault& fault : faults)
            ExpectSameVerdict(Plate(fault.holes, fault.extra), false, fault.name + at);
        // The same wire twice.
        BRep_Builder builder;
        TopoDS_Face twice = Plate(holes);
        TopoDS_Face face = TopoDS::Face(twice.EmptyCopied());
        TopoDS_Iterator it(twice);
        for (int i = 0; it.More(); it.Next(), ++i) {
            builder.Add(face, it.Value());
            if (i == int(k) + 1)
                builder.Add(face, it.Value());
        }
        ExpectSameVerdict(face, false, "wire twice" + at);
    }
}

// Whatever the peer makes of a turned outer square, with the holes turned as well or not.
TEST(OcctShapeCheck, OuterWireTurned) {
    for (bool holesTurned : {false, true}) {
        BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), TopoDS::Wire(Square(0, 0, 100, 100).Reversed()));
        for (const Hole& h : Holes(6, 0.5)) {
            const TopoDS_Wire hole = Circle(h.x, h.y, h.r);
            face.Add(holesTurned ? hole : TopoDS::Wire(hole.Reversed()));
        }
        EXPECT_EQ(IsValidShape(face.Face()), PeerValid(face.Face())) << holesTurned;
    }
}

TEST(OcctShapeCheck, NullShape) {
    EXPECT_FALSE(IsValidShape(TopoDS_Shape()));
}
