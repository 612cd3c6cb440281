// The shape check against BRepCheck_Analyzer's own verdict: boolean results on plates with many holes,
// valid faces with holes, and faces with one fault among many holes (crossing, nested, doubled, turned or
// stray wires), in every position among the holes and with few holes as well. The check of images, which
// passes over faces that passed before on the same shapes: seeded random booleans of boxes, cylinders and
// plates through our merge, and broken faces put among faces that passed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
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
#include <BRep_Tool.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/occt/IwShapeCheck.h"
#include "kernel/ops/IwMerge.h"
#include "kernel/topo/IwBrep.h"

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

namespace {

size_t CheckedFaces(const IwOcctImage& crImage) {
    std::lock_guard<std::mutex> lock(crImage.m_pFacts->m_mutex);
    return size_t(crImage.m_pFacts->m_checkedFaces.Extent());
}

} // namespace

// Booleans of random boxes, cylinders and holed plates through our merge, each operand used again and
// again and some results taken as operands, so that the results' checks pass over the faces they keep from
// operands checked before; every verdict, the first and the repeated one, is the peer's.
TEST(OcctShapeCheck, ImagesOfRandomBooleansAgainstThePeer) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> at(-20, 60), size(10, 50), radius(3, 20);
    std::vector<std::unique_ptr<IwBrep>> operands;
    for (int i = 0; i < 9; ++i) {
        TopoDS_Shape shape;
        if (i % 3 == 0) {
            shape = BRepPrimAPI_MakeBox(gp_Pnt(at(random), at(random), at(random)), size(random),
                                        size(random), size(random))
                        .Shape();
        } else if (i % 3 == 1) {
            shape = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(at(random), at(random), at(random)), gp::DZ()),
                                             radius(random), size(random))
                        .Shape();
        } else {
            TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, at(random) / 4), 80, 80, 8).Shape();
            BRep_Builder builder;
            TopoDS_Compound drills;
            builder.MakeCompound(drills);
            for (const Hole& h : Holes(3, 0.5))
                builder.Add(drills, BRepPrimAPI_MakeCylinder(
                                        gp_Ax2(gp_Pnt(h.x * 0.8, h.y * 0.8, -20), gp::DZ()), h.r * 0.8, 60)
                                        .Shape());
            shape = BRepAlgoAPI_Cut(plate, drills).Shape();
        }
        operands.emplace_back(FromTopoDS(GetKernelContext(), shape));
        ASSERT_TRUE(operands.back());
    }
    const IwBooleanOperationType operations[] = {IW_BO_UNION, IW_BO_INTERSECTION, IW_BO_DIFFERENCE};
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<size_t> pick(0, operands.size() - 1);
        IwBrep* pA = operands[pick(random)].get();
        IwBrep* pB = operands[pick(random)].get();
        if (pA == pB)
            continue;
        const IwBooleanOperationType eOp = operations[round % 3];
        IwMerge merge(GetKernelContext(), pA, pB, 1e-3, 0.35);
        IwBrep* pResult = nullptr;
        if (merge.ManifoldBoolean(eOp, pResult) != IW_SUCCESS || !pResult)
            continue;
        std::unique_ptr<IwBrep> result(pResult);
        const IwOcctImage& image = ToTopoDS(*result);
        const bool peer = PeerValid(image.m_sShape);
        const std::string what = "round " + std::to_string(round) + ", operation " + std::to_string(int(eOp));
        EXPECT_EQ(IsValidImage(image), peer) << what;
        EXPECT_EQ(IsValidImage(image), peer) << what << ", again";
        EXPECT_EQ(IsValidShape(image.m_sShape), peer) << what;
        ++checked;
        // Some results become operands: their faces pass on to the next results in turn.
        if (round % 4 == 0)
            operands.push_back(std::move(result));
    }
    EXPECT_GT(checked, 20);
    // The operands' records took the faces the results kept from them.
    size_t kept = 0;
    for (const std::unique_ptr<IwBrep>& pOperand : operands)
        kept += CheckedFaces(ToTopoDS(*pOperand));
    EXPECT_GT(kept, size_t(0));
}

