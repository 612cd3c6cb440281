#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "BooleanTestSupport.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/FilletFactories.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/List.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwVertex.h"

namespace {

constexpr double kPi = std::numbers::pi;

double AreaOfShape(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props, 1e-9);
    return props.Mass();
}

struct FilletFactoriesTest : BooleanTest {
    CComClassPtr<BRep> Box(double size) {
        ParamPlane frame;
        CComClassPtr<BRep> box(CreateBoxObject(frame, size, size, size));
        Db()->AddObject(box.Get());
        return box;
    }
    template <class T>
    ComPtr<T> Run(std::initializer_list<GeomObjectBase*> objects, double a, double b = -1) {
        ComPtr<T> factory = Make<T>();
        factory->SetObjectListInput(0, ListOf(objects).Get());
        factory->SetDoubleInput(3, a);
        if (b >= 0)
            factory->SetDoubleInput(4, b);
        EXPECT_EQ(factory->update(), S_OK);
        return factory;
    }
    // The OpenCASCADE edge of the box shape between the two points.
    static TopoDS_Edge OcctEdge(const TopoDS_Shape& shape, const Point3d& p, const Point3d& q) {
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        for (int i = 1; i <= edges.Extent(); ++i) {
            const TopoDS_Edge& e = TopoDS::Edge(edges(i));
            TopoDS_Vertex v0, v1;
            TopExp::Vertices(e, v0, v1);
            const gp_Pnt a = BRep_Tool::Pnt(v0), b = BRep_Tool::Pnt(v1);
            const auto near = [](const gp_Pnt& g, const Point3d& x) {
                return g.Distance(gp_Pnt(x.x, x.y, x.z)) < 1e-9;
            };
            if ((near(a, p) && near(b, q)) || (near(a, q) && near(b, p)))
                return e;
        }
        return {};
    }
};

// The twelve edges of a box of size s, as pairs of corners.
std::vector<std::pair<Point3d, Point3d>> BoxEdges(double s) {
    std::vector<std::pair<Point3d, Point3d>> out;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 4; ++i) {
            Point3d p(0, 0, 0);
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            double* c[3] = {&p.x, &p.y, &p.z};
            *c[u] = (i & 1) ? s : 0;
            *c[v] = (i & 2) ? s : 0;
            Point3d q = p;
            double* d[3] = {&q.x, &q.y, &q.z};
            *d[axis] = s;
            out.push_back({p, q});
        }
    return out;
}

TEST_F(FilletFactoriesTest, ARoundedBoxEdgeIsAQuarterCylinderOfTheRadiusWithTheExactVolume) {
    auto box = Box(10);
    Curve* edge = EdgeBetween(box.Get(), {0, 0, 0}, {0, 0, 10});
    ASSERT_NE(edge, nullptr);
    auto factory = Run<FilletFactory>({edge}, 2);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    EXPECT_TRUE(created[0]->IsManifoldSolid());
    EXPECT_NEAR(VolumeOf(created[0]), 1000 - (4 - kPi) * 10, 1e-6 * 1000);
    int cylinders = 0;
    for (Face* face : created[0]->GetFaces()) {
        ParamPlane frame;
        double radius = 0, height = 0;
        if (face->GetCylinder(&frame, &radius, &height)) {
            ++cylinders;
            EXPECT_NEAR(radius, 2, 1e-9);
            EXPECT_NEAR(frame.origin.x, 2, 1e-9);
            EXPECT_NEAR(frame.origin.y, 2, 1e-9);
            EXPECT_NEAR(std::abs(frame.zAxis.z), 1, 1e-12);
        }
    }
    EXPECT_EQ(cylinders, 1);
    ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), box.Get());
}

TEST_F(FilletFactoriesTest, TheFacesAFilletLeavesAloneKeepTheirDisplayMeshes) {
    auto box = Box(10);
    ASSERT_TRUE(box->EnsureDisplayMeshes());
    Curve* edge = EdgeBetween(box.Get(), {0, 0, 0}, {0, 0, 10});
    ASSERT_NE(edge, nullptr);
    auto factory = Run<FilletFactory>({edge}, 2);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(created[0]->EnsureDisplayMeshes());
    // The planes at x = 10 and y = 10 are untouched: their meshes are the box's own. The two planes the
    // fillet trims and the ends it rounds are meshed again.
    std::vector<const Face*> shared;
    for (const Face* face : created[0]->GetFaces())
        for (const Face* original : box->GetFaces())
            if (face->GetDisplayMeshes() == original->GetDisplayMeshes())
                shared.push_back(face);
    ASSERT_EQ(shared.size(), 2u);
    for (const Face* face : shared) {
        IwVector3d point, normal;
        ASSERT_TRUE(IsPlanarFace(face->GetIwFace(), &point, &normal));
        EXPECT_NEAR(std::max(point.x, point.y), 10, 1e-9);
    }
}

TEST_F(FilletFactoriesTest, RandomBoxEdgeFilletsAndChamfersMatchOpenCascade) {
    std::mt19937 random(34);
    std::uniform_real_distribution<double> size(0.3, 3.0);
    const auto edges = BoxEdges(10);
    for (int run = 0; run < 6; ++run) {
        Db()->BeginNewDocument();
        const auto& [p, q] = edges[random() % edges.size()];
        const double a = size(random), b = size(random);
        const bool chamfer = run % 2 == 1;
        SCOPED_TRACE(testing::Message() << "run " << run << " a " << a << " b " << b);
        auto box = Box(10);
        Curve* edge = EdgeBetween(box.Get(), p, q);
        ASSERT_NE(edge, nullptr);
        ComPtr<GeometryFactoryBase> factory;
        if (chamfer)
            factory = Run<ChamferFactory>({edge}, a, b);
        else
            factory = Run<FilletFactory>({edge}, a);
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));

        TopoDS_Shape reference = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
        const TopoDS_Edge e = OcctEdge(reference, p, q);
        if (chamfer) {
            // A symmetric reference: a × b / 2 is cut off whichever face takes which distance.
            BRepFilletAPI_MakeChamfer mk(reference);
            mk.Add(std::sqrt(a * b), e);
            reference = mk.Shape();
        } else {
            BRepFilletAPI_MakeFillet mk(reference);
            mk.Add(a, e);
            reference = mk.Shape();
        }
        EXPECT_NEAR(VolumeOf(created[0]), VolumeOfShape(reference), 1e-6 * 1000);
        if (!chamfer) {
            EXPECT_NEAR(AreaOfShape(ShapeOf(created[0])), AreaOfShape(reference), 1e-6 * 600);
        }
    }
}

