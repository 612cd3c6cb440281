// Join, separate, merge and shrink: curve chains and sewn B-reps, B-reps taken apart, smooth vertices
// removed, trimmed surfaces shrunk; shapes checked against OpenCASCADE (validity, volumes, areas).
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <ShapeFix_Shape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/JoinFactories.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

using JoinFactoriesTest = FactoryTest;

// Carries an OpenCASCADE shape into the kernel's own B-rep and wraps it as a scene object. Tests
// build their input with OpenCASCADE and come through here, while AreaOf goes the other way to
// measure results.
BRep* BRepOf(const TopoDS_Shape& shape) {
    return CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false);
}

// Converts back to an OpenCASCADE shape and integrates there, so the figure does not rest on the
// kernel's own area code. The 1e-9 is the relative error asked of the integration, and Mass() of
// surface properties is the area.
double AreaOf(BRep* brep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ShapeOf(brep), props, 1e-9);
    return props.Mass();
}

// A face of the unit box's shape by index.
TopoDS_Shape BoxFaces(const TopoDS_Shape& box, std::initializer_list<int> which) {
    // Indices follow the order in which TopExp_Explorer visits the box's faces, the same count the
    // single-face branch of the sewing test uses. Sewing turns the chosen faces into one connected
    // shape instead of a loose set.
    BRepBuilderAPI_Sewing sewing;
    int i = 0;
    for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next(), ++i)
        for (int w : which)
            if (w == i)
                sewing.Add(x.Current());
    sewing.Perform();
    return sewing.SewedShape();
}

// The two vectors hold raw pointers taken from the factory's lists, so the factory travels with
// them. It also lets a test call commit() after looking at the update's result.
template <class F> struct Run {
    ComPtr<F> factory;
    std::vector<GeomObjectBase*> created, originals;
};

// Keeps the order of the factory's vector, which matters because tests compare the originals with
// an expected vector element by element.
std::vector<GeomObjectBase*> BasesOf(const GeomObjectVector& objects) {
    std::vector<GeomObjectBase*> out;
    for (const auto& object : objects)
        out.push_back(GetGeomObjectBaseOf(object.Get()));
    return out;
}

template <class F> Run<F> RunOn(Scene& scene) {
    Run<F> run{MakeFactory<F>(), {}, {}};
    // With asynchronous work disallowed, both vectors can be read straight after update(). The
    // loft tests leave it allowed and have to wait first.
    run.factory->asyncAllowed = false;
    run.factory->SetObjectListInput(0, scene.list.Get());
    EXPECT_EQ(run.factory->update(), S_OK);
    run.created = BasesOf(run.factory->GetCreatedObjectVector());
    run.originals = BasesOf(run.factory->GetOriginalObjectVector());
    return run;
}

TEST_F(JoinFactoriesTest, CurvesJoinIntoChainsAndLoneCurvesStay) {
    Scene scene;
    GeomObjectBase* a = scene.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    // Both lines end at (1, 0, 0), so one of them has to be turned round before the two can form a
    // single chain.
    GeomObjectBase* b = scene.Add(CreateLineObject({1, 1, 0}, {1, 0, 0})); // meets a's end reversed
    auto run = RunOn<JoinFactory>(scene);
    ASSERT_EQ(run.created.size(), 1u);
    Curve* joined = AsCurve(run.created[0]);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetSegmentCount(), 2u);
    EXPECT_NEAR(joined->GetLength(), 2.0, 1e-9);
    const Point3d s = joined->GetStartPoint(), e = joined->GetEndPoint();
    // The chain may run either way, so the squared end distances are summed for both pairings and
    // the smaller sum counts. The bound of 1e-18 is a distance of 1e-9 squared.
    const double ends = std::min(PointDistanceSquared(s, {0, 0, 0}) + PointDistanceSquared(e, {1, 1, 0}),
                                 PointDistanceSquared(s, {1, 1, 0}) + PointDistanceSquared(e, {0, 0, 0}));
    EXPECT_NEAR(ends, 0, 1e-18);
    EXPECT_EQ(run.originals, (std::vector<GeomObjectBase*>{a, b}));
    EXPECT_EQ(run.factory->commit(), S_OK);

    // A curve with no partner must show up neither as created nor as original; otherwise a commit
    // would replace it with a copy of itself.
    Scene alone;
    alone.Add(CreateLineObject({0, 0, 5}, {1, 0, 5}));
    auto lone = RunOn<JoinFactory>(alone);
    EXPECT_TRUE(lone.created.empty());
    EXPECT_TRUE(lone.originals.empty());
}

