// Intersections and projections along a direction on shapes whose faces carry many holes, most of them far
// from the other shape or the curve, against OpenCASCADE's section and projection of the whole shapes:
// random plates, tilted boxes, cylinders and curves, tools flush with a row of holes, and a drilled sphere
// whose lost cap rises above the rim of its hole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeCircle.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "KernelCurveSet.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;
using Curves = KernelCurveSet;

BrepPtr Brep(const TopoDS_Shape& crShape) {
    return BrepPtr(FromTopoDS(GetKernelContext(), crShape));
}

std::unique_ptr<IwCurve, void (*)(IwCurve*)> Kernel(const Handle(Geom_Curve) & h) {
    return {IwCurveFromOcct(GetKernelContext(), h, h->FirstParameter(), h->LastParameter()), &IwDeleteCurve};
}

double EdgesLength(const TopoDS_Shape& crShape) {
    double total = 0;
    for (TopExp_Explorer it(crShape, TopAbs_EDGE); it.More(); it.Next()) {
        double f = 0, l = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(it.Current()), f, l);
        if (!c.IsNull())
            total += GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(c, f, l));
    }
    return total;
}

double DistanceTo(const TopoDS_Shape& crShape, const IwPoint3d& p) {
    BRepExtrema_DistShapeShape dist(BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex(), crShape);
    return dist.IsDone() ? dist.Value() : 1e300;
}

// A 40 x 40 x 4 plate drilled on an n x n grid, each hole of its own radius and a little off its cell's
// centre.
TopoDS_Shape RandomPlate(std::mt19937& random, int n) {
    std::uniform_real_distribution<double> jitter(-0.15, 0.15), radius(0.15, 0.3);
    const double step = 40.0 / n;
    BRep_Builder builder;
    TopoDS_Compound holes;
    builder.MakeCompound(holes);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const gp_Pnt at((i + 0.5 + jitter(random)) * step, (j + 0.5 + jitter(random)) * step, -1);
            builder.Add(holes,
                        BRepPrimAPI_MakeCylinder(gp_Ax2(at, gp::DZ()), radius(random) * step, 6).Shape());
        }
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(40, 40, 4).Shape(), holes).Shape();
}

// A sphere of radius 3 with one hole of radius 1 drilled along +y: the hole's rim lies in the plane
// y = sqrt(8), and the cap the hole took away rises above it to y = 3, out of the rim's box.
TopoDS_Shape DrilledSphere() {
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeSphere(3).Shape(),
                           BRepPrimAPI_MakeCylinder(gp_Ax2(gp::Origin(), gp::DY()), 1, 4).Shape())
        .Shape();
}

// A box or a cylinder somewhere over the plate, turned about a random axis, crossing its top or bottom.
TopoDS_Shape RandomTool(std::mt19937& random, bool bBox) {
    std::uniform_real_distribution<double> at(0, 40), size(3, 15), angle(-0.6, 0.6), unit(-1, 1);
    const gp_Pnt corner(at(random), at(random), std::uniform_real_distribution<double>(-2, 3)(random));
    TopoDS_Shape tool =
        bBox ? BRepPrimAPI_MakeBox(corner, size(random), size(random), size(random) / 3).Shape()
             : BRepPrimAPI_MakeCylinder(gp_Ax2(corner, gp::DX()), size(random) / 4, size(random)).Shape();
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(corner, gp_Dir(unit(random), unit(random), unit(random) + 2.5)), angle(random));
    return BRepBuilderAPI_Transform(tool, turn).Shape();
}

// Our intersection against the section of the whole shapes: the same total length, every point on its
// curves.
void ExpectSectionOfWholeShapes(const TopoDS_Shape& crA, const TopoDS_Shape& crB, const std::string& crCase) {
    SCOPED_TRACE(crCase);
    BrepPtr a = Brep(crA), b = Brep(crB);
    Curves curves;
    ASSERT_EQ(a->BrepIntersect(GetKernelContext(), b.get(), 0.002, 20, curves.items, nullptr), IW_SUCCESS);
    const TopoDS_Shape reference = BRepAlgoAPI_Section(crA, crB).Shape();
    const double expected = EdgesLength(reference);
    EXPECT_NEAR(curves.Length(), expected, 1e-6 * (1 + expected));
    if (curves.items.GetSize() > 0)
        curves.Sample([&](const IwPoint3d& p) { EXPECT_LT(DistanceTo(reference, p), 1e-6); }, 6);
}

