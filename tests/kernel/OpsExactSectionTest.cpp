// Our exact section of analytic faces and exact projection along a direction against OpenCASCADE's
// section and projection of the same shapes: the same number of pieces, the same length, and every
// sample of either set on the other. Seeded random boxes, plates, cylinders, cones and spheres, and
// awkward contacts: shallow crossings, curves touching a boundary, planes through a seam, sections
// through vertices, holes. Rows the exact code declines must still come out right through the general one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <ElSLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeCircle.hxx>
#include <GC_MakeEllipse.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeAnalysis_Curve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "KernelCurveSet.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwAnalyticFaces.h"
#include "kernel/ops/IwAnalyticProjection.h"
#include "kernel/ops/IwAnalyticSection.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;
using Curves = KernelCurveSet;

BrepPtr Brep(const TopoDS_Shape& crShape) {
    return BrepPtr(FromTopoDS(GetKernelContext(), crShape));
}

// Curves with their boxes, to find the distance of a point to the nearest of them.
struct CurveSet {
    struct Item {
        BRepAdaptor_Curve curve;
        Bnd_Box box;
    };
    std::vector<Item> items;
    double length = 0;

    void Add(const TopoDS_Edge& crEdge) {
        Item item{BRepAdaptor_Curve(crEdge), Bnd_Box()};
        BRepBndLib::Add(crEdge, item.box, false);
        item.box.Enlarge(1e-4);
        // With a tolerance: the fixed rule is far off on long thin ellipses.
        length += GCPnts_AbscissaPoint::Length(item.curve, 1e-10);
        items.push_back(item);
    }
    static CurveSet OfShape(const TopoDS_Shape& crShape) {
        CurveSet set;
        for (TopExp_Explorer it(crShape, TopAbs_EDGE); it.More(); it.Next())
            set.Add(TopoDS::Edge(it.Current()));
        return set;
    }
    static CurveSet OfCurves(const IwTArray<IwCurve*>& crCurves) {
        CurveSet set;
        for (const IwCurve* p : crCurves) {
            const IwExtent1d d = p->GetNaturalInterval();
            set.Add(BRepBuilderAPI_MakeEdge(p->GetGeomCurve(), d.GetMin(), d.GetMax()).Edge());
        }
        return set;
    }
    double Distance(const gp_Pnt& crPoint) const {
        double best = 1e300;
        for (const Item& item : items) {
            if (item.box.IsOut(crPoint))
                continue;
            gp_Pnt projected;
            double t = 0;
            best = std::min(best, ShapeAnalysis_Curve().Project(item.curve, crPoint, 1e-9, projected, t));
        }
        return best;
    }
    // The largest distance of a sample of this set from the other set.
    double Deviation(const CurveSet& crOther, int samples = 24) const {
        double worst = 0;
        for (const Item& item : items)
            for (int i = 0; i <= samples; ++i) {
                const double t = item.curve.FirstParameter() +
                                 (item.curve.LastParameter() - item.curve.FirstParameter()) * i / samples;
                worst = std::max(worst, crOther.Distance(item.curve.Value(t)));
            }
        return worst;
    }
};

void ExpectSameCurves(const IwTArray<IwCurve*>& crOurs, const TopoDS_Shape& crReference,
                      const std::string& crWhat) {
    const double dGap = 1e-6;
    const CurveSet ours = CurveSet::OfCurves(crOurs), reference = CurveSet::OfShape(crReference);
    EXPECT_EQ(ours.items.size(), reference.items.size()) << crWhat;
    EXPECT_NEAR(ours.length, reference.length, dGap * (1 + reference.length)) << crWhat;
    EXPECT_LT(ours.Deviation(reference), dGap) << crWhat;
    EXPECT_LT(reference.Deviation(ours), dGap) << crWhat;
}

TopoDS_Shape Section(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    BRepAlgoAPI_Section section(a, b, false);
    section.Approximation(false);
    section.Build();
    return section.Shape();
}

TopoDS_Shape Moved(const TopoDS_Shape& crShape, const gp_Ax1& crAxis, double dAngle, const gp_Vec& crShift) {
    gp_Trsf rotate, shift;
    rotate.SetRotation(crAxis, dAngle);
    shift.SetTranslation(crShift);
    return BRepBuilderAPI_Transform(crShape, shift * rotate).Shape();
}