TEST_F(JoinFactoriesTest, OpenBRepsAreSewnAndClosedSolidsLeftAlone) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    struct Case {
        const char* what;
        std::vector<std::vector<int>> pieces; // faces of the unit box, one B-rep each
        // Face count of each resulting B-rep, written in ascending order because the counts found
        // are sorted before the comparison.
        std::vector<std::size_t> resultFaces;
    };
    // Faces 0 and 2 share an edge and become one B-rep of two faces. Faces 0 and 1 do not touch,
    // so they come back as two B-reps of one face, yet both still count as originals, unlike a
    // lone curve.
    const Case cases[] = {
        {"two faces sharing an edge", {{0}, {2}}, {2}},
        {"two opposite faces", {{0}, {1}}, {1, 1}},
        {"five faces and the lid close a box", {{0, 1, 2, 3, 4}, {5}}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        std::vector<GeomObjectBase*> inputs;
        for (const auto& faces : c.pieces) {
            TopoDS_Shape shape;
            // A single face is used as the explorer returns it, with no sewing, so the join itself
            // has to find the matching edges of separate pieces.
            if (faces.size() == 1) {
                int i = 0;
                for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next(), ++i)
                    if (i == faces[0])
                        shape = x.Current();
            } else {
                // Pieces have either one face or the first five. A new case with another number of
                // faces needs its own branch here, since it would get an empty shape.
                shape = faces.size() == 5 ? BoxFaces(box, {0, 1, 2, 3, 4}) : TopoDS_Shape();
            }
            // Recorded in the order of the scene, which is also the order expected of the
            // originals.
            inputs.push_back(scene.Add(BRepOf(shape)));
        }
        // The closed box stands in the scene as a bystander. Had the join rebuilt it, an extra
        // count of 6 would appear among the result faces and fail the comparison below.
        GeomObjectBase* solid = scene.Add(CreateBoxObject(MakeWorldFrame(), 4, 4, 4));
        auto run = RunOn<JoinFactory>(scene);
        std::vector<std::size_t> faces;
        for (GeomObjectBase* made : run.created) {
            BRep* brep = AsBRep(made);
            ASSERT_NE(brep, nullptr);
            EXPECT_TRUE(IsValidShape(brep));
            faces.push_back(brep->GetFaces().size());
        }
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(faces, c.resultFaces);
        EXPECT_EQ(run.originals, inputs);
        EXPECT_EQ(std::count(run.originals.begin(), run.originals.end(), solid), 0);
        // Only the closed case has a volume to check: 1 x 2 x 3 = 6, with 6e-6 being one part in a
        // million of it.
        if (c.resultFaces == std::vector<std::size_t>{6}) {
            EXPECT_TRUE(AsBRep(run.created[0])->IsManifoldSolid());
            EXPECT_NEAR(VolumeOf(AsBRep(run.created[0])), 6.0, 6e-6);
        }
    }
}

