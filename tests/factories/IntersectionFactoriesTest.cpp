// The intersect, project, silhouette and extend factories: what they make from circles, lines, boxes,
// spheres and cylinders against exact forms and sampling, what they relate and replace, and inputs that
// make nothing.
#include <cmath>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>

#include "FactoryScene.h"
#include "com/Dispatch.h"
#include "core/KernelContext.h"
#include "factories/curves/ExtendFactory.h"
#include "factories/curves/IntersectionFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "kernel/occt/IwOcctConvert.h"

namespace {

using IntersectionFactoriesTest = FactoryTest;

// Computed in this process, where the test sees the kernel's work directly.
template <class T> ComPtr<T> InProcess() {
    ComPtr<T> factory = MakeFactory<T>();
    // Has to be set before the first update, which is where the computing happens.
    factory->asyncAllowed = false;
    return factory;
}

// Only builds the object; the tests hand it to a Scene themselves, as a base, a target or a wall.
BRep* MakeBRep(const TopoDS_Shape& shape) {
    return CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false);
}

// x and y must be unit vectors at right angles, since nothing is normalised here. The normal
// follows their order: x = (1, 0, 0) with y = (0, 0, 1) gives (0, -1, 0), not (0, 1, 0).
ParamPlane Frame(const Point3d& origin, const Point3d& x, const Point3d& y) {
    ParamPlane frame;
    frame.origin = origin, frame.xAxis = x, frame.yAxis = y, frame.zAxis = CrossProduct(x, y);
    return frame;
}

// Skips whatever is not a curve. Together with CreatedPoints it splits a mixed result by kind
// while keeping the created order.
std::vector<Curve*> CreatedCurves(GeometryFactoryBase* factory) {
    std::vector<Curve*> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (Curve* curve = AsCurve(GetGeomObjectBaseOf(object.Get())))
            out.push_back(curve);
    return out;
}

std::vector<Point3d> CreatedPoints(GeometryFactoryBase* factory) {
    std::vector<Point3d> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (PointObject* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            out.push_back(point->GetPoint());
    return out;
}

double TotalLength(const std::vector<Curve*>& curves) {
    double total = 0;
    for (Curve* c : curves)
        total += c->GetLength();
    return total;
}

// Calls check on 31 evenly spaced parameters, both ends included. An empty list runs no check at
// all, so missing curves have to be caught by a separate test of count or length.
template <class F> void SampleCurves(const std::vector<Curve*>& curves, F check) {
    for (Curve* c : curves) {
        IwExtent1d d = c->GetDomain();
        for (int i = 0; i <= 30; ++i)
            check(c->EvaluatePoint(d.Evaluate(i / 30.0)));
    }
}

TEST_F(IntersectionFactoriesTest, CirclesInCrossingPlanesGiveTheirThreeDimensionalCurve) {
    // A circle of radius 2 in XY and one in XZ: the extrusions are cylinders along z and along y, which
    // meet in two ellipses through (+-2, 0, 0); every point has x^2 + y^2 = 4 and x^2 + z^2 = 4.
    Scene scene;
    // The two frames differ only in their y axis, which tips the second circle into the XZ plane.
    scene.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    scene.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), 2, nullptr));
    auto factory = InProcess<IntersectFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> curves = CreatedCurves(factory.Get());
    ASSERT_FALSE(curves.empty());
    EXPECT_TRUE(CreatedPoints(factory.Get()).empty()) << "not the points where the circles meet";
    SampleCurves(curves, [](const Point3d& p) {
        EXPECT_NEAR(p.x * p.x + p.y * p.y, 4, 0.01);
        EXPECT_NEAR(p.x * p.x + p.z * p.z, 4, 0.01);
    });
    // Two ellipses with semi-axes 2 and 2 sqrt 2 (the curve y = +-z on the cylinder).
    const double a = 2, b = 2 * std::sqrt(2.0);
    // Ramanujan's approximation of an ellipse's perimeter, about 15.28 here, so the two together
    // come to about 30.56. The total length shows that both ellipses are complete, which the
    // samples alone cannot.
    const double ellipse = M_PI * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    EXPECT_NEAR(TotalLength(curves), 2 * ellipse, 0.01 * ellipse);
    ASSERT_FALSE(factory->GetRelations().empty());
    // The result must refer to the two circles themselves, not to the surfaces extruded from them.
    EXPECT_EQ(factory->GetRelations().front().sources.size(), 2u);
    // The temporary extrusions never enter the document.
    EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
}

