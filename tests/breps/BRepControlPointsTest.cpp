// Control points of B-rep objects: points shared along joined edges are listed once, and edited points
// make new B-reps whose shared points moved together.
#include <gtest/gtest.h>

#include "../brepalg/BRepAlgTestSupport.h"

#include <vector>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/topo/IwBrep.h"

namespace {

using brepalg::BilinearSurface;
using BRepRef = CComClassPtr<BRep>;

// Sews the surfaces and wraps the B-rep in an object. If sewing fails the result is an empty
// reference, which the tests catch with their own assertion.
BRepRef FromSurfaces(const std::vector<IwSurface*>& surfaces) {
    IwBrep* brep = MakeBRepFromSurfaces(surfaces);
    EXPECT_TRUE(brep);
    return BRepRef(brep ? CreateBRepObject(brep, nullptr, nullptr, false) : nullptr);
}

// Two unit squares, x from 0 to 1 and from 1 to 2, that meet at x = 1. Two of their 4 + 4 net
// points coincide, which leaves 6.
BRepRef TwoJoinedSquares() {
    return FromSurfaces({BilinearSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}),
                         BilinearSurface({1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0})});
}

// Six bilinear faces of the unit cube, sewn.
BRepRef BilinearCube() {
    // The index of a corner is x + 2y + 4z, so c[5] is (1, 0, 1).
    const Point3d c[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    // The corners are ordered so that u cross v points out of the cube on each face. The bottom
    // takes c[0], c[2], c[1]: u along y and v along x, which gives -z.
    return FromSurfaces({BilinearSurface(c[0], c[2], c[1], c[3]), BilinearSurface(c[4], c[5], c[6], c[7]),
                         BilinearSurface(c[0], c[1], c[4], c[5]), BilinearSurface(c[2], c[6], c[3], c[7]),
                         BilinearSurface(c[0], c[4], c[2], c[6]), BilinearSurface(c[1], c[3], c[5], c[7])});
}

// Compares with a small tolerance, as points that have been through sewing or a transform may
// differ by rounding.
bool ListHas(const std::vector<ControlPointEntry>& points, const Point3d& p) {
    for (const ControlPointEntry& entry : points)
        if (PointDistance(entry.point, p) < 1e-9)
            return true;
    return false;
}

TEST(BRepControlPoints, SharedEdgesAndCornersAreListedOnce) {
    // The makers are plain function pointers; the lambda fits in because it captures nothing.
    struct Case {
        const char* name;
        BRepRef (*make)();
        size_t faces, points;
    } cases[] = {
        {"two joined squares", TwoJoinedSquares, 2, 6},
        {"bilinear cube", BilinearCube, 6, 8},
        {"box on planes", [] { return BRepRef(CreateBoxObject(ParamPlane(), 1, 2, 3)); }, 6, 8},
    };
    for (const Case& c : cases) {
        BRepRef brep = c.make();
        ASSERT_TRUE(brep) << c.name;
        ASSERT_EQ(brep->GetFaces().size(), c.faces) << c.name;
        EXPECT_TRUE(brep->CanShowPoints()) << c.name;
        // The cube's six nets have 24 points, three at each corner, which leaves 8. The box on
        // planes has no nets of its own and is still expected to show its 8 corners.
        const std::vector<ControlPointEntry>& points = brep->GetControlPoints();
        EXPECT_EQ(points.size(), c.points) << c.name;
        // Every face maps each of its four net points into the list.
        for (const Face* face : brep->GetFaces()) {
            ASSERT_EQ(face->GetControlPointIndices().size(), 4u) << c.name;
            // The cast turns a negative index into a huge number, so this one comparison also
            // catches indices below zero.
            for (std::int32_t index : face->GetControlPointIndices())
                EXPECT_LT(static_cast<size_t>(index), points.size()) << c.name;
        }
    }
}

TEST(BRepControlPoints, ASphereContributesOnePointPerPole) {
    IwContext& context = GetKernelContext();
    IwSphere sphere(context, IwAxis2Placement(), 1);
    BRepRef brep(CreateBRepObjectFromSurface(sphere.CreateNurbsForm(context)));
    ASSERT_TRUE(brep);
    // A full sphere shows the points of its periodic stand-in.
    ASSERT_TRUE(brep->GetControlPointProxy());
    const Face* face = brep->GetControlPointProxy()->GetFaces()[0];
    const std::vector<ControlPointEntry>& points = brep->GetControlPoints();
    ASSERT_FALSE(points.empty());
    // Counts the listed points at height 1 or -1 with x = 0. A row of equal points at a pole must
    // appear as one entry, so one is expected for each pole.
    int nearPoles = 0;
    for (const ControlPointEntry& entry : points)
        nearPoles += std::abs(std::abs(entry.point.z) - 1) < 1e-9 && std::abs(entry.point.x) < 1e-9 ? 1 : 0;
    EXPECT_EQ(nearPoles, 2);
    // Every entry of the pole rows names one point.
    EXPECT_EQ(face->GetControlPointIndices().size(),
              size_t(static_cast<const IwBSplineSurface*>(face->GetIwFace()->GetSurface())
                         ->GetNumberControlPoints(IW_SP_U) *
                     static_cast<const IwBSplineSurface*>(face->GetIwFace()->GetSurface())
                         ->GetNumberControlPoints(IW_SP_V)));
}

// A sheet of one NURBS cylinder face about the z axis, radius 1 from z = 0 to z = 2, over the given turn.
BRepRef CylinderSheet(double turnDegrees) {
    IwContext& context = GetKernelContext();
    IwCylinder cylinder(context, IwAxis2Placement(), 1, IwExtent2d(0, 0, turnDegrees * M_PI / 180, 2));
    return BRepRef(CreateBRepObjectFromSurface(cylinder.CreateNurbsForm(context)));
}

TEST(BRepControlPoints, FullRevolutionsShowAPeriodicStandIn) {
    BRepRef full = CylinderSheet(360);
    ASSERT_TRUE(full);
    BRep* proxy = full->GetControlPointProxy();
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy->GetControlPointProxy()) << "a stand-in has no stand-in of its own";
    // The stand-in's net is periodic about the axis: its repeated columns are listed once.
    const auto* net = static_cast<const IwBSplineSurface*>(proxy->GetFaces()[0]->GetIwFace()->GetSurface());
    ASSERT_TRUE(net->IsKindOf(IW_BSPLINE_SURFACE));
    EXPECT_FALSE(net->IsRational());
    const std::vector<ControlPointEntry>& points = full->GetControlPoints();
    EXPECT_EQ(&points, &proxy->GetControlPoints());
    // A periodic net of degree p repeats p columns at its end. With degree 3 and 11 columns, for
    // example, 8 are distinct, and two rows would then give 16 points.
    ASSERT_EQ(points.size(), size_t((net->GetNumberControlPoints(IW_SP_U) - net->GetDegree(IW_SP_U)) *
                                    net->GetNumberControlPoints(IW_SP_V)));
    // The profile is a straight line, so its points lie at the two ends only, at z = 0 and z = 2.
    for (const ControlPointEntry& entry : points)
        EXPECT_TRUE(std::abs(entry.point.z) < 1e-9 || std::abs(entry.point.z - 2) < 1e-9);
    EXPECT_TRUE(full->GetFaces()[0]->GetControlPointIndices().empty()) << "the object's own map stays empty";
    // Selection goes to the stand-in's list.
    EXPECT_TRUE(full->SetControlPointSelected(3, true));
    EXPECT_TRUE(proxy->GetControlPoints()[3].flags & kControlPointSelected);
    // Edits come back as a new object of the edited shape, with this object's properties.
    full->SetName(u"tube");
    // The new positions have to be in the order of the list, one for each entry. Raising all of
    // them by 1 moves the tube from 0..2 to 1..3.
    std::vector<Point3d> moved;
    for (const ControlPointEntry& entry : points)
        moved.push_back(entry.point + Point3d(0, 0, 1));
    BRepRef raised(full->CreateWithNewControlPoints(moved));
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->GetName(), u"tube");
    BoundingBox3d box;
    ASSERT_TRUE(raised->GetBoundingBox(&box));
    EXPECT_NEAR(box.min.z, 1, 1e-6);
    EXPECT_NEAR(box.max.z, 3, 1e-6);
    // The tolerance is wider than for z because the edited shape comes from the non-rational form,
    // which only approximates the circle.
    EXPECT_NEAR(box.max.x, 1, 1e-3);
    // A partial turn keeps its own points.
    BRepRef half = CylinderSheet(180);
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->GetControlPointProxy());
    EXPECT_FALSE(half->GetControlPoints().empty());
}