TEST_F(FilletFactoriesTest, APickedFaceFilletsItsFourEdgesAsOpenCascadeDoes) {
    auto box = Box(10);
    Face* top = nullptr;
    for (Face* face : box->GetFaces()) {
        Point3d point, normal;
        if (face->GetPlaneNormal(&point, &normal) && std::abs(point.z - 10) < 1e-9)
            top = face;
    }
    ASSERT_NE(top, nullptr);
    auto factory = Run<FilletFactory>({top}, 1.5);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    TopoDS_Shape reference = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    BRepFilletAPI_MakeFillet mk(reference);
    for (const auto& [p, q] : BoxEdges(10))
        if (p.z == 10 && q.z == 10)
            mk.Add(1.5, OcctEdge(reference, p, q));
    EXPECT_NEAR(VolumeOf(created[0]), VolumeOfShape(mk.Shape()), 1e-6 * 1000);
}

// The top rims of a row of holes through a plate (the holed plate's face picked, and the rims alone): the
// solid OpenCASCADE's round gives, a torus per rim, every face with its display mesh.
TEST_F(FilletFactoriesTest, TheRimsOfHolesThroughAPlateAreRoundedAsOpenCascadeDoes) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(50, 20, 6).Shape();
    for (double x : {10.0, 25.0, 40.0})
        plate = BRepAlgoAPI_Cut(plate,
                                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 10, -1), gp::DZ()), 4, 8).Shape())
                    .Shape();
    CComClassPtr<BRep> brep(CreateBRepObject(FromTopoDS(GetKernelContext(), plate), nullptr, nullptr, false));
    ASSERT_TRUE(brep);
    Db()->AddObject(brep.Get());
    std::vector<GeomObjectBase*> rims;
    for (Curve* edge : brep->GetEdgeCurves())
        if (std::abs(edge->GetStartPoint().z - 6) < 1e-9 && edge->IsClosed())
            rims.push_back(edge);
    ASSERT_EQ(rims.size(), 3u);
    BRepFilletAPI_MakeFillet round(plate);
    for (TopExp_Explorer e(plate, TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Location().Z() - 6) < 1e-9)
            round.Add(1.5, TopoDS::Edge(e.Current()));
    }
    round.Build();
    ASSERT_TRUE(round.IsDone());
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({rims[0], rims[1], rims[2]}).Get());
    factory->SetDoubleInput(3, 1.5);
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    EXPECT_TRUE(created[0]->IsManifoldSolid());
    EXPECT_NEAR(VolumeOf(created[0]), VolumeOfShape(round.Shape()), 1e-9 * VolumeOfShape(plate));
    TopTools_IndexedMapOfShape roundFaces;
    TopExp::MapShapes(round.Shape(), TopAbs_FACE, roundFaces);
    EXPECT_EQ(int(created[0]->GetFaces().size()), roundFaces.Extent());
    int tori = 0;
    for (const Face* face : created[0]->GetFaces()) {
        EXPECT_TRUE(face->HasDisplayMeshes());
        tori += !face->GetIwFace()->GetSurface()->IsKindOf(IW_PLANE) &&
                !face->GetIwFace()->GetSurface()->IsKindOf(IW_CYLINDER);
    }
    EXPECT_EQ(tori, 3);
}

TEST_F(FilletFactoriesTest, TooSmallSizesMakeNothingAndSmallOnesAreWorkedAtScale) {
    struct Case {
        double radius;
        bool made;
        double scale;
    };
    // The box's own tolerance is 0.001: sizes below it cannot be told from the edge.
    const Case cases[] = {{1e-13, false, 1}, {1e-11, false, 1}, {0.01, true, 250}, {0.5, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        Db()->BeginNewDocument();
        auto box = Box(10);
        Curve* edge = EdgeBetween(box.Get(), {0, 0, 0}, {10, 0, 0});
        auto factory = Run<FilletFactory>({edge}, c.radius);
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), c.made ? 1u : 0u);
        EXPECT_EQ(factory->GetOriginalObjectVector().size(), c.made ? 1u : 0u);
        if (!c.made)
            continue;
        EXPECT_DOUBLE_EQ(factory->GetScale(), c.scale);
        const double r = c.radius;
        EXPECT_NEAR(VolumeOf(created[0]), 1000 - (r * r - kPi * r * r / 4) * 10, 1e-9 * 1000);
        BoundingBox3d bounds;
        ASSERT_TRUE(created[0]->GetBoundingBox(&bounds));
        EXPECT_NEAR(bounds.max.x, 10, 1e-6);
    }
}

TEST_F(FilletFactoriesTest, AFailedFilletLeavesTheBRepAsItWasAndTheOthersAreFilleted) {
    auto small = Box(10);
    ParamPlane frame;
    frame.origin = {50, 0, 0};
    CComClassPtr<BRep> big(CreateBoxObject(frame, 40, 40, 40));
    Db()->AddObject(big.Get());
    Curve* a = EdgeBetween(small.Get(), {0, 0, 0}, {0, 0, 10});
    Curve* b = EdgeBetween(big.Get(), {50, 0, 0}, {50, 0, 40});
    ASSERT_TRUE(a && b);
    // 12 is more than the small box can take.
    auto factory = Run<FilletFactory>({a, b}, 12);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NEAR(VolumeOf(created[0]), 64000 - (144 - kPi * 36) * 40, 1e-6 * 64000);
    ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), big.Get());
    EXPECT_NEAR(VolumeOf(small.Get()), 1000, 1e-9);
    EXPECT_EQ(small->GetFaces().size(), 6u);
}