// Faces broken one way each (a turned single wire, a wire away from its face's surface, a gap between
// edges, a vertex whose tolerance does not reach its edge), alone and put in place of the top of a box whose
// faces passed: the box's other faces are not checked again, and the verdict is the peer's all the same.
TEST(OcctShapeCheck, BrokenFacesAmongFacesThatPassed) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    IwOcctImage boxImage;
    boxImage.m_sShape = box;
    ASSERT_TRUE(IsValidImage(boxImage));
    ASSERT_EQ(CheckedFaces(boxImage), size_t(6));
    // The top: the face whose vertices all lie at z = 10.
    std::vector<TopoDS_Face> sides;
    TopoDS_Face top;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) {
        bool atTop = true;
        for (TopExp_Explorer v(f.Current(), TopAbs_VERTEX); v.More(); v.Next())
            atTop = atTop && std::abs(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).Z() - 10) < 1e-9;
        if (atTop)
            top = TopoDS::Face(f.Current());
        else
            sides.push_back(TopoDS::Face(f.Current()));
    }
    ASSERT_FALSE(top.IsNull());
    ASSERT_EQ(sides.size(), size_t(5));

    BRep_Builder builder;
    const gp_Pnt corners[4] = {gp_Pnt(0, 0, 10), gp_Pnt(10, 0, 10), gp_Pnt(10, 10, 10), gp_Pnt(0, 10, 10)};
    // A square on the plane z = zPlane from edges between the corners at z = 10, the end of edge iMoved
    // shifted by shift (the vertex keeps tolerance tolerance); pcurves come from the plane.
    auto square = [&](double zPlane, int iMoved, gp_Vec shift, double tolerance) {
        TopoDS_Vertex vertices[4];
        for (int i = 0; i < 4; ++i)
            builder.MakeVertex(vertices[i], corners[i], 1e-7);
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        for (int i = 0; i < 4; ++i) {
            const gp_Pnt a = corners[i], b = corners[(i + 1) % 4];
            TopoDS_Edge edge;
            builder.MakeEdge(edge, new Geom_Line(a, gp_Dir(gp_Vec(a, b))), 1e-7);
            TopoDS_Vertex end = vertices[(i + 1) % 4];
            if (i == iMoved)
                builder.MakeVertex(end, b.Translated(shift), tolerance);
            builder.Add(edge, vertices[i].Oriented(TopAbs_FORWARD));
            builder.Add(edge, end.Oriented(TopAbs_REVERSED));
            builder.Range(edge, 0, a.Distance(b));
            builder.Add(wire, edge);
        }
        TopoDS_Face face;
        builder.MakeFace(face, new Geom_Plane(gp_Pln(gp_Pnt(0, 0, zPlane), gp::DZ())), 1e-7);
        builder.Add(face, wire);
        return face;
    };
    TopoDS_Face turned = TopoDS::Face(top.EmptyCopied());
    builder.Add(turned, TopoDS_Iterator(top).Value().Reversed());
    struct Broken {
        const char* name;
        TopoDS_Face face;
    };
    const Broken broken[] = {
        {"turned single wire", turned},
        {"wire away from the surface", square(12, -1, gp_Vec(), 1e-7)},
        {"gap between edges", square(10, 1, gp_Vec(0.5, 0, 0), 1e-7)},
        {"tolerance too small", square(10, 2, gp_Vec(0, 0, 1e-3), 1e-7)},
    };
    for (const Broken& b : broken) {
        IwOcctImage alone;
        alone.m_sShape = b.face;
        NoteSourcesOfResult(alone, {&boxImage});
        const bool peerAlone = PeerValid(b.face);
        EXPECT_EQ(IsValidShape(b.face), peerAlone) << b.name;
        EXPECT_EQ(IsValidImage(alone), peerAlone) << b.name;
        // In place of the top, among the box's five other faces.
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        for (const TopoDS_Face& side : sides)
            builder.Add(shell, side);
        builder.Add(shell, b.face);
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        builder.Add(solid, shell);
        IwOcctImage among;
        among.m_sShape = solid;
        NoteSourcesOfResult(among, {&boxImage});
        EXPECT_FALSE(PeerValid(solid)) << b.name;
        EXPECT_FALSE(IsValidImage(among)) << b.name;
        EXPECT_EQ(CheckedFaces(among), size_t(0)) << b.name;
    }
    // Turned, reached by its edges and gapped: what the peer finds in each face alone.
    EXPECT_FALSE(PeerValid(broken[0].face));
    EXPECT_FALSE(PeerValid(broken[2].face));
    EXPECT_FALSE(PeerValid(broken[3].face));
    // The box again from its own faces: all passed before, none is checked again.
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const TopoDS_Face& side : sides)
        builder.Add(shell, side);
    builder.Add(shell, top);
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    IwOcctImage again;
    again.m_sShape = solid;
    NoteSourcesOfResult(again, {&boxImage});
    EXPECT_TRUE(PeerValid(solid));
    EXPECT_TRUE(IsValidImage(again));
    EXPECT_EQ(CheckedFaces(again), size_t(0));
}