// Separation applies only to objects with more than one part. The polyline yields three
// one-segment curves and the box six one-face B-reps, while the single line and the square have
// nothing to split and stay out of both lists.
TEST_F(JoinFactoriesTest, SeparateSplitsCurvesAndBReps) {
    Scene scene;
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
    GeomObjectBase* polyline = scene.Add(CreatePolylineObject(points, 4));
    scene.Add(CreateLineObject({0, 0, 0}, {0, 0, 1}));
    GeomObjectBase* box = scene.Add(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    TopoDS_Shape square = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    scene.Add(BRepOf(square));
    auto run = RunOn<SeparateFactory>(scene);
    std::size_t curves = 0, faces = 0;
    double area = 0;
    for (GeomObjectBase* made : run.created) {
        if (Curve* curve = AsCurve(made)) {
            ++curves;
            EXPECT_EQ(curve->GetSegmentCount(), 1u);
        } else if (BRep* brep = AsBRep(made)) {
            ++faces;
            EXPECT_EQ(brep->GetFaces().size(), 1u);
            area += AreaOf(brep);
        }
    }
    EXPECT_EQ(curves, 3u);
    EXPECT_EQ(faces, 6u);
    // The box's faces add up to 2 x (1x2 + 1x3 + 2x3) = 22. If the unit square were separated as
    // well, the sum would be 23 and the face count 7.
    EXPECT_NEAR(area, 22.0, 1e-9);
    EXPECT_EQ(run.originals, (std::vector<GeomObjectBase*>{polyline, box}));
}

TEST_F(JoinFactoriesTest, SeparatePickedFacesLeavesTheRestDeselected) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    Db()->AddObject(box.Get());
    // Two faces that share an edge.
    Face* first = box->GetFaces()[0];
    // Neighbouring faces of a B-rep refer to the same edge object, so comparing edge pointers
    // finds adjacency. Once a neighbour is found, the loop condition skips the search for the
    // remaining faces.
    Face* second = nullptr;
    for (Face* face : box->GetFaces()) {
        if (face == first)
            continue;
        IwTArray<IwEdge*> a, b;
        first->GetIwFace()->GetEdges(a);
        face->GetIwFace()->GetEdges(b);
        for (size_t i = 0; i < a.GetSize() && !second; ++i)
            for (size_t j = 0; j < b.GetSize(); ++j)
                if (a[i] == b[j])
                    second = face;
    }
    ASSERT_NE(second, nullptr);
    auto factory = MakeFactory<SeparateFactory>();
    ComPtr<ObjectList> list = CreateObjectList();
    // The input holds the two faces themselves and not their box; the factory has to trace them
    // back to the B-rep that owns them.
    list->Add(ToIVynGeomObject(first));
    list->Add(ToIVynGeomObject(second));
    factory->SetObjectListInput(0, list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    const auto created = Bases(factory->GetCreatedObjectVector());
    ASSERT_EQ(created.size(), 2u);
    // The picked faces come first and the remainder second. Because the picked pair shares an
    // edge, it is expected as one B-rep of two faces, leaving 6 - 2 = 4 for the other.
    BRep* picked = AsBRep(created[0]);
    BRep* rest = AsBRep(created[1]);
    ASSERT_TRUE(picked && rest);
    EXPECT_EQ(picked->GetFaces().size(), 2u);
    EXPECT_EQ(rest->GetFaces().size(), 4u);
    EXPECT_NEAR(AreaOf(picked) + AreaOf(rest), 22.0, 1e-9);
    // The object to be replaced is the whole box, listed once although two of its faces were
    // picked.
    EXPECT_EQ(Bases(factory->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{box.Get()}));
    // Selection is examined after commit(): the part taken out ends up selected and what is left
    // of the box does not.
    ASSERT_EQ(factory->commit(), S_OK);
    EXPECT_TRUE(picked->IsSelected());
    EXPECT_FALSE(rest->IsSelected());
}

// A planar face bounded by the polygon's points (the last joins the first).
BRep* PlanarPolygonFace(const std::vector<gp_Pnt>& points) {
    // The points must lie in one plane, as MakeFace is told to accept planar wires only, and
    // asking for the face of a failed build throws.
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points)
        polygon.Add(p);
    polygon.Close();
    return BRepOf(BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face());
}