TEST_F(FilletFactoriesTest, AnEdgeBetweenTangentFacesGetsNoSolver) {
    // A box with a half cylinder on its top: the cylinder meets the box's sides tangentially.
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 4, 4).Shape();
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 2, 4), gp_Dir(1, 0, 0)), 2, 10).Shape();
    TopoDS_Shape fused = BRepAlgoAPI_Fuse(box, cylinder).Shape();
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), fused));
    ASSERT_TRUE(brep);
    int tangent = 0, creases = 0;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        const IwPoint3d p = edge->GetStartVertex()->GetPoint(), q = edge->GetEndVertex()->GetPoint();
        // The seams of the cylinder with the sides run along x at z = 4, y = 0 and y = 4.
        const bool seam = std::abs(p.z - 4) < 1e-9 && std::abs(q.z - 4) < 1e-9 &&
                          std::abs(p.y - q.y) < 1e-9 && (std::abs(p.y) < 1e-9 || std::abs(p.y - 4) < 1e-9) &&
                          std::abs(p.x - q.x) > 1;
        if (seam) {
            ++tangent;
            EXPECT_EQ(FilletFactoryBase::FindFilletEdgeuse(edge), nullptr);
        } else if (std::abs(p.z) < 1e-9 && std::abs(q.z) < 1e-9) {
            ++creases;
            EXPECT_NE(FilletFactoryBase::FindFilletEdgeuse(edge), nullptr);
        }
    }
    EXPECT_EQ(tangent, 2);
    EXPECT_EQ(creases, 4);
}

TEST_F(FilletFactoriesTest, ChamferDistAIsSetBackOnTheFaceWhoseLoopWasPicked) {
    auto box = Box(10);
    std::vector<GeomObjectBase*> top;
    for (const auto& [p, q] : BoxEdges(10))
        if (p.z == 10 && q.z == 10)
            top.push_back(EdgeBetween(box.Get(), p, q));
    ASSERT_EQ(top.size(), 4u);
    auto factory = Make<ChamferFactory>();
    ComPtr<ObjectList> list = CreateObjectList();
    for (GeomObjectBase* edge : top)
        list->Add(ToIVynGeomObject(edge));
    factory->SetObjectListInput(0, list.Get());
    factory->SetDoubleInput(3, 1);
    factory->SetDoubleInput(4, 2);
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    bool found = false;
    for (Face* face : created[0]->GetFaces()) {
        Point3d point, normal;
        if (face->GetPlaneNormal(&point, &normal) && std::abs(point.z - 10) < 1e-9 &&
            std::abs(normal.z) > 0.999) {
            found = true;
            BoundingBox3d bounds;
            ASSERT_TRUE(face->GetBoundingBox(&bounds));
            // Set back 1 from each edge on the top face (2 would leave 6 × 6).
            EXPECT_NEAR(bounds.max.x - bounds.min.x, 8, 1e-6);
            EXPECT_NEAR(bounds.max.y - bounds.min.y, 8, 1e-6);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_NEAR(VolumeOf(created[0]), VolumeOf(box.Get()) - 4 * 1 * 2 / 2.0 * 10 + 0, 8.0);
}

// The blend face of a result: its one face on a surface that is not a plane.
TopoDS_Face BlendFaceOf(BRep* brep) {
    TopoDS_Face found;
    int count = 0;
    for (TopExp_Explorer it(ShapeOf(brep), TopAbs_FACE); it.More(); it.Next())
        if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(it.Current()))).IsNull()) {
            found = TopoDS::Face(it.Current());
            ++count;
        }
    return count == 1 ? found : TopoDS_Face();
}

// Curvature and unit normal of the face's surface at its point nearest p.
void SampleAt(const TopoDS_Face& face, const gp_Pnt& p, double& curvature, gp_Dir& normal, double& distance) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    GeomAPI_ProjectPointOnSurf projection(p, surface);
    ASSERT_GT(projection.NbPoints(), 0);
    double u = 0, v = 0;
    projection.LowerDistanceParameters(u, v);
    distance = projection.LowerDistance();
    GeomLProp_SLProps props(surface, u, v, 2, 1e-9);
    ASSERT_TRUE(props.IsNormalDefined());
    normal = props.Normal();
    curvature = std::max(std::abs(props.MaxCurvature()), std::abs(props.MinCurvature()));
}

// One valid blended solid of the volume given, whose blend face passes through each contact.
void ExpectBlendOfVolume(const std::vector<BRep*>& created, double volume, double tolerance,
                         std::initializer_list<gp_Pnt> contacts) {
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    EXPECT_NEAR(VolumeOf(created[0]), volume, tolerance);
    const TopoDS_Face blend = BlendFaceOf(created[0]);
    ASSERT_FALSE(blend.IsNull());
    for (const gp_Pnt& contact : contacts) {
        double curvature = 0, distance = 0;
        gp_Dir normal;
        SampleAt(blend, contact, curvature, normal, distance);
        EXPECT_LT(distance, 1e-7);
    }
}

// The area between the two sides of a corner (along x and at the angle from it, right by default) and the
// generator's section between the contacts of the ball of radius r, by dense sampling of the section;
// negative where the section swings out past the corner more than it keeps inside.
double SignedCornerArea(const IwFilletCrossSectionGenerator& generator, double r, double angle = kPi / 2) {
    const double reach = r / std::tan(angle / 2), c = std::cos(angle), s = std::sin(angle);
    IwFilletContact ends[2];
    ends[0].point = IwPoint3d(reach, 0, 0), ends[0].across = IwVector3d(-1, 0, 0),
    ends[0].normal = {0, -1, 0};
    ends[1].point = IwPoint3d(reach * c, reach * s, 0), ends[1].across = IwVector3d(-c, -s, 0),
    ends[1].normal = {-s, c, 0};
    std::unique_ptr<IwBSplineCurve> section(generator.CreateSection(GetKernelContext(), ends[0], ends[1]));
    if (!section)
        return 0;
    std::vector<gp_Pnt> outline = {gp_Pnt(0, 0, 0)};
    Handle(Geom_Curve) curve = section->GetGeomCurve();
    for (int k = 0; k <= 4000; ++k)
        outline.push_back(curve->Value(curve->FirstParameter() +
                                       (curve->LastParameter() - curve->FirstParameter()) * k / 4000));
    double area = 0;
    for (size_t k = 0; k < outline.size(); ++k) {
        const gp_Pnt& p = outline[k];
        const gp_Pnt& q = outline[(k + 1) % outline.size()];
        area += 0.5 * (p.X() * q.Y() - q.X() * p.Y());
    }
    return area;
}

