// The planar operations of our layer against exact forms: points classified against a disc with a hole
// (seeded random, and points just inside and outside the boundaries), curves imprinted on a face, faces
// untrimmed to their surface's extent, and the planar booleans of two discs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GC_MakeSegment.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;

// A disc of radius r about (cx, 0, 0) on z = 0, with a hole of radius h about its centre when h > 0.
BrepPtr Disc(double cx, double r, double h = 0) {
    gp_Ax2 axes(gp_Pnt(cx, 0, 0), gp::DZ());
    BRepBuilderAPI_MakeFace make(gp_Pln(axes),
                                 BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axes, r))));
    if (h > 0) {
        TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axes, h)));
        hole.Reverse();
        make.Add(hole);
    }
    return BrepPtr(FromTopoDS(GetKernelContext(), make.Face()));
}

double Area(IwBrep& rBrep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(rBrep).m_sShape, props);
    return props.Mass();
}

TEST(OpsPlanarTest, PointsClassifyAgainstADiscWithAHole) {
    BrepPtr disc = Disc(0, 5, 2);
    ASSERT_EQ(disc->GetFaceCount(), 1u);
    const IwFace* face = disc->GetFace(0);
    std::mt19937 random(7122);
    std::uniform_real_distribution<double> coordinate(-6, 6);
    auto expected = [](double x, double y) {
        const double d = std::hypot(x, y);
        return d < 2 || d > 5 ? 101 : 102;
    };
    for (int i = 0; i < 400; ++i) {
        const double x = coordinate(random), y = coordinate(random);
        const double d = std::hypot(x, y);
        if (std::abs(d - 2) < 1e-3 || std::abs(d - 5) < 1e-3)
            continue;
        int pointClass = 0;
        ASSERT_EQ(face->Point3DClassify(IwPoint3d(x, y, 0.3), 1e-6, pointClass), IW_SUCCESS);
        EXPECT_EQ(pointClass, expected(x, y)) << x << ", " << y;
    }
    // Just inside and outside both boundaries, and on them.
    for (double a = 0; a < 2 * M_PI; a += 0.7) {
        for (auto [d, want] : {std::pair{5 - 1e-4, 102}, std::pair{5 + 1e-4, 101}, std::pair{2 + 1e-4, 102},
                               std::pair{2 - 1e-4, 101}, std::pair{5.0, 103}}) {
            int pointClass = 0;
            ASSERT_EQ(face->Point3DClassify(IwPoint3d(d * std::cos(a), d * std::sin(a), 0), 1e-6, pointClass),
                      IW_SUCCESS);
            EXPECT_EQ(pointClass, want) << d << " at " << a;
        }
    }
}

TEST(OpsPlanarTest, CurvesImprintedOnAFaceSplitItWhereTheyCrossIt) {
    struct Case {
        const char* what;
        double y, x1; // a line from (-9, y) to (x1, y)
        size_t faces;
        double smaller;
    };
    // The segment of a disc of radius 5 beyond a chord at height c.
    auto segment = [](double c) { return 25 * std::acos(c / 5) - c * std::sqrt(25 - c * c); };
    const Case cases[] = {
        {"a chord", 3, 9, 2, segment(3)},
        {"a shallow chord near the rim", 4.99, 9, 2, segment(4.99)},
        {"a line ending inside cuts nothing", 0, 1, 1, M_PI * 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrepPtr disc = Disc(0, 5);
        std::unique_ptr<IwCurve> line(IwCurve::CreateFromGeom(
            GetKernelContext(), GC_MakeSegment(gp_Pnt(-9, c.y, 0), gp_Pnt(c.x1, c.y, 0)).Value()));
        ASSERT_NE(line, nullptr);
        IwTArray<IwCurve*> curves;
        curves.Add(line.get());
        ASSERT_EQ(disc->MergeCurvesOnSurface(curves, 1e-7), IW_SUCCESS);
        ASSERT_EQ(disc->GetFaceCount(), c.faces);
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*disc).m_sShape).IsValid());
        double smallest = 1e300, total = 0;
        for (size_t f = 0; f < disc->GetFaceCount(); ++f) {
            BrepPtr one(FromTopoDS(GetKernelContext(), ToTopoDS(*disc).m_faces[f]));
            const double a = Area(*one);
            smallest = std::min(smallest, a);
            total += a;
        }
        EXPECT_NEAR(smallest, c.smaller, 1e-6 * 25 * M_PI);
        EXPECT_NEAR(total, 25 * M_PI, 1e-6 * 25 * M_PI);
    }
}