// A plate w x w x 2 with an n x n grid of holes of radius r.
TopoDS_Shape HoledPlate(double w, int n, double r) {
    BRep_Builder builder;
    TopoDS_Compound holes;
    builder.MakeCompound(holes);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            builder.Add(holes, BRepPrimAPI_MakeCylinder(
                                   gp_Ax2(gp_Pnt((i + 0.5) * w / n, (j + 0.5) * w / n, -1), gp::DZ()), r, 4)
                                   .Shape());
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(w, w, 2).Shape(), holes).Shape();
}

TopoDS_Shape Sheet(const gp_Pln& crPlane, double dHalf) {
    return BRepBuilderAPI_MakeFace(crPlane, -dHalf, dHalf, -dHalf, dHalf).Face();
}

struct SectionCase {
    std::string name;
    TopoDS_Shape a, b;
    bool exact; // whether our exact section settles it
};

std::vector<SectionCase> RandomSectionCases() {
    std::vector<SectionCase> cases;
    std::mt19937 random(6117);
    std::uniform_real_distribution<double> unit(-1, 1), size(1, 4), angle(-1.2, 1.2);
    auto direction = [&] { return gp_Dir(unit(random), unit(random), unit(random) + 1e-3); };
    for (int i = 0; i < 6; ++i) {
        const TopoDS_Shape box =
            BRepPrimAPI_MakeBox(gp_Pnt(-2, -2, -1), size(random), size(random), 2).Shape();
        const TopoDS_Shape tool = Moved(BRepPrimAPI_MakeBox(size(random), size(random), size(random)).Shape(),
                                        gp_Ax1(gp::Origin(), direction()), angle(random),
                                        gp_Vec(unit(random) - 1, unit(random) - 1, unit(random) - 1));
        cases.push_back({"boxes " + std::to_string(i), box, tool, true});
        const TopoDS_Shape cylinder =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(unit(random), unit(random), -3), direction()),
                                     size(random) / 2, 6)
                .Shape();
        cases.push_back({"box and cylinder " + std::to_string(i), box, cylinder, true});
        // Planes less steep than the cone's side cut it in ellipses (steeper ones in hyperbolas, left to
        // the general section).
        const TopoDS_Shape cone =
            BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(unit(random), unit(random), -3), gp::DZ()), size(random) / 2,
                                 0.2, 5)
                .Shape();
        const gp_Dir tilted(0.5 * unit(random), 0.5 * unit(random), 1);
        cases.push_back({"sheet and cone " + std::to_string(i),
                         Sheet(gp_Pln(gp_Pnt(0, 0, unit(random)), tilted), 6), cone, true});
        const TopoDS_Shape sphere =
            BRepPrimAPI_MakeSphere(gp_Pnt(unit(random), unit(random), 0), size(random)).Shape();
        cases.push_back({"tilted box and sphere " + std::to_string(i), tool, sphere, true});
        const TopoDS_Shape plate = HoledPlate(10, 3, size(random) * 0.3);
        const TopoDS_Shape slab = Moved(BRepPrimAPI_MakeBox(gp_Pnt(1, 1, 0.5), 7, 7, 1).Shape(),
                                        gp_Ax1(gp_Pnt(5, 5, 1), direction()), 0.4 * angle(random), gp_Vec());
        cases.push_back({"holed plate and slab " + std::to_string(i), plate, slab, true});
    }
    return cases;
}