double CornerArea(const IwFilletCrossSectionGenerator& generator, double r) {
    return std::abs(SignedCornerArea(generator, r));
}

TEST_F(FilletFactoriesTest, BlendShapesMeetBothFacesWithTheirContinuity) {
    struct Case {
        const char16_t* shape;
        int continuity;
        bool curvatureMatches;
    } cases[] = {{u"G1", 1, false}, {u"G2", 2, true}, {u"G3", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.shape));
        Db()->BeginNewDocument();
        auto box = Box(10);
        Curve* edge = EdgeBetween(box.Get(), {0, 0, 0}, {0, 0, 10});
        auto factory = Make<FilletFactory>();
        factory->SetObjectListInput(0, ListOf({edge}).Get());
        factory->SetDoubleInput(3, 2);
        ASSERT_EQ(factory->setInput(4, Variant::String(c.shape)), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));
        // The removed region is the corner between the contact lines and the section, along the whole
        // edge.
        const double area = CornerArea(IwBlendCurveCrossSectionFSG(c.continuity, 1.0), 2);
        const double volume = VolumeOf(created[0]);
        EXPECT_GT(std::abs(area), 0.1);
        EXPECT_LT(std::abs(area), 2);
        EXPECT_NEAR(volume, 1000 - 10 * std::abs(area), 1e-7 * 1000);
        const TopoDS_Face blend = BlendFaceOf(created[0]);
        ASSERT_FALSE(blend.IsNull());
        // Contacts at (2, 0) on y = 0 and (0, 2) on x = 0, sampled along the edge.
        for (double z : {1.0, 5.0, 9.0}) {
            const gp_Pnt contacts[2] = {gp_Pnt(2, 0, z), gp_Pnt(0, 2, z)};
            const gp_Dir planeNormals[2] = {gp_Dir(0, 1, 0), gp_Dir(1, 0, 0)};
            for (int i = 0; i < 2; ++i) {
                double curvature = 0, distance = 0;
                gp_Dir normal;
                SampleAt(blend, contacts[i], curvature, normal, distance);
                EXPECT_LT(distance, 1e-7);
                EXPECT_NEAR(std::abs(normal.Dot(planeNormals[i])), 1, 1e-9);
                if (c.curvatureMatches)
                    EXPECT_LT(curvature, 1e-6);
                else
                    EXPECT_GT(curvature, 1e-2);
            }
            double middle = 0, distance = 0;
            gp_Dir normal;
            SampleAt(blend, gp_Pnt(0.8, 0.8, z), middle, normal, distance);
            EXPECT_GT(middle, 1e-2);
        }
    }
}

// Sections bulging further and further into the corner of a box edge: short of the corner, past it and
// out of the box. Each blend is a valid solid with a blend face touching both faces at the ball's contacts,
// whose volume is the box's less the region between the contact lines and the section (more where the
// section swings out past the corner), or nothing is made.
TEST_F(FilletFactoriesTest, BlendsBulgingPastTheirCornersAreValidOrNotMade) {
    const char16_t* shapes[] = {u"G1", u"G2", u"G3"};
    int made = 0;
    for (int continuity = 1; continuity <= 3; ++continuity)
        for (double bulge : {0.3, 1.0, 1.9, 2.4, 4.0}) {
            SCOPED_TRACE(testing::Message() << "G" << continuity << " bulge " << bulge);
            Db()->BeginNewDocument();
            auto box = Box(10);
            Curve* edge = EdgeBetween(box.Get(), {0, 0, 0}, {0, 0, 10});
            auto factory = Make<FilletFactory>();
            factory->SetObjectListInput(0, ListOf({edge}).Get());
            factory->SetDoubleInput(3, 2);
            ASSERT_EQ(factory->setInput(4, Variant::String(shapes[continuity - 1])), S_OK);
            factory->SetDoubleInput(5, bulge);
            ASSERT_EQ(factory->update(), S_OK);
            auto created = CreatedAs<BRep>(factory.Get());
            if (created.empty()) {
                EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
                continue;
            }
            ++made;
            const double area = SignedCornerArea(IwBlendCurveCrossSectionFSG(continuity, bulge), 2);
            ExpectBlendOfVolume(created, 1000 - 10 * area, 1e-7 * 1000, {gp_Pnt(2, 0, 5), gp_Pnt(0, 2, 5)});
        }
    // The sections short of the corner at least.
    EXPECT_GE(made, 6);
}

// The same on seeded random wedges (an edge along z between the plane y = 0 and one at an angle from it,
// square-ended at z = 0 and 10) with random radii, continuities and bulges.
TEST_F(FilletFactoriesTest, BlendsOfRandomWedgeEdgesAreValidWithTheVolumeOfTheirSections) {
    std::mt19937 random(1702);
    std::uniform_real_distribution<double> unit(0, 1);
    const char16_t* shapes[] = {u"G1", u"G2", u"G3"};
    int made = 0;
    for (int k = 0; k < 12; ++k) {
        const double angle = (40 + 110 * unit(random)) * kPi / 180, r = 0.5 + 1.5 * unit(random),
                     bulge = 0.2 + 2.8 * unit(random);
        const int continuity = 1 + k % 3;
        SCOPED_TRACE(testing::Message()
                     << "G" << continuity << " angle " << angle << " r " << r << " bulge " << bulge);
        Db()->BeginNewDocument();
        BRepBuilderAPI_MakePolygon triangle(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                            gp_Pnt(10 * std::cos(angle), 10 * std::sin(angle), 0),
                                            Standard_True);
        const TopoDS_Shape wedge =
            BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(triangle.Wire()).Face(), gp_Vec(0, 0, 10)).Shape();
        CComClassPtr<BRep> brep(
            CreateBRepObject(FromTopoDS(GetKernelContext(), wedge), nullptr, nullptr, false));
        ASSERT_TRUE(brep);
        Db()->AddObject(brep.Get());
        const double before = VolumeOf(brep.Get());
        Curve* edge = EdgeBetween(brep.Get(), {0, 0, 0}, {0, 0, 10});
        ASSERT_NE(edge, nullptr);
        auto factory = Make<FilletFactory>();
        factory->SetObjectListInput(0, ListOf({edge}).Get());
        factory->SetDoubleInput(3, r);
        ASSERT_EQ(factory->setInput(4, Variant::String(shapes[continuity - 1])), S_OK);
        factory->SetDoubleInput(5, bulge);
        ASSERT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        if (created.empty())
            continue;
        ++made;
        const double area = SignedCornerArea(IwBlendCurveCrossSectionFSG(continuity, bulge), r, angle);
        const double reach = r / std::tan(angle / 2);
        ExpectBlendOfVolume(
            created, before - 10 * area, 1e-7 * before,
            {gp_Pnt(reach, 0, 5), gp_Pnt(reach * std::cos(angle), reach * std::sin(angle), 5)});
    }
    EXPECT_GE(made, 8);
}