TEST(BRepControlPoints, MovingASharedPointMovesBothFaces) {
    BRepRef brep = TwoJoinedSquares();
    ASSERT_TRUE(brep);
    std::vector<Point3d> points;
    size_t shared = points.size();
    for (const ControlPointEntry& entry : brep->GetControlPoints()) {
        if (PointDistance(entry.point, {1, 1, 0}) < 1e-9)
            shared = points.size();
        points.push_back(entry.point);
    }
    ASSERT_LT(shared, points.size());
    // Lifting one corner of the common edge bends both squares, while the other five points stay.
    points[shared] = Point3d(1, 1, 0.5);
    BRepRef edited(brep->CreateWithNewControlPoints(points));
    ASSERT_TRUE(edited);
    ASSERT_EQ(edited->GetFaces().size(), 2u);
    // Still joined: the moved point is one point of the new list, and the edge between the faces followed.
    EXPECT_EQ(edited->GetControlPoints().size(), 6u);
    EXPECT_TRUE(ListHas(edited->GetControlPoints(), {1, 1, 0.5}));
    // If one face had kept the old corner, the edge would have come apart and the list would have
    // seven points.
    EXPECT_FALSE(ListHas(edited->GetControlPoints(), {1, 1, 0}));
    // A list of the wrong length makes nothing.
    points.pop_back();
    // One point is missing, so the entries no longer match the list, and the result is null.
    EXPECT_FALSE(BRepRef(brep->CreateWithNewControlPoints(points)));
}