TEST_F(JoinFactoriesTest, MergeRemovesOnlyVerticesBetweenEdgesThatContinueEachOther) {
    struct Case {
        const char* what;
        // The limit for merging lies somewhere between the one degree that still merges and the
        // three degrees that keep the vertex.
        double kinkDegrees; // the turn at the middle vertex of the bottom side
        std::size_t edges;
    };
    const Case cases[] = {{"collinear", 0, 4}, {"one degree", 1, 4}, {"three degrees", 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        // The second half of the bottom side is one unit long in x, so a turn of 3 degrees lifts
        // its end by tan(3°), about 0.052.
        const double rise = std::tan(c.kinkDegrees * M_PI / 180);
        BRep* face = PlanarPolygonFace({{0, 0, 0}, {1, 0, 0}, {2, rise, 0}, {2, 1, 0}, {0, 1, 0}});
        scene.Add(face);
        const double area = AreaOf(face);
        auto run = RunOn<MergeFactory>(scene);
        ASSERT_EQ(run.created.size(), 1u);
        BRep* merged = AsBRep(run.created[0]);
        ASSERT_NE(merged, nullptr);
        EXPECT_TRUE(IsValidShape(merged));
        // The face has a single loop, in which edges and vertices are equal in number, so one
        // expected value serves both. A B-rep is created even when no vertex goes, as at three
        // degrees.
        EXPECT_EQ(merged->GetIwBrep()->GetEdgeCount(), c.edges);
        EXPECT_EQ(merged->GetIwBrep()->GetVertexCount(), c.edges);
        // The merged edge has to keep the shape of the two it replaces. Drawing a straight line
        // instead would, at one degree, change the area by about 0.0087, far outside this bound.
        EXPECT_NEAR(AreaOf(merged), area, 1e-9);
        EXPECT_EQ(run.originals, (std::vector<GeomObjectBase*>{face}));
    }
}

TEST_F(JoinFactoriesTest, MergeJoinsALineAndATangentArcAndLeavesABoxAsItWas) {
    Scene scene;
    // A D shape: the straight side, then a half circle tangent to nothing (corners), and a slot whose arc
    // continues its lines smoothly.
    gp_Pnt p0(0, 0, 0), p1(2, 0, 0), p2(2, 2, 0), p3(0, 2, 0);
    // The arc leaves p1 in the +x direction, in line with the bottom side, and ends at p2 heading
    // in -x, in line with the top side. It is a half circle of radius 1 about (2, 1).
    Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(p1, gp_Vec(1, 0, 0), p2).Value();
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(p0, p1).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(arc).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(p2, p3).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(p3, p0).Edge());
    scene.Add(BRepOf(BRepBuilderAPI_MakeFace(wire.Wire(), Standard_True).Face()));
    GeomObjectBase* box = scene.Add(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    auto run = RunOn<MergeFactory>(scene);
    ASSERT_EQ(run.created.size(), 2u);
    std::size_t slotEdges = 0, boxEdges = 0;
    for (GeomObjectBase* made : run.created) {
        BRep* brep = AsBRep(made);
        ASSERT_NE(brep, nullptr);
        EXPECT_TRUE(IsValidShape(brep));
        // The order of the results is not assumed; six faces identify the box, and anything else
        // is the slot.
        if (brep->GetFaces().size() == 6) {
            boxEdges = brep->GetIwBrep()->GetEdgeCount();
            EXPECT_NEAR(VolumeOf(brep), 6.0, 6e-6);
        } else {
            slotEdges = brep->GetIwBrep()->GetEdgeCount();
            // The 2 x 2 square gives 4 and the half disc of radius 1 adds π/2.
            EXPECT_NEAR(AreaOf(brep), 4.0 + M_PI / 2, 1e-6);
        }
    }
    EXPECT_EQ(boxEdges, 12u);
    // line + arc + line become one edge (two tangent joints), the left side stays.
    EXPECT_EQ(slotEdges, 2u);
    EXPECT_EQ(std::count(run.originals.begin(), run.originals.end(), box), 1);
}

TEST_F(JoinFactoriesTest, ShrinkCutsATrimmedSurfaceToItsTrims) {
    // A 10 x 10 patch of the xy plane whose parameters equal x and y, so the bounds expected after
    // shrinking can be read off the circle's coordinates.
    Handle(Geom_Surface) plane =
        new Geom_RectangularTrimmedSurface(new Geom_Plane(gp_Pln()), -5.0, 5.0, -5.0, 5.0);
    Handle(Geom_BSplineSurface) surface = GeomConvert::SurfaceToBSplineSurface(plane);
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(1, 0.5, 0), gp_Dir(0, 0, 1)), 1.0));
    BRepBuilderAPI_MakeFace disc(surface, BRepBuilderAPI_MakeWire(circle).Wire(), Standard_True);
    ASSERT_TRUE(disc.IsDone());
    Scene scene;
    // The face is healed before conversion, and its validity and area are asserted first, so a
    // later failure points at the shrinking and not at the input.
    ShapeFix_Shape fix(disc.Face());
    fix.Perform();
    BRep* trimmed = AsBRep(scene.Add(BRepOf(fix.Shape())));
    ASSERT_NE(trimmed, nullptr);
    ASSERT_TRUE(IsValidShape(trimmed));
    const double area = AreaOf(trimmed);
    ASSERT_NEAR(area, M_PI, 1e-4);
    auto run = RunOn<ShrinkTrimmedSrfFactory>(scene);
    ASSERT_EQ(run.created.size(), 1u);
    BRep* shrunk = AsBRep(run.created[0]);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(IsValidShape(shrunk));
    // Compared with the area measured before, not with π: the trim only approximates the circle to
    // about 1e-4, but shrinking must not alter it at all.
    EXPECT_NEAR(AreaOf(shrunk), area, 1e-9);
    // Read from the surface and not from the trims. The circle about (1, 0.5) with radius 1 spans
    // 0 to 2 in u and -0.5 to 1.5 in v.
    const IwExtent2d domain = shrunk->GetIwBrep()->GetFace(0)->GetSurface()->GetNaturalUVDomain();
    // The disc's box, within the fit of its trim.
    EXPECT_NEAR(domain.GetUInterval().GetMin(), 0.0, 1e-4);
    EXPECT_NEAR(domain.GetUInterval().GetMax(), 2.0, 1e-4);
    EXPECT_NEAR(domain.GetVInterval().GetMin(), -0.5, 1e-4);
    EXPECT_NEAR(domain.GetVInterval().GetMax(), 1.5, 1e-4);
    EXPECT_EQ(run.originals, (std::vector<GeomObjectBase*>{trimmed}));
    // The source keeps its surface.
    EXPECT_NEAR(trimmed->GetIwBrep()->GetFace(0)->GetSurface()->GetNaturalUVDomain().GetUInterval().GetMax(),
                5.0, 1e-9);
}

} // namespace

namespace {

TEST_F(JoinFactoriesTest, VertexRemovalRefusesCornersAndLeavesTheBRepAsItWas) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    IwBrep* brep = box->GetIwBrep();
    // Taken after the box is built, so the later comparison shows that a refused removal makes no
    // edit at all, not even one that is undone.
    const unsigned long edits = brep->GetEditCount();
    IwVertex* corner = brep->GetVertex(0);
    IwTArray<IwEdge*> edges;
    corner->GetEdges(edges);
    // Edges at a box corner meet at right angles and do not continue each other, so removal must
    // fail. A null vertex or a null edge must also return an error instead of crashing.
    EXPECT_NE(brep->DeleteTopologicalVertex(corner, edges[0]), IW_SUCCESS);
    EXPECT_NE(brep->DeleteTopologicalVertex(nullptr, edges[0]), IW_SUCCESS);
    EXPECT_NE(brep->DeleteTopologicalVertex(corner, nullptr), IW_SUCCESS);
    EXPECT_EQ(brep->GetEditCount(), edits);
    EXPECT_EQ(brep->GetEdgeCount(), 12u);
    EXPECT_EQ(brep->GetVertexCount(), 8u);
    EXPECT_TRUE(IsValidShape(box.Get()));
}

} // namespace