// Blends of all twelve edges of a box meet at its corners, where the rounds have corner patches: the blends
// are cut one by one, and the solid stays valid, fuller than the round of the same radius.
TEST_F(FilletFactoriesTest, BlendsOfEdgesMeetingAtCornersGiveAValidSolid) {
    const TopoDS_Shape sharp = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    BRepFilletAPI_MakeFillet round(sharp);
    for (TopExp_Explorer e(sharp, TopAbs_EDGE); e.More(); e.Next())
        round.Add(2, TopoDS::Edge(e.Current()));
    round.Build();
    ASSERT_TRUE(round.IsDone());
    const double rounded = VolumeOfShape(round.Shape());
    for (const char16_t* shape : {u"G2", u"G3"}) {
        SCOPED_TRACE(platform::ToUtf8(shape));
        Db()->BeginNewDocument();
        auto box = Box(10);
        auto factory = Make<FilletFactory>();
        factory->SetObjectListInput(0, ListOf({box.Get()}).Get());
        factory->SetDoubleInput(3, 2);
        ASSERT_EQ(factory->setInput(4, Variant::String(shape)), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));
        EXPECT_TRUE(created[0]->IsManifoldSolid());
        EXPECT_GT(VolumeOf(created[0]), rounded);
        EXPECT_LT(VolumeOf(created[0]), 1000 - 12 * 10 * 0.1);
    }
}

TEST_F(FilletFactoriesTest, ConstantDistanceContactsLieAtTheDistanceFromTheEdge) {
    // A wedge whose edge along z has faces 60 degrees apart: a ball of radius 1 would touch them at
    // 1 / tan 30° = 1.73 from the edge.
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                        gp_Pnt(10 * std::cos(kPi / 3), 10 * std::sin(kPi / 3), 0),
                                        Standard_True);
    TopoDS_Shape wedge =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(triangle.Wire()).Face(), gp_Vec(0, 0, 10)).Shape();
    CComClassPtr<BRep> brep(CreateBRepObject(FromTopoDS(GetKernelContext(), wedge), nullptr, nullptr, false));
    ASSERT_TRUE(brep);
    Db()->AddObject(brep.Get());
    Curve* edge = EdgeBetween(brep.Get(), {0, 0, 0}, {0, 0, 10});
    ASSERT_NE(edge, nullptr);
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({edge}).Get());
    factory->SetDoubleInput(3, 1);
    ASSERT_EQ(factory->setInput(4, Variant::String(u"ConstantDistance")), S_OK);
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    const TopoDS_Face blend = BlendFaceOf(created[0]);
    ASSERT_FALSE(blend.IsNull());
    int vertices = 0;
    for (TopExp_Explorer it(blend, TopAbs_VERTEX); it.More(); it.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        EXPECT_NEAR(std::hypot(p.X(), p.Y()), 1, 1e-7);
        ++vertices;
    }
    EXPECT_GE(vertices, 4);
}

// A cylinder of radius 2 and height 3 on a block of the thickness: the rim at its foot is concave.
TopoDS_Shape BossOnBlock(double thickness) {
    return BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(-6, -6, -thickness), 12, 12, thickness).Shape(),
                            BRepPrimAPI_MakeCylinder(2, 3).Shape())
        .Shape();
}

TEST_F(FilletFactoriesTest, BlendsOfConvexAndConcaveCurvedEdgesAreMadeAndTooThinOnesLeaveTheBRepAsItWas) {
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        bool wholeBRep; // else the rim at the foot (the circle through (2, 0, 0))
        int change;     // the volume's: -1 less, +1 more, 0 nothing made
    };
    const Case cases[] = {
        // Both rims of a cylinder: convex circles between a plane and a cylinder.
        {"cylinder", BRepPrimAPI_MakeCylinder(3, 5).Shape(), true, -1},
        // The concave rim at the foot of a boss on a block: the blend adds material.
        {"boss on a block", BossOnBlock(2), false, +1},
        // The same on a plate too thin to hold the blend's reach behind the faces.
        {"boss on a foil", BossOnBlock(0.01), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<BRep> brep(
            CreateBRepObject(FromTopoDS(GetKernelContext(), c.shape), nullptr, nullptr, false));
        ASSERT_TRUE(brep);
        Db()->AddObject(brep.Get());
        const double before = VolumeOf(brep.Get());
        auto factory = Make<FilletFactory>();
        GeomObjectBase* picked = brep.Get();
        if (!c.wholeBRep)
            picked = EdgeBetween(brep.Get(), {2, 0, 0}, {2, 0, 0});
        ASSERT_NE(picked, nullptr);
        factory->SetObjectListInput(0, ListOf({picked}).Get());
        factory->SetDoubleInput(3, 1);
        ASSERT_EQ(factory->setInput(4, Variant::String(u"G2")), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        EXPECT_NEAR(VolumeOf(brep.Get()), before, 1e-9);
        if (c.change == 0) {
            EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
            EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
            continue;
        }
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));
        EXPECT_TRUE(created[0]->IsManifoldSolid());
        // Less than the wedge between the faces and the contacts' chord, about the axis (Pappus).
        const double change = (VolumeOf(created[0]) - before) * c.change;
        EXPECT_GT(change, 1e-3);
        EXPECT_LT(change, c.change < 0 ? 2 * 0.5 * 2 * M_PI * 3 : 0.5 * 2 * M_PI * (2 + 1.0 / 3));
    }
}