TEST(OpsHoledFacesTest, IntersectionsMatchTheSectionOfTheWholeShapes) {
    std::mt19937 random(40117);
    for (int i = 0; i < 8; ++i) {
        const TopoDS_Shape plate = RandomPlate(random, 4 + i % 3 * 2);
        const TopoDS_Shape tool = RandomTool(random, i % 2 == 0);
        ExpectSectionOfWholeShapes(plate, tool, "random " + std::to_string(i));
        // Either way round: the tool's faces carry no holes, the plate's do.
        if (i < 2)
            ExpectSectionOfWholeShapes(tool, plate, "swapped " + std::to_string(i));
    }
}

TEST(OpsHoledFacesTest, AwkwardContactsMatchTheSectionOfTheWholeShapes) {
    // Holes of radius 1 at x = 5, 15, 25, 35 in every row.
    BRep_Builder builder;
    TopoDS_Compound holes;
    builder.MakeCompound(holes);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            builder.Add(
                holes,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5 + 10 * i, 5 + 10 * j, -1), gp::DZ()), 1, 6).Shape());
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(40, 40, 4).Shape(), holes).Shape();
    // A slab whose side touches the first column of holes, one whose side runs through their centres, and
    // one ending exactly on the far rims of the second column.
    ExpectSectionOfWholeShapes(plate, BRepPrimAPI_MakeBox(gp_Pnt(6, -1, 1), gp_Pnt(20, 41, 3)).Shape(),
                               "touching");
    ExpectSectionOfWholeShapes(plate, BRepPrimAPI_MakeBox(gp_Pnt(5, -1, 1), gp_Pnt(9, 41, 3)).Shape(),
                               "centres");
    ExpectSectionOfWholeShapes(plate, BRepPrimAPI_MakeBox(gp_Pnt(-1, 2, 2), gp_Pnt(16, 8, 7)).Shape(),
                               "rims");

    // Sheets just above the rim of the drilled sphere's hole cut the sphere only inside the hole: nothing.
    const TopoDS_Shape drilled = DrilledSphere();
    for (double y : {2.9, 2.99}) {
        const TopoDS_Shape sheet =
            BRepPrimAPI_MakeBox(gp_Pnt(-4, y - 1e-3, -4), gp_Pnt(4, y + 1e-3, 4)).Shape();
        BrepPtr a = Brep(drilled), b = Brep(sheet);
        Curves curves;
        ASSERT_EQ(a->BrepIntersect(GetKernelContext(), b.get(), 0.002, 20, curves.items, nullptr),
                  IW_SUCCESS);
        EXPECT_NEAR(curves.Length(), 0, 1e-9) << "y " << y;
    }
    ExpectSectionOfWholeShapes(drilled, BRepPrimAPI_MakeBox(gp_Pnt(-4, 2.7, -4), gp_Pnt(4, 2.9, 4)).Shape(),
                               "below the rim");
}

TEST(OpsHoledFacesTest, FaceIntersectionsMatchTheSectionOfTheWholeFaces) {
    std::mt19937 random(52);
    for (int i = 0; i < 4; ++i) {
        const TopoDS_Shape plate = RandomPlate(random, 6);
        const TopoDS_Shape tool = RandomTool(random, true);
        BrepPtr a = Brep(plate), b = Brep(tool);
        for (size_t fa = 0; fa < a->GetFaceCount(); ++fa) {
            // The plate's top and bottom faces: the ones with holes (the image keeps our faces' order).
            const TopoDS_Face faceA = ToTopoDS(*a).m_faces[fa];
            int nWires = 0;
            for (TopExp_Explorer wires(faceA, TopAbs_WIRE); wires.More(); wires.Next())
                ++nWires;
            if (nWires < 2)
                continue;
            double total = 0, expected = 0;
            for (size_t fb = 0; fb < b->GetFaceCount(); ++fb) {
                Curves curves;
                ASSERT_EQ(a->GetFace(fa)->FaceIntersect(GetKernelContext(), b->GetFace(fb), 0.002, 20,
                                                        curves.items),
                          IW_SUCCESS);
                total += curves.Length();
                expected += EdgesLength(BRepAlgoAPI_Section(faceA, ToTopoDS(*b).m_faces[fb]).Shape());
            }
            EXPECT_NEAR(total, expected, 1e-6 * (1 + expected)) << "case " << i << " face " << fa;
        }
    }
}