// Curves in a common plane meet in points instead, and with more than two curves each pair is
// intersected on its own.
TEST_F(IntersectionFactoriesTest, CoplanarCirclesAndThreeCurvesGiveTheirPointsPairwise) {
    Scene scene;
    scene.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    scene.Add(CreateCircleObject(Frame({2, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    auto factory = InProcess<IntersectFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Point3d> points = CreatedPoints(factory.Get());
    ASSERT_EQ(points.size(), 2u);
    for (const Point3d& p : points) {
        // Two circles of radius 2 with centres 2 apart cross halfway, at x = 1, where y² = 4 - 1 =
        // 3.
        EXPECT_NEAR(p.x, 1, 1e-9);
        EXPECT_NEAR(std::abs(p.y), std::sqrt(3.0), 1e-9);
    }
    // A line through both adds its crossings with each circle: 2 + 2 + 2 points, every pair once.
    scene.Add(CreateLineObject({-5, 0, 0}, {5, 0, 0}));
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    // The line along the x axis meets the first circle at -2 and 2 and the second at 0 and 4; the
    // two crossings of the circles are found again.
    EXPECT_EQ(CreatedPoints(factory.Get()).size(), 6u);
    for (const ObjectRelation& relation : factory->GetRelations())
        EXPECT_EQ(relation.sources.size(), 2u);
}

TEST_F(IntersectionFactoriesTest, BRepsMeetInCurvesButFacesOfOneBRepGiveNothing) {
    Scene scene;
    // The box's top lies at z = 2, through the centre of the sphere, so the two meet in a full
    // circle of radius 1. The sides stand 2 away from the centre and are not touched.
    BRep* box = AsBRep(scene.Add(MakeBRep(BRepPrimAPI_MakeBox(gp_Pnt(-2, -2, -2), 4, 4, 4).Shape())));
    BRep* sphere = AsBRep(scene.Add(MakeBRep(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 2), 1).Shape())));
    auto factory = InProcess<IntersectFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> curves = CreatedCurves(factory.Get());
    EXPECT_NEAR(TotalLength(curves), 2 * M_PI, 0.01);
    SampleCurves(curves, [](const Point3d& p) {
        EXPECT_NEAR(p.z, 2, 1e-6);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-4);
    });
    // Two faces of the box.
    Db()->BeginNewDocument();
    Scene faces;
    // Two faces picked from the same B-rep are parts of one object, so they must not be
    // intersected with each other.
    faces.list->Add(ToIVynGeomObject(box->GetFaces()[0]));
    faces.list->Add(ToIVynGeomObject(box->GetFaces()[1]));
    factory->SetObjectListInput(0, faces.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    (void)sphere;
}

// Runs one factory through three settings: a direction without length, a projection straight down,
// and closest points. The inputs that are not set again carry over from one update to the next.
TEST_F(IntersectionFactoriesTest, ProjectionsLandOnTheirTargets) {
    Scene bases, targets;
    // The circle's farthest point is about 1.86 from the z axis, well within the sphere's radius
    // of 4, so each vertical line through it pierces the sphere twice.
    bases.Add(CreateCircleObject(Frame({0.3, -0.2, 6}, {1, 0, 0}, {0, 1, 0}), 1.5, nullptr));
    PointObject* point = AsPointObject(bases.Add(CreatePointObject({0.5, 0.5, 6})));
    targets.Add(MakeBRep(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 4).Shape()));
    Curve* line = AsCurve(targets.Add(CreateLineObject({-5, 3, 1}, {5, 3, 1})));
    auto factory = InProcess<ProjectFactory>();
    factory->SetObjectListInput(0, bases.list.Get());
    factory->SetObjectListInput(1, targets.list.Get());
    // Direction mode with equal points makes nothing and shows no direction line.
    ASSERT_EQ(factory->setInput(2, Variant::String(u"direction")), S_OK);
    // The direction is the difference of slots 3 and 4, so equal points give a zero vector that
    // points nowhere.
    factory->SetPointInput(3, {0, 0, 1});
    factory->SetPointInput(4, {0, 0, 1});
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    EXPECT_TRUE(factory->GetUIObjectVector().empty());
    // Straight down: the circle on both caps of the sphere, the point on the sphere; a line guide.
    factory->SetPointInput(4, {0, 0, 0});
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> curves = CreatedCurves(factory.Get());
    ASSERT_FALSE(curves.empty());
    SampleCurves(curves, [](const Point3d& p) {
        // The two checks belong together: the first puts the sample on the sphere, the second on
        // the vertical cylinder through the base circle.
        EXPECT_NEAR(p.Length(), 4, 0.003);
        EXPECT_NEAR(std::hypot(p.x - 0.3, p.y + 0.2), 1.5, 0.003);
    });
    std::vector<Point3d> points = CreatedPoints(factory.Get());
    // The vertical line through (0.5, 0.5) meets the sphere at z = ±√15.5, about ±3.94. The target
    // line lies at y = 3, beyond the reach of both bases, and adds nothing.
    ASSERT_EQ(points.size(), 2u); // through the sphere: in and out
    for (const Point3d& p : points) {
        EXPECT_NEAR(p.Length(), 4, 1e-6);
        EXPECT_NEAR(p.x, 0.5, 1e-9);
    }
    EXPECT_FALSE(factory->GetUIObjectVector().empty());
    for (Curve* c : curves)
        EXPECT_TRUE(c->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
    // Closest points: the point onto the sphere and onto the line.
    ASSERT_EQ(factory->setInput(2, Variant::String(u"ClosestPt")), S_OK);
    ASSERT_EQ(factory->update(), S_OK);
    points = CreatedPoints(factory.Get());
    ASSERT_EQ(points.size(), 2u);
    // On a sphere about the origin the closest point is the point itself scaled to the radius:
    // (0.5, 0.5, 6) has length 6.04, so it shrinks by 0.662 to about (0.33, 0.33, 3.97).
    const Point3d onSphere = point->GetPoint() * (4 / point->GetPoint().Length());
    EXPECT_NEAR(PointDistance(points[0], onSphere), 0, 1e-6);
    // The target line runs along x, so the closest point keeps x = 0.5. The two points come in the
    // order of the targets.
    EXPECT_NEAR(PointDistance(points[1], {0.5, 3, 1}), 0, 1e-9);
    // This also shows that no curve is laid on the target line: there, below the circle's x range,
    // the distance from the origin stays under 3.7.
    SampleCurves(CreatedCurves(factory.Get()), [](const Point3d& p) { EXPECT_NEAR(p.Length(), 4, 0.003); });
    (void)line;
}

TEST_F(IntersectionFactoriesTest, TheDefaultDirectionIsThePlanarCurvesNormal) {
    Scene bases, targets;
    bases.Add(CreateCircleObject(Frame({1, 2, 3}, {1, 0, 0}, {0, 0, 1}), 1, nullptr));
    auto factory = InProcess<ProjectFactory>();
    factory->SetObjectListInput(0, bases.list.Get());
    factory->SetObjectListInput(1, targets.list.Get());
    Variant result;
    // The script method writes the direction into slots 3 and 4 itself. No update is run, so the
    // inputs are read back directly.
    ASSERT_EQ(InvokeByName(factory.Get(), u"setDefaultDirection", DISPATCH_METHOD, nullptr, 0, &result),
              S_OK);
    Point3d start, end;
    ASSERT_TRUE(factory->GetPointInput(3, start));
    ASSERT_TRUE(factory->GetPointInput(4, end));
    // The circle lies in the plane y = 2, and its normal may point either way, hence the absolute
    // value.
    EXPECT_NEAR(std::abs((end - start).y), 1, 1e-9);
    EXPECT_NEAR(start.y, 2, 1e-9) << "on the circle's plane";
}

TEST_F(IntersectionFactoriesTest, SilhouettesOfASphereAndABoxOutline) {
    Scene scene;
    scene.Add(MakeBRep(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 2).Shape()));
    auto factory = InProcess<SilhouetteFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    factory->SetPointInput(1, {0, 0, 50});
    // Normalised because the check below uses the dot product with d as a distance from the plane
    // through the centre.
    Point3d d(1, 2, -2);
    d.Normalize();
    factory->SetPointInput(2, d);
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> curves = CreatedCurves(factory.Get());
    // The silhouette of a sphere of radius 2 seen along parallel rays is a great circle, 4π long.
    EXPECT_NEAR(TotalLength(curves), 4 * M_PI, 0.02);
    SampleCurves(curves, [&](const Point3d& p) {
        // Traced within twice the object's tolerance (0.001), lightened within twice that again.
        EXPECT_NEAR(p.Length(), 2, 0.006);
        // Holds only for a parallel view. Seen in perspective from the point in slot 1, the
        // outline would be a smaller circle off the centre.
        EXPECT_NEAR(p.Dot(d), 0, 0.006);
    });
    EXPECT_TRUE(factory->GetRelations().empty());
    // A box along a face normal: the side faces are edge-on and skipped, nothing is traced on planes; with
    // edges the outline of the front and back faces appears.
    Db()->BeginNewDocument();
    Scene boxScene;
    boxScene.Add(MakeBRep(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 3, 2, 1).Shape()));
    auto box = InProcess<SilhouetteFactory>();
    box->SetObjectListInput(0, boxScene.list.Get());
    box->SetPointInput(1, {1.5, 1, 20});
    box->SetPointInput(2, {0, 0, -1});
    ASSERT_EQ(box->update(), S_OK);
    EXPECT_TRUE(box->GetCreatedObjectVector().empty());
    // The same factory runs again with only the edge option changed.
    box->SetBoolInput(4, true);
    ASSERT_EQ(box->update(), S_OK);
    std::vector<Curve*> outline = CreatedCurves(box.Get());
    // Four edges of the bottom and four of the top, 10 units of length each. The four upright
    // edges run along the view and must not appear, or there would be twelve curves.
    EXPECT_EQ(outline.size(), 8u);
    EXPECT_NEAR(TotalLength(outline), 2 * (2 * 3 + 2 * 2), 1e-6);
}