// A cylinder of radius R and height 6 on z = 0, standing alone (its top rim convex) or as a boss on a block
// below z = 0 (the rim at its foot concave), with the part beyond a plane cut off: the plane, tilted by
// `tilt` from the vertical and turned by `turn` about z, keeps the side towards the axis at `offset` from it.
// The rim is then an open arc that ends on the plane, slanted to it.
TopoDS_Shape CutCylinder(bool boss, double radius, double offset, double turn, double tilt) {
    const gp_Dir normal(std::cos(tilt) * std::cos(turn), std::cos(tilt) * std::sin(turn), std::sin(tilt));
    const gp_Pnt on(offset * std::cos(turn), offset * std::sin(turn), boss ? 0 : 3);
    const gp_Ax3 axes(on, normal.Reversed());
    const gp_Pnt corner = on.Translated(gp_Vec(axes.XDirection()) * -20 + gp_Vec(axes.YDirection()) * -20);
    const TopoDS_Shape keep =
        BRepPrimAPI_MakeBox(gp_Ax2(corner, axes.Direction(), axes.XDirection()), 40, 40, 40).Shape();
    // The cylinder's seam faces the plane, on the side cut off.
    const gp_Ax2 axis(gp_Pnt(0, 0, 0), gp::DZ(), gp_Dir(std::cos(turn), std::sin(turn), 0));
    TopoDS_Shape solid = BRepPrimAPI_MakeCylinder(axis, radius, boss ? 3 : 6).Shape();
    if (boss)
        solid = BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(-radius - 4, -radius - 4, -3), 2 * radius + 8,
                                                     2 * radius + 8, 3)
                                     .Shape(),
                                 solid)
                    .Shape();
    return BRepAlgoAPI_Common(solid, keep).Shape();
}

// The rim arc on z: the edge whose ends and middle lie on z and whose middle lies on the cylinder.
TopoDS_Edge RimAt(const TopoDS_Shape& shape, double radius, double z) {
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(it.Current()));
        const gp_Pnt p = c.Value(c.FirstParameter()), q = c.Value(c.LastParameter()),
                     m = c.Value(0.5 * (c.FirstParameter() + c.LastParameter()));
        if (std::abs(p.Z() - z) < 1e-9 && std::abs(q.Z() - z) < 1e-9 && std::abs(m.Z() - z) < 1e-9 &&
            std::abs(std::hypot(m.X(), m.Y()) - radius) < 1e-9)
            return TopoDS::Edge(it.Current());
    }
    return {};
}

// Blends of an open curved edge whose ends lie on a plane slanted to it, on seeded random cut cylinders and
// bosses: the end face cuts each blend, and the solid is valid and closed. The material taken away (or added
// at a boss's foot) is the peer's round's times the ratio of the blend's corner section to the round's (the
// contacts are the ball's), within a few per cent for the curvature of the rim and the slanted ends.
TEST_F(FilletFactoriesTest, BlendsOfOpenCurvedEdgesEndingOnSlantedFacesAreCutByThoseFaces) {
    std::mt19937 random(3417);
    std::uniform_real_distribution<double> unit(0, 1);
    const char16_t* shapes[] = {u"G1", u"G2", u"G3", u"ConstantDistance"};
    for (int k = 0; k < 12; ++k) {
        const bool boss = k >= 8;
        const double radius = 3 + 2 * unit(random), offset = radius * (0.2 + 0.35 * unit(random)),
                     turn = 2 * kPi * unit(random), tilt = (unit(random) - 0.5) * 40 * kPi / 180,
                     r = 0.4 + 0.5 * unit(random);
        const char16_t* shape = shapes[k % 4];
        SCOPED_TRACE(testing::Message()
                     << platform::ToUtf8(shape) << (boss ? " boss" : " cylinder") << " R " << radius
                     << " offset " << offset << " turn " << turn << " tilt " << tilt << " r " << r);
        Db()->BeginNewDocument();
        const TopoDS_Shape solid = CutCylinder(boss, radius, offset, turn, tilt);
        const TopoDS_Edge rim = RimAt(solid, radius, boss ? 0 : 6);
        ASSERT_FALSE(rim.IsNull());
        BRepFilletAPI_MakeFillet round(solid);
        round.Add(r, rim);
        round.Build();
        ASSERT_TRUE(round.IsDone());
        const double before = VolumeOfShape(solid),
                     roundChange = std::abs(before - VolumeOfShape(round.Shape()));
        CComClassPtr<BRep> brep(
            CreateBRepObject(FromTopoDS(GetKernelContext(), solid), nullptr, nullptr, false));
        ASSERT_TRUE(brep);
        Db()->AddObject(brep.Get());
        BRepAdaptor_Curve c(rim);
        const gp_Pnt p = c.Value(c.FirstParameter()), q = c.Value(c.LastParameter());
        Curve* edge = EdgeBetween(brep.Get(), {p.X(), p.Y(), p.Z()}, {q.X(), q.Y(), q.Z()});
        ASSERT_NE(edge, nullptr);
        auto factory = Make<FilletFactory>();
        factory->SetObjectListInput(0, ListOf({edge}).Get());
        factory->SetDoubleInput(3, r);
        ASSERT_EQ(factory->setInput(4, Variant::String(shape)), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        if (created.size() != 1) {
            ADD_FAILURE() << created.size() << " B-reps made";
            continue;
        }
        EXPECT_TRUE(IsValidShape(created[0]));
        EXPECT_TRUE(created[0]->IsManifoldSolid());
        const double ratio = k % 4 == 3
                                 ? 1
                                 : CornerArea(IwBlendCurveCrossSectionFSG(k % 4 + 1, 1.0), 1) /
                                       CornerArea(IwCircularCrossSectionFSG(false, 0.05, false, false), 1);
        const double change = (boss ? VolumeOf(created[0]) - before : before - VolumeOf(created[0]));
        EXPECT_NEAR(change / roundChange, ratio, 0.05 * ratio);
    }
}

TEST_F(FilletFactoriesTest, TwoSeparatePlanarSurfacesAreFilletedNearTheirMiddles) {
    // A floor on z = 0 and a wall on x = 10 that meet along their edge; no click points.
    ParamPlane floorFrame;
    CComClassPtr<BRep> floor(CreatePlaneObject(floorFrame, 10, 10));
    ParamPlane wallFrame;
    wallFrame.origin = {10, 0, 0};
    wallFrame.xAxis = {0, 1, 0};
    wallFrame.yAxis = {0, 0, 1};
    wallFrame.zAxis = {1, 0, 0};
    CComClassPtr<BRep> wall(CreatePlaneObject(wallFrame, 10, 10));
    ASSERT_TRUE(floor && wall);
    Db()->AddObject(floor.Get());
    Db()->AddObject(wall.Get());
    // Fillet: 8 × 10 of each surface and a quarter cylinder of radius 2. Chamfer: "Dist A" (2) on the
    // first surface, "Dist B" (3) on the second, and the bevel between.
    struct Case {
        bool chamfer;
        double area;
    } cases[] = {{false, 160 + 10 * kPi}, {true, 80 + 70 + 10 * std::sqrt(13.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chamfer ? "chamfer" : "fillet");
        ComPtr<GeometryFactoryBase> factory;
        if (c.chamfer)
            factory = Run<ChamferFactory>({floor.Get(), wall.Get()}, 2, 3);
        else
            factory = Run<FilletFactory>({floor.Get(), wall.Get()}, 2);
        auto created = CreatedAs<BRep>(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));
        EXPECT_EQ(created[0]->GetFaces().size(), 3u);
        EXPECT_NEAR(AreaOfShape(ShapeOf(created[0])), c.area, 1e-6 * c.area);
        EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);
        BoundingBox3d bounds;
        ASSERT_TRUE(created[0]->GetBoundingBox(&bounds));
        EXPECT_NEAR(bounds.max.x, 10, 1e-6);
        EXPECT_NEAR(bounds.max.z, 10, 1e-6);
    }
}