// Our projection along crDirection against OpenCASCADE's projection onto the whole shape: as many pieces
// of the same total length and, for a circle (whose pieces are exact), every point on the reference's
// curves. Marched pieces are fitted anew whenever the faces around them differ, so for other curves only
// the length is held to a fraction of the tolerance.
void ExpectProjectionOntoWholeShape(const TopoDS_Shape& crShape, const Handle(Geom_Curve) & crCurve,
                                    const gp_Dir& crDirection, const std::string& crCase) {
    SCOPED_TRACE(crCase);
    BrepPtr brep = Brep(crShape);
    auto curve = Kernel(crCurve);
    Curves curves;
    ASSERT_EQ(
        brep->CreateParallelProjectionCurves(GetKernelContext(), curve.get(),
                                             IwVector3d(crDirection.X(), crDirection.Y(), crDirection.Z()),
                                             IwTArray<IwFace*>(), 0.002, curves.items),
        IW_SUCCESS);
    // The reference projects our curve as it stands (the kernel's form of a curve may differ from the one
    // it was made from within the model tolerance).
    const IwExtent1d range = curve->GetNaturalInterval();
    BRepProj_Projection reference(
        BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(curve->GetGeomCurve(), range.GetMin(), range.GetMax()))
            .Wire(),
        crShape, crDirection);
    TopoDS_Compound none;
    BRep_Builder().MakeCompound(none);
    const TopoDS_Shape expected = reference.IsDone() ? reference.Shape() : TopoDS_Shape(none);
    int nExpected = 0;
    for (TopExp_Explorer it(expected, TopAbs_EDGE); it.More(); it.Next())
        ++nExpected;
    EXPECT_EQ(int(curves.items.GetSize()), nExpected);
    const double length = EdgesLength(expected);
    const bool bExact = crCurve->IsKind(STANDARD_TYPE(Geom_Circle));
    EXPECT_NEAR(curves.Length(), length, (bExact ? 1e-6 : 1e-4) * (1 + length));
    if (bExact && nExpected > 0)
        curves.Sample([&](const IwPoint3d& p) { EXPECT_LT(DistanceTo(expected, p), 1e-6); }, 6);
}

TEST(OpsHoledFacesTest, ProjectionsMatchTheProjectionOntoTheWholeShape) {
    std::mt19937 random(9013);
    std::uniform_real_distribution<double> at(0, 40), radius(1, 9), tilt(-0.4, 0.4);
    for (int i = 0; i < 5; ++i) {
        const TopoDS_Shape plate = RandomPlate(random, 4 + i % 2 * 2);
        const gp_Dir direction(tilt(random), tilt(random), -1);
        Handle(Geom_Curve) curve;
        if (i % 2 == 0) {
            curve =
                GC_MakeCircle(gp_Ax2(gp_Pnt(at(random), at(random), 9), gp::DZ()), radius(random)).Value();
        } else {
            TColgp_Array1OfPnt points(1, 6);
            for (int k = 1; k <= 6; ++k)
                points(k) = gp_Pnt(at(random), at(random), 8 + tilt(random));
            curve = GeomAPI_PointsToBSpline(points).Curve();
        }
        ExpectProjectionOntoWholeShape(plate, curve, direction, "random " + std::to_string(i));
    }
    // Onto the drilled sphere along the drill: a circle within the hole lands only on the far side, one
    // across the rim on both; sideways just above the rim the sweep passes through the cap the hole took
    // away and meets nothing.
    const TopoDS_Shape drilled = DrilledSphere();
    ExpectProjectionOntoWholeShape(drilled, GC_MakeCircle(gp_Ax2(gp_Pnt(0, 5, 0), gp::DY()), 0.6).Value(),
                                   -gp::DY(), "in the hole");
    ExpectProjectionOntoWholeShape(drilled, GC_MakeCircle(gp_Ax2(gp_Pnt(0.8, 5, 0), gp::DY()), 0.6).Value(),
                                   -gp::DY(), "across the rim");
    ExpectProjectionOntoWholeShape(drilled,
                                   GC_MakeCircle(gp_Ax2(gp_Pnt(-5, 2.93, 0), gp::DX()), 0.02).Value(),
                                   gp::DX(), "over the rim");
}

} // namespace