TEST(OpsPlanarTest, BooleansOfTwoDiscsHaveTheirExactAreas) {
    // Discs of radius 5 and 4, centres 5 apart: the lens, the union, the crescent and the three merged
    // pieces.
    const double r1 = 5, r2 = 4, d = 5;
    const double a1 = std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
    const double a2 = std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
    const double lens = r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
    struct Case {
        Iw2DBooleanOperationType operation;
        size_t faces;
        double area;
    };
    const Case cases[] = {{IW_2D_UNION, 1, M_PI * (r1 * r1 + r2 * r2) - lens},
                          {IW_2D_INTERSECTION, 1, lens},
                          {IW_2D_DIFFERENCE, 1, M_PI * r1 * r1 - lens},
                          {IW_2D_MERGE, 3, M_PI * (r1 * r1 + r2 * r2) - lens}};
    // The discs with the images read from their faces and with images made afresh from the B-reps.
    for (const Case& c : cases)
        for (bool ownImages : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.operation) << (ownImages ? ", own images" : ""));
            BrepPtr a = Disc(0, r1), b = Disc(d, r2);
            if (ownImages)
                a->NoteEdit(), b->NoteEdit();
            IwBrep* result = nullptr;
            ASSERT_EQ(IwPrimitiveCreation::Boolean2D(GetKernelContext(), a.get(), b.get(), c.operation, 1e-7,
                                                     result),
                      IW_SUCCESS);
            BrepPtr held(result);
            EXPECT_EQ(result->GetFaceCount(), c.faces);
            EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*result).m_sShape).IsValid());
            EXPECT_NEAR(Area(*result), c.area, 1e-6 * c.area);
        }
}

TEST(OpsPlanarTest, AnUntrimmedFaceTakesItsSurfaceExtentAndKeepsItsHoles) {
    // A disc of radius 5 with a hole of radius 2, on a plane bounded by the disc's box: without its outer
    // loop and untrimmed, it is the 10 × 10 square with the hole still in it.
    BrepPtr disc = Disc(0, 5, 2);
    IwFace* face = disc->GetFace(0);
    IwTArray<IwLoop*> loops;
    face->GetLoops(loops);
    ASSERT_EQ(loops.GetSize(), 2u);
    auto loopSize = [](IwLoop* loop) {
        IwTArray<IwEdgeuse*> uses;
        loop->GetUpwardLoopuse()->GetEdgeuses(uses);
        const IwExtent3d box = uses[0]->GetEdge()->GetCurve()->CalculateBoundingBox();
        return (box.GetMax() - box.GetMin()).Length();
    };
    IwLoop* outer = loopSize(loops[0]) > loopSize(loops[1]) ? loops[0] : loops[1];
    ASSERT_EQ(face->RemoveLoop(outer), IW_SUCCESS);
    IwTArray<IwEdge*> edges;
    disc->GetEdges(edges);
    for (size_t e = 0; e < edges.GetSize(); ++e)
        if (edges[e]->IsWire())
            disc->DeleteEdge(edges[e]);
    IwTArray<IwVertex*> vertices;
    disc->GetVertices(vertices);
    for (size_t v = 0; v < vertices.GetSize(); ++v)
        if (vertices[v]->IsShellVertex())
            disc->DeleteVertex(vertices[v]);
    disc->NoteEdit();
    IwTArray<IwFace*> faces;
    faces.Add(face);
    BrepPtr untrimmed(IwPrimitiveCreation::CreateUntrimmedFaces(GetKernelContext(), disc.get(), faces));
    ASSERT_NE(untrimmed, nullptr);
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*untrimmed).m_sShape).IsValid());
    EXPECT_EQ(untrimmed->GetFace(0)->GetLoopCount(), 2u);
    EXPECT_NEAR(Area(*untrimmed), 100 - 4 * M_PI, 1e-6 * 100);
}

} // namespace