TEST_F(FilletFactoriesTest, ParallelSurfacesMakeNothingAndStayAsTheyWere) {
    ParamPlane lower, upper;
    upper.origin = {0, 0, 5};
    CComClassPtr<BRep> a(CreatePlaneObject(lower, 10, 10));
    CComClassPtr<BRep> b(CreatePlaneObject(upper, 10, 10));
    Db()->AddObject(a.Get());
    Db()->AddObject(b.Get());
    auto factory = Run<FilletFactory>({a.Get(), b.Get()}, 1);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
}

TEST_F(FilletFactoriesTest, ScriptMembersTellEdgesFromCurves) {
    auto box = Box(10);
    CComClassPtr<Curve> line(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({box.Get()}).Get());
    EXPECT_TRUE(factory->DoingEdges());
    EXPECT_FALSE(factory->DoingCurves());
    factory->SetObjectListInput(0, ListOf({line.Get(), box->GetEdgeCurves()[0]}).Get());
    EXPECT_TRUE(factory->DoingEdges());
    EXPECT_TRUE(factory->DoingCurves());
    factory->SetObjectListInput(0, ListOf({line.Get()}).Get());
    EXPECT_FALSE(factory->DoingEdges());
    EXPECT_TRUE(factory->DoingCurves());
}

// Curves.

struct CurveFilletTest : FilletFactoriesTest {
    CComClassPtr<Curve> Line(const Point3d& a, const Point3d& b) {
        CComClassPtr<Curve> line(CreateLineObject(a, b));
        Db()->AddObject(line.Get());
        return line;
    }
    CComClassPtr<Curve> Polyline(const std::vector<Point3d>& points) {
        CComClassPtr<Curve> curve(CreatePolylineObject(points.data(), points.size()));
        Db()->AddObject(curve.Get());
        return curve;
    }
    static void SetCorners(GeometryFactoryBase* factory, const std::vector<bool>& flags) {
        ComPtr<List> list = CreateScriptList();
        for (bool flag : flags)
            list->add(Variant::Bool(flag));
        factory->SetListInput(2, list.Get());
    }
};

TEST_F(CurveFilletTest, LinesThatDoNotMeetAreExtendedAndRounded) {
    auto a = Line({0, 0, 0}, {5, 0, 0});
    auto b = Line({10, 2, 0}, {10, 8, 0});
    auto factory = Run<FilletFactory>({a.Get(), b.Get()}, 1);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 3u);
    ParamPlane frame;
    double radius = 0;
    ASSERT_TRUE(created[0]->GetArc(frame, radius));
    EXPECT_NEAR(radius, 1, 1e-9);
    EXPECT_NEAR(PointDistance(frame.origin, {9, 1, 0}), 0, 1e-6);
    // The kept parts reach the touch points.
    EXPECT_NEAR(PointDistance(created[1]->GetStartPoint(), {0, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(created[1]->GetEndPoint(), {9, 0, 0}), 0, 1e-6);
    EXPECT_NEAR(PointDistance(created[2]->GetStartPoint(), {10, 1, 0}), 0, 1e-6);
    EXPECT_NEAR(PointDistance(created[2]->GetEndPoint(), {10, 8, 0}), 0, 1e-9);
    const Point3d ends[2] = {created[0]->GetStartPoint(), created[0]->GetEndPoint()};
    EXPECT_NEAR(std::min(PointDistance(ends[0], {9, 0, 0}), PointDistance(ends[1], {9, 0, 0})), 0, 1e-6);
    EXPECT_NEAR(std::min(PointDistance(ends[0], {10, 1, 0}), PointDistance(ends[1], {10, 1, 0})), 0, 1e-6);
    EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);
}