std::vector<SectionCase> AwkwardSectionCases() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 4, 4, 4).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DX()), 2, 6).Shape();
    const TopoDS_Shape plate = HoledPlate(10, 2, 1.5);
    std::vector<SectionCase> cases;
    // Two lines 2 sqrt(2 R h) apart along the cylinder, joined across its caps.
    for (double h : {1e-2, 1e-3, 2e-4})
        cases.push_back({"plane at depth " + std::to_string(h) + " below a cylinder's top",
                         Sheet(gp_Pln(gp_Pnt(3, 0, 2 - h), gp::DZ()), 10), cylinder, true});
    // A plane at a shallow angle to a box's top, crossing it along a line.
    for (double a : {1e-2, 1e-4})
        cases.push_back({"plane at " + std::to_string(a) + " to a box's top",
                         Sheet(gp_Pln(gp_Ax3(gp_Pnt(2, 2, 4), gp_Dir(std::sin(a), 0, std::cos(a)))), 10), box,
                         true});
    // Through the box's corners (0,0,4), (4,0,4)... along a diagonal plane: crossings at vertices.
    cases.push_back({"plane through a box's diagonal edges",
                     Sheet(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(1, -1, 0)), 10), box, false});
    cases.push_back({"plane through a box's opposite top corners",
                     Sheet(gp_Pln(gp_Pnt(0, 0, 4), gp_Dir(1, -1, 0.3)), 10), box, true});
    cases.push_back({"plane through three corners of a box",
                     Sheet(gp_Pln(gp_Pnt(4, 0, 0), gp_Dir(1, 1, 1)), 10), box, true});
    // A plane touching the cylinder along a line, and one along its axis through the seam.
    cases.push_back(
        {"plane tangent to a cylinder", Sheet(gp_Pln(gp_Pnt(3, 0, 2), gp::DZ()), 10), cylinder, false});
    cases.push_back({"plane through a cylinder's seam and axis", Sheet(gp_Pln(gp_Pnt(3, 0, 0), gp::DY()), 10),
                     cylinder, false});
    // The section line of a plane across the plate touches two holes' circles (tangent to a boundary).
    cases.push_back({"plane whose line touches two holes", plate,
                     Sheet(gp_Pln(gp_Ax3(gp_Pnt(5, 4, 2), gp_Dir(0, 1, 1))), 20), false});
    // Crossing holes at a shallow angle: the line enters and leaves each hole close together.
    cases.push_back({"plane grazing two holes", plate,
                     Sheet(gp_Pln(gp_Ax3(gp_Pnt(5, 4 - 1e-3, 2), gp_Dir(0, 1, 1))), 20), true});
    // Box faces flush with the plate's top: faces on one plane.
    cases.push_back(
        {"box standing on the plate", plate, BRepPrimAPI_MakeBox(gp_Pnt(2, 2, 2), 3, 3, 3).Shape(), false});
    // A circle that never crosses the sphere's seam: one closed piece.
    cases.push_back({"plane cutting a sphere's cap away from its seam",
                     Sheet(gp_Pln(gp_Pnt(0, 2.5, 0), gp::DY()), 5), BRepPrimAPI_MakeSphere(3).Shape(), true});
    // Two lines meeting at the apex of a pointed cone, where the seam ends.
    cases.push_back({"plane through a cone's apex", Sheet(gp_Pln(gp_Pnt(0, 0, 4), gp_Dir(1, 0.3, 0.1)), 8),
                     BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 2, 0, 4).Shape(), true});
    // Loose tolerances, as in imported shapes, are the general section's to honour.
    TopoDS_Shape loose = BRepBuilderAPI_Copy(box).Shape();
    for (TopExp_Explorer it(loose, TopAbs_EDGE); it.More(); it.Next())
        BRep_Builder().UpdateEdge(TopoDS::Edge(it.Current()), 1e-3);
    cases.push_back({"plane across a box of loose edges",
                     Sheet(gp_Pln(gp_Pnt(2, 2, 2), gp_Dir(0.2, 0.3, 1)), 10), loose, false});
    // Two cylinders: no plane among the pair.
    cases.push_back({"two cylinders", cylinder,
                     BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(3, 0, -3), gp::DZ()), 1, 6).Shape(), false});
    return cases;
}

void CheckSections(const std::vector<SectionCase>& crCases) {
    for (const SectionCase& c : crCases) {
        const TopoDS_Shape reference = Section(c.a, c.b);
        Curves exact;
        EXPECT_EQ(IwAnalyticSection(GetKernelContext(), c.a, c.b, 0.002, exact.items), c.exact) << c.name;
        if (c.exact)
            ExpectSameCurves(exact.items, reference, c.name + " (exact)");
        else
            EXPECT_EQ(exact.items.GetSize(), 0u) << c.name;
        // The whole path of a B-rep intersection, whichever section it takes.
        BrepPtr a = Brep(c.a), b = Brep(c.b);
        Curves curves;
        ASSERT_EQ(a->BrepIntersect(GetKernelContext(), b.get(), 0.002, 20, curves.items, nullptr), IW_SUCCESS)
            << c.name;
        ExpectSameCurves(curves.items, reference, c.name);
    }
}

TEST(OpsExactSectionTest, RandomAnalyticShapesMatchTheGeneralSection) {
    CheckSections(RandomSectionCases());
}

TEST(OpsExactSectionTest, AwkwardContactsMatchTheGeneralSection) {
    CheckSections(AwkwardSectionCases());
}

struct ProjectionCase {
    std::string name;
    Handle(Geom_Curve) curve;
    gp_Dir direction;
    TopoDS_Shape target;
    bool exact;
};