// A free line is replaced by its extension, whereas the edge of a solid yields a new curve beside
// the untouched solid.
TEST_F(IntersectionFactoriesTest, ExtendReplacesFreeCurvesAndCopiesEdges) {
    Scene scene, walls;
    Curve* line = AsCurve(scene.Add(CreateLineObject({0, 0, 0}, {1, 0, 0})));
    walls.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 5, nullptr));
    auto factory = MakeFactory<ExtendFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    factory->SetObjectListInput(1, walls.list.Get());
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> made = CreatedCurves(factory.Get());
    ASSERT_EQ(made.size(), 1u);
    // Prolonged along x, the line first meets the circle of radius 5 at (5, 0, 0).
    EXPECT_NEAR(PointDistance(made[0]->GetEndPoint(), {5, 0, 0}), 0, 1e-6);
    ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(GetGeomObjectBaseOf(factory->GetOriginalObjectVector()[0].Get()), line);
    ASSERT_EQ(factory->GetRelations().size(), 1u);
    // The relation marks the new curve as taking the place of the line, in step with the original
    // listed above.
    EXPECT_EQ(factory->GetRelations().front().kind, Relation_ReplacesOneForOne);
    // Cancelling must give the document back as it was, with the source line visible.
    EXPECT_EQ(factory->cancel(), S_OK);
    EXPECT_FALSE(line->IsHidden());

    // An edge of a solid is copied, the solid stays.
    Db()->BeginNewDocument();
    Scene solid, wall;
    BRep* box = AsBRep(solid.Add(MakeBRep(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape())));
    Scene edge;
    Curve* first = nullptr;
    // Looks for an edge of length 1 along x. Edges may run in either direction, so the difference
    // is taken without its sign.
    for (Curve* e : box->GetEdgeCurves())
        if (e->IsLine() && std::abs(std::abs(e->GetEndPoint().x - e->GetStartPoint().x) - 1) < 1e-9) {
            first = e;
            break;
        }
    ASSERT_NE(first, nullptr);
    edge.list->Add(ToIVynGeomObject(first));
    // The walls cross the x direction on both sides of the box, at x = 4 and x = -4.
    wall.Add(CreateLineObject({4, -5, 0}, {4, 5, 0}));
    wall.Add(CreateLineObject({-4, -5, 0}, {-4, 5, 0}));
    auto edges = MakeFactory<ExtendFactory>();
    edges->SetObjectListInput(0, edge.list.Get());
    edges->SetObjectListInput(1, wall.list.Get());
    ASSERT_EQ(edges->update(), S_OK);
    EXPECT_EQ(CreatedCurves(edges.Get()).size(), 1u);
    // No original and no relation: a replacement here would take an edge away from its solid.
    EXPECT_TRUE(edges->GetOriginalObjectVector().empty());
    EXPECT_TRUE(edges->GetRelations().empty());
}