// A naked edge of a surface and a free line take the two-curve path: the corner between the edge's curve
// and the line is rounded like that of two lines, and the surface itself is left alone.
TEST_F(CurveFilletTest, ANakedEdgeAndACurveAreRoundedAsTwoCurves) {
    CComClassPtr<BRep> plane(CreatePlaneObject(ParamPlane(), 10, 10));
    ASSERT_TRUE(plane);
    Db()->AddObject(plane.Get());
    Curve* edge = EdgeBetween(plane.Get(), {10, 0, 0}, {10, 10, 0});
    ASSERT_NE(edge, nullptr);
    ASSERT_TRUE(edge->GetEdge() && edge->GetEdge()->IsLamina());
    auto line = Line({12, 12, 0}, {20, 12, 0});
    auto factory = Run<FilletFactory>({edge, line.Get()}, 1);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_FALSE(created.empty());
    ParamPlane frame;
    double radius = 0;
    ASSERT_TRUE(created[0]->GetArc(frame, radius));
    EXPECT_NEAR(radius, 1, 1e-9);
    EXPECT_NEAR(PointDistance(frame.origin, {11, 11, 0}), 0, 1e-6);
    for (const auto& original : factory->GetOriginalObjectVector())
        EXPECT_NE(GetGeomObjectBaseOf(original.Get()), static_cast<GeomObjectBase*>(plane.Get()));
    EXPECT_EQ(plane->GetIwBrep()->GetFaceCount(), 1u);
}

TEST_F(CurveFilletTest, UnpickedCrossingLinesAreRoundedInTheQuadrantOfTheirMiddles) {
    // The lines cross at the origin; their middles lie at (3, 0) and (0, 3).
    auto a = Line({-2, 0, 0}, {8, 0, 0});
    auto b = Line({0, -2, 0}, {0, 8, 0});
    auto factory = Run<FilletFactory>({a.Get(), b.Get()}, 1);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 3u);
    ParamPlane frame;
    double radius = 0;
    ASSERT_TRUE(created[0]->GetArc(frame, radius));
    EXPECT_NEAR(PointDistance(frame.origin, {1, 1, 0}), 0, 1e-6);
    EXPECT_NEAR(PointDistance(created[1]->GetEndPoint(), {8, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(created[2]->GetEndPoint(), {0, 8, 0}), 0, 1e-9);
}

TEST_F(CurveFilletTest, ChamferDistancesFollowTheSelectionOrder) {
    auto a = Line({0, 0, 0}, {10, 0, 0});
    auto b = Line({0, 0, 0}, {0, 10, 0});
    SelectionBlock block;
    block.stamp = 2;
    a->SetSelectionBlock(block);
    block.stamp = 1;
    b->SetSelectionBlock(block);
    // b was selected first, so "Dist A" (1) is measured on b.
    auto factory = Run<ChamferFactory>({a.Get(), b.Get()}, 1, 3);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 3u);
    Line3d bevel;
    ASSERT_TRUE(created[0]->GetLine(bevel));
    const Point3d ends[2] = {bevel.start, bevel.end};
    const Point3d onB = std::abs(ends[0].x) < 1e-9 ? ends[0] : ends[1];
    const Point3d onA = std::abs(ends[0].x) < 1e-9 ? ends[1] : ends[0];
    EXPECT_NEAR(PointDistance(onB, {0, 1, 0}), 0, 1e-6);
    EXPECT_NEAR(PointDistance(onA, {3, 0, 0}), 0, 1e-6);
}

TEST_F(CurveFilletTest, AllCornersOfAnOpenPolylineAreRoundedIntoOneCurve) {
    auto polyline = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({polyline.Get()}).Get());
    factory->SetDoubleInput(3, 1);
    SetCorners(factory.Get(), {true, true, true});
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->GetSegmentCount(), 5u);
    EXPECT_NEAR(created[0]->GetLength(), 30 - 2 * (2 - kPi / 2), 1e-4);
    EXPECT_NEAR(PointDistance(created[0]->GetStartPoint(), {0, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(created[0]->GetEndPoint(), {20, 10, 0}), 0, 1e-9);
    ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), polyline.Get());
}

TEST_F(CurveFilletTest, OnlyTheFlaggedCornerOfAClosedPolylineIsRounded) {
    // Segments start at (0, 0), (5, 0), (10, 0), (10, 10), (0, 10); the corner at (10, 0) is flagged.
    auto square = Polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
    ASSERT_TRUE(square->IsClosed());
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({square.Get()}).Get());
    factory->SetDoubleInput(3, 1);
    SetCorners(factory.Get(), {false, false, true, false, false});
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created[0]->IsClosed());
    EXPECT_NEAR(created[0]->GetLength(), 40 - (2 - kPi / 2), 1e-4);
    // The rounded corner no longer passes through (10, 0); the others still do.
    double t = 0;
    ASSERT_TRUE(created[0]->GetClosestParameter({10, 0, 0}, t));
    EXPECT_NEAR(PointDistance(created[0]->EvaluatePoint(t), {10, 0, 0}), std::sqrt(2.0) - 1, 1e-6);
    ASSERT_TRUE(created[0]->GetClosestParameter({10, 10, 0}, t));
    EXPECT_NEAR(PointDistance(created[0]->EvaluatePoint(t), {10, 10, 0}), 0, 1e-9);
}

TEST_F(CurveFilletTest, AShortCornersListDoesNothing) {
    auto polyline = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({polyline.Get()}).Get());
    factory->SetDoubleInput(3, 1);
    SetCorners(factory.Get(), {true, true});
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
}

TEST_F(CurveFilletTest, FinishingWithNoVertexPickedFlagsEverySharpJoint) {
    // The joint at (10, 0) runs straight through, the one at (20, 0) is sharp.
    auto polyline = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}});
    auto factory = Make<FilletFactory>();
    factory->SetObjectListInput(0, ListOf({polyline.Get()}).Get());
    factory->SetDoubleInput(3, 1);
    EXPECT_EQ(factory->GenerateVertices(), 1u);
    EXPECT_EQ(factory->GetCreatedObjectVector().size(), 1u);
    factory->FinishedPickingVertices();
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    std::vector<bool> corners;
    ASSERT_TRUE(factory->GetBoolListInput(2, corners));
    EXPECT_EQ(corners, (std::vector<bool>{false, false, true}));
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<Curve>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NEAR(created[0]->GetLength(), 30 - (2 - kPi / 2), 1e-4);
}

} // namespace