TopoDS_Shape Projection(const Handle(Geom_Curve) & crCurve, const gp_Dir& crDirection,
                        const TopoDS_Shape& crTarget) {
    BRepProj_Projection projection(
        BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(crCurve, crCurve->FirstParameter(), crCurve->LastParameter()))
            .Wire(),
        crTarget, crDirection);
    return projection.IsDone() ? projection.Shape() : TopoDS_Shape();
}

std::vector<ProjectionCase> ProjectionCases() {
    std::vector<ProjectionCase> cases;
    std::mt19937 random(6118);
    std::uniform_real_distribution<double> unit(-1, 1), size(0.5, 3);
    const TopoDS_Shape plate = HoledPlate(10, 3, 1);
    for (int i = 0; i < 5; ++i) {
        const gp_Pnt centre(5 + unit(random), 5 + unit(random), 6 + unit(random));
        // Hole walls run along the direction straight down only.
        const gp_Dir down(0, 0, -1), slanted(0.3 * unit(random), 0.3 * unit(random), -1);
        Handle(Geom_Curve) circle =
            new Geom_Circle(gp_Ax2(centre, gp_Dir(unit(random), unit(random), 2)), size(random));
        cases.push_back({"circle onto a holed plate " + std::to_string(i), circle, down, plate, true});
        Handle(Geom_Curve) ellipse = new Geom_Ellipse(gp_Ax2(centre, gp_Dir(unit(random), unit(random), 2)),
                                                      1.2 * size(random) + 0.8, 0.8);
        cases.push_back({"ellipse onto a holed plate " + std::to_string(i), ellipse, down, plate, true});
        Handle(Geom_Curve) arc = new Geom_TrimmedCurve(circle, 0.5, 4.5);
        cases.push_back({"arc onto a holed plate " + std::to_string(i), arc, down, plate, true});
        const double x0 = unit(random), y0 = 5 + 4 * unit(random), x1 = 10 + unit(random),
                     y1 = 5 + 4 * unit(random);
        Handle(Geom_Curve) segment(GC_MakeSegment(gp_Pnt(x0, y0, 5), gp_Pnt(x1, y1, 5)).Value());
        cases.push_back({"segment onto a holed plate " + std::to_string(i), segment, down, plate, true});
        // Walls along the direction: a box's sides and a cylinder's side give lines along it.
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(3, 3, 0), 4, 4, 2).Shape();
        cases.push_back(
            {"circle over a box's sides " + std::to_string(i), circle, gp_Dir(0, 0, -1), box, true});
        cases.push_back({"ellipse slanted onto a box " + std::to_string(i), ellipse, slanted, box, true});
        const TopoDS_Shape drum = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp::DZ()), 2, 3).Shape();
        cases.push_back({"segment over a drum " + std::to_string(i), segment, gp_Dir(0, 0, 1), drum, true});
    }
    // A B-spline through seeded points is left to the general projection.
    TColgp_Array1OfPnt points(1, 7);
    for (int k = 1; k <= 7; ++k) {
        const double x = 0.5 + 1.5 * k, y = 5 + 3.5 * unit(random), z = 5 + unit(random);
        points(k) = gp_Pnt(x, y, z);
    }
    Handle(Geom_Curve) spline(GeomAPI_PointsToBSpline(points).Curve());
    cases.push_back({"B-spline onto a holed plate", spline, gp_Dir(0, 0, -1), plate, false});
    // The curve's shadow touches a hole, runs through a box's corner, and lies below the target.
    Handle(Geom_Curve)
        touching(GC_MakeSegment(gp_Pnt(0, 5 / 3.0 + 1, 4), gp_Pnt(10, 5 / 3.0 + 1, 4)).Value());
    cases.push_back({"segment whose shadow touches holes", touching, gp_Dir(0, 0, -1), plate, false});
    Handle(Geom_Curve) corner(GC_MakeSegment(gp_Pnt(1, 1, 4), gp_Pnt(9, 9, 4)).Value());
    cases.push_back({"segment over a box's corners", corner, gp_Dir(0, 0, -1),
                     BRepPrimAPI_MakeBox(gp_Pnt(3, 3, 0), 4, 4, 2).Shape(), false});
    // A circle over a box's four top corners, and one touching its four sides from inside.
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(3, 3, 0), 4, 4, 2).Shape();
    Handle(Geom_Curve) throughCorners =
        new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, 4), gp::DZ()), 2 * std::sqrt(2.0));
    cases.push_back({"circle over a box's corners", throughCorners, gp_Dir(0, 0, -1), block, false});
    Handle(Geom_Curve) inscribed = new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, 4), gp::DZ()), 2);
    cases.push_back({"circle touching a box's sides", inscribed, gp_Dir(0, 0, -1), block, false});
    Handle(Geom_Curve) below = new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, -4), gp::DZ()), 3.2);
    cases.push_back({"circle below the plate", below, gp_Dir(0, 0, -1), plate, true});
    // The circle's shadow is the drum's outline: every point of it on the wall.
    Handle(Geom_Curve) rim = new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, 4), gp::DZ()), 2);
    cases.push_back({"circle over a drum of its radius", rim, gp_Dir(0, 0, -1),
                     BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp::DZ()), 2, 3).Shape(), false});
    // A sphere is no plane or wall; a circle seen edge-on has no clean image.
    Handle(Geom_Curve) small = new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, -4), gp::DZ()), 1.5);
    cases.push_back({"circle onto a sphere", small, gp_Dir(0, 0, 1),
                     BRepPrimAPI_MakeSphere(gp_Pnt(5, 5, 0), 2).Shape(), false});
    Handle(Geom_Curve) upright = new Geom_Circle(gp_Ax2(gp_Pnt(5, 5, 4), gp::DX()), 2);
    cases.push_back({"upright circle", upright, gp_Dir(0, 0, -1), plate, false});
    return cases;
}