// With an empty list of boundaries, exactly two open curves act as each other's boundary. The
// later cases show when this must not happen.
TEST_F(IntersectionFactoriesTest, ExtendTwoLinesToEachOtherButNotThreeOrClosed) {
    Scene two;
    two.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    two.Add(CreateLineObject({3, 1, 0}, {3, 2, 0}));
    auto factory = MakeFactory<ExtendFactory>();
    factory->SetObjectListInput(0, two.list.Get());
    factory->SetObjectListInput(1, CreateObjectList().Get());
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Curve*> made = CreatedCurves(factory.Get());
    ASSERT_EQ(made.size(), 2u);
    // The first line grows by 2 at its end and the second by 1 at its start, so both reach the
    // corner (3, 0, 0). The inputs run in the order that makes these the ends nearest to it.
    EXPECT_NEAR(PointDistance(made[0]->GetEndPoint(), {3, 0, 0}), 0, 1e-6);
    EXPECT_NEAR(PointDistance(made[1]->GetStartPoint(), {3, 0, 0}), 0, 1e-6);
    EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);

    struct Case {
        const char* what;
        std::function<void(Scene&)> fill;
    };
    // In the first two rows there is something to reach: the circle, for one, would be met at (5,
    // 0, 0). So it is the third curve or the closed one that rules the extension out. Only the
    // last row fails for want of a meeting point.
    const Case cases[] = {
        {"three curves",
         [](Scene& s) {
             s.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
             s.Add(CreateLineObject({3, 1, 0}, {3, 2, 0}));
             s.Add(CreateLineObject({5, 1, 0}, {5, 2, 0}));
         }},
        {"one closed",
         [](Scene& s) {
             s.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
             s.Add(CreateCircleObject(Frame({6, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
         }},
        {"parallel lines never meet",
         [](Scene& s) {
             s.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
             s.Add(CreateLineObject({0, 1, 0}, {1, 1, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene s;
        c.fill(s);
        auto none = MakeFactory<ExtendFactory>();
        none->SetObjectListInput(0, s.list.Get());
        none->SetObjectListInput(1, CreateObjectList().Get());
        // Having nothing to extend is a normal outcome and not an error, and the sources must not
        // be listed as replaced.
        ASSERT_EQ(none->update(), S_OK);
        EXPECT_TRUE(none->GetCreatedObjectVector().empty());
        EXPECT_TRUE(none->GetOriginalObjectVector().empty());
    }
}

} // namespace