TEST(BRepControlPoints, TransformsMoveOnlyAPartialSelection) {
    struct Case {
        const char* name;
        int selected;
        size_t moved;
    } cases[] = {{"two of eight", 2, 2}, {"all eight", 8, 8}};
    for (const Case& c : cases) {
        BRepRef cube = BilinearCube();
        ASSERT_TRUE(cube);
        // Points have to be shown for the selection to take effect; the case with points off in
        // the test of partial selections covers the opposite.
        cube->SetShowPoints(true);
        ASSERT_TRUE(cube->GetShowPoints()) << c.name;
        std::vector<Point3d> before;
        for (int i = 0; i < c.selected; ++i)
            cube->SetControlPointSelected(i, true);
        for (const ControlPointEntry& entry : cube->GetControlPoints())
            before.push_back(entry.point);
        CComClassPtr<GeomObjectBase> out;
        // The copy is returned through the last argument and held by a counted pointer, so the
        // cast below only borrows it.
        cube->CreateTransformedCopy(Matrix4d::Translation({0, 0, 5}), Matrix4d(), &out);
        auto* moved = static_cast<BRep*>(out.Get());
        ASSERT_TRUE(moved) << c.name;
        // Counts the old positions that appear 5 higher in the copy. The cube is only 1 high, so a
        // point that stayed cannot be taken for one that moved.
        size_t count = 0;
        for (const Point3d& p : before)
            count += ListHas(moved->GetControlPoints(), p + Point3d(0, 0, 5)) ? 1 : 0;
        EXPECT_EQ(count, c.moved) << c.name;
    }
}

} // namespace

namespace {

TEST(BRepControlPoints, PartialSelectionNeedsSomeButNotAll) {
    // With none or all of the points selected, the object is treated as a whole. Hidden points do
    // not count, even if two are selected.
    struct Case {
        const char* name;
        bool showPoints;
        int selected;
        bool partial;
    } cases[] = {{"none", true, 0, false},
                 {"two", true, 2, true},
                 {"all", true, 8, false},
                 {"points off", false, 2, false}};
    for (const Case& c : cases) {
        BRepRef cube = BilinearCube();
        ASSERT_TRUE(cube) << c.name;
        cube->SetShowPoints(c.showPoints);
        for (int i = 0; i < c.selected; ++i)
            cube->SetControlPointSelected(i, true);
        EXPECT_EQ(HasPartialControlPointSelection(cube.Get()), c.partial) << c.name;
    }
    // No object means no partial selection, so callers may ask without a check.
    EXPECT_FALSE(HasPartialControlPointSelection(nullptr));
    // A B-rep on analytic surfaces other than planes has no control points to show.
    BRepRef sphere(CreateSphereObject(ParamPlane(), 1));
    ASSERT_TRUE(sphere);
    EXPECT_FALSE(sphere->CanShowPoints());
    EXPECT_TRUE(sphere->GetControlPoints().empty());
}

} // namespace

namespace {

// The faces of a box on kernel planes show their corners; moving one corner bends the three faces there.
TEST(BRepControlPoints, MovingACornerOfABoxOnPlanes) {
    BRepRef box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ASSERT_TRUE(box);
    std::vector<Point3d> points;
    for (const ControlPointEntry& entry : box->GetControlPoints())
        points.push_back(entry.point);
    // Three faces meet at each corner of the box, so their 24 corners reduce to 8.
    ASSERT_EQ(points.size(), 8u);
    EXPECT_TRUE(ListHas(box->GetControlPoints(), {1, 2, 3}));
    // The corner moves by (1, 1, 1), which takes it out of the planes of its three faces. Those
    // faces can no longer lie on their original planes.
    for (Point3d& p : points)
        if (PointDistance(p, {1, 2, 3}) < 1e-9)
            p = Point3d(2, 3, 4);
    BRepRef edited(box->CreateWithNewControlPoints(points));
    ASSERT_TRUE(edited);
    // The three faces at the corner must receive the same new position; separate copies would make
    // the list longer.
    EXPECT_EQ(edited->GetControlPoints().size(), 8u);
    EXPECT_TRUE(ListHas(edited->GetControlPoints(), {2, 3, 4}));
    BoundingBox3d bounds;
    ASSERT_TRUE(edited->GetBoundingBox(&bounds));
    // The box reached x = 1 and z = 3 before, so the bounds show that the surfaces moved and not
    // just the listed points.
    EXPECT_NEAR(bounds.max.x, 2, 1e-6);
    EXPECT_NEAR(bounds.max.z, 4, 1e-6);
    ASSERT_EQ(edited->GetEdgeCurves().size(), 12u);
    // A lamina edge belongs to one face only. With none among the 12 edges, the faces around the
    // moved corner are still joined.
    for (const Curve* curve : edited->GetEdgeCurves())
        EXPECT_FALSE(curve->GetEdge()->IsLamina()) << "still closed";
}

} // namespace