TEST(OpsExactSectionTest, ConicsProjectedAlongADirectionMatchTheGeneralProjection) {
    for (const ProjectionCase& c : ProjectionCases()) {
        const TopoDS_Shape reference = Projection(c.curve, c.direction, c.target);
        Curves exact;
        EXPECT_EQ(IwAnalyticParallelProjection(GetKernelContext(), c.curve, c.curve->FirstParameter(),
                                               c.curve->LastParameter(), c.direction, c.target, 1e-9,
                                               exact.items),
                  c.exact)
            << c.name;
        if (c.exact)
            ExpectSameCurves(exact.items, reference, c.name + " (exact)");
        BrepPtr target = Brep(c.target);
        std::unique_ptr<IwCurve, void (*)(IwCurve*)> curve(
            IwCurveFromOcct(GetKernelContext(), c.curve, c.curve->FirstParameter(), c.curve->LastParameter()),
            &IwDeleteCurve);
        Curves curves;
        ASSERT_EQ(target->CreateParallelProjectionCurves(
                      GetKernelContext(), curve.get(),
                      IwVector3d(c.direction.X(), c.direction.Y(), c.direction.Z()), IwTArray<IwFace*>(),
                      0.002, curves.items),
                  IW_SUCCESS)
            << c.name;
        ExpectSameCurves(curves.items, reference, c.name);
    }
}

TEST(OpsExactSectionTest, ClassifyingAgainstTheWiresNearAPointAgreesWithTheWholeFace) {
    // The plate's faces with many holes are classified wire by wire; every face, either way round, must
    // give what the whole face gives.
    const TopoDS_Shape plate = HoledPlate(10, 4, 0.9);
    std::mt19937 random(6119);
    std::uniform_real_distribution<double> at(-1, 11), height(-1, 3);
    int holed = 0;
    for (TopExp_Explorer it(plate, TopAbs_FACE); it.More(); it.Next())
        for (const TopoDS_Shape& shape : {it.Current(), it.Current().Reversed()}) {
            const TopoDS_Face face = TopoDS::Face(shape);
            IwAnalyticFace analytic;
            ASSERT_TRUE(analytic.Read(face));
            if (analytic.Type() != GeomAbs_Plane)
                continue;
            holed += analytic.Edges().size() > 4;
            for (int i = 0; i < 300; ++i) {
                gp_Pnt p(at(random), at(random), height(random));
                double u = 0, v = 0;
                ElSLib::Parameters(analytic.Plane(), p, u, v);
                p = ElSLib::Value(u, v, analytic.Plane());
                const TopAbs_State whole = BRepClass_FaceClassifier(face, gp_Pnt2d(u, v), 1e-7).State();
                EXPECT_EQ(analytic.Classify(p), whole) << "at " << p.X() << " " << p.Y() << " " << p.Z();
            }
        }
    EXPECT_EQ(holed, 4); // the top and the bottom, each either way round
}

} // namespace
