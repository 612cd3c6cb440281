// Services of B-rep and face objects: hidden state, boxes in frames, picking, rays, side kinds and planes.
#include <gtest/gtest.h>

#include <cmath>

#include "core/KernelContext.h"
#include "display/ViewCamera.h"
#include "geometry/BRep.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BRepRef = CComClassPtr<BRep>;

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

BRepRef UnitBox() {
    return BRepRef(CreateBoxObject(ParamPlane(), 1, 1, 1));
}

// A B-rep of one NURBS cylinder face about the z axis, radius 1 from z = 0 to z = 2.
BRepRef CylinderSheet() {
    IwContext& context = GetKernelContext();
    IwCylinder cylinder(context, IwAxis2Placement(), 1, IwExtent2d(0, 0, 2 * M_PI, 2));
    return BRepRef(CreateBRepObjectFromSurface(cylinder.CreateNurbsForm(context)));
}

TEST(BRepHiddenState, TellsNoneSomeAndAllHidden) {
    struct Case {
        const char* name;
        int hiddenFaces;
        bool edgesHidden;
        int state;
        bool wholly;
    } cases[] = {
        {"nothing hidden", 0, false, 0, false},    {"edges hidden, faces shown", 0, true, 0, false},
        {"some faces hidden", 3, false, 1, false}, {"every face hidden, edges shown", 6, false, 2, false},
        {"everything hidden", 6, true, 1, true},
    };
    for (const Case& c : cases) {
        BRepRef box = UnitBox();
        ASSERT_TRUE(box);
        for (int i = 0; i < c.hiddenFaces; ++i)
            box->GetFaces()[i]->SetFlag(GeomObjectFlag_Hidden, true);
        for (Curve* curve : box->GetEdgeCurves())
            curve->SetFlag(GeomObjectFlag_Hidden, c.edgesHidden);
        bool wholly = !c.wholly;
        EXPECT_EQ(box->GetHiddenState(&wholly), c.state) << c.name;
        EXPECT_EQ(wholly, c.wholly) << c.name;
    }
}

TEST(BRepBoxes, BoxInFrameIsInTheFramesCoordinatesAndCached) {
    BRepRef box(CreateBoxObject(ParamPlane(), 2, 3, 4));
    ASSERT_TRUE(box);
    // Turned a quarter about z and moved: x runs along world y.
    ParamPlane turned(Point3d(10, 0, 0), Point3d(0, 1, 0), Point3d(-1, 0, 0));
    struct Case {
        const char* name;
        ParamPlane frame;
        Point3d min, max;
    } cases[] = {
        {"world", ParamPlane(), {0, 0, 0}, {2, 3, 4}},
        {"turned", turned, {0, 8, 0}, {3, 10, 4}},
    };
    for (const Case& c : cases) {
        BoundingBox3d found;
        ASSERT_TRUE(box->GetBoundingBoxInFrame(&found, c.frame)) << c.name;
        ExpectNear(found.min, c.min, 1e-7);
        ExpectNear(found.max, c.max, 1e-7);
    }
    // The faces answer in the frame as well: the top face lies at local z = 4.
    BoundingBox3d top;
    bool foundTop = false;
    for (Face* face : box->GetFaces())
        if (face->GetBoundingBoxInFrame(&top, turned) && std::abs(top.min.z - 4) < 1e-7) {
            foundTop = std::abs(top.max.z - 4) < 1e-7;
            break;
        }
    EXPECT_TRUE(foundTop);
    // Moving the kernel B-rep under the object shows which answers are kept: the world box and the last
    // frame's box; a third frame is computed afresh and replaces the last one.
    ASSERT_TRUE(TransformIwBrep(box->GetIwBrep(), Matrix4d::Translation({100, 0, 0})));
    BoundingBox3d again;
    ASSERT_TRUE(box->GetBoundingBoxInFrame(&again, ParamPlane()));
    ExpectNear(again.max, {2, 3, 4}, 1e-7);
    ASSERT_TRUE(box->GetBoundingBoxInFrame(&again, turned));
    ExpectNear(again.max, {3, 10, 4}, 1e-7);
    ParamPlane lifted(Point3d(0, 0, 1), Point3d(1, 0, 0), Point3d(0, 1, 0));
    ASSERT_TRUE(box->GetBoundingBoxInFrame(&again, lifted));
    ExpectNear(again.max, {102, 3, 3}, 1e-7);
    ASSERT_TRUE(box->GetBoundingBoxInFrame(&again, turned));
    ExpectNear(again.max, {3, -90, 4}, 1e-7);
}

TEST(BRepPicking, PointNearAnEdgeGivesAFaceOfThatEdge) {
    BRepRef box = UnitBox();
    ASSERT_TRUE(box);
    struct Case {
        const char* name;
        Point3d point;
        Point3d closest;
    } cases[] = {
        {"over a face", {0.5, 0.5, 3}, {0.5, 0.5, 1}},
        {"beyond an edge", {0.5, 2, 2}, {0.5, 1, 1}},
        {"beyond a corner", {2, 2, 2}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Point3d closest;
        IwPoint2d uv;
        Face* face = nullptr;
        ASSERT_TRUE(box->PickSubObject(c.point, &closest, &uv, &face)) << c.name;
        ASSERT_TRUE(face) << c.name;
        EXPECT_EQ(face->GetOwner(), box.Get()) << c.name;
        ExpectNear(closest, c.closest, 1e-7);
        // The uv is the point's place on that face's surface.
        IwPoint3d onSurface;
        ASSERT_EQ(face->GetIwFace()->GetSurface()->EvaluatePoint(uv, onSurface), IW_SUCCESS);
        ExpectNear(Point3d(onSurface.x, onSurface.y, onSurface.z), c.closest, 1e-6);
    }
}

// A ray through the cylinder's axis meets its one face twice: the answer is the hit in front.
TEST(FaceRays, TheNearestHitAlongTheRayWins) {
    BRepRef sheet = CylinderSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->GetFaces().size(), 1u);
    const Face* face = sheet->GetFaces()[0];
    struct Case {
        const char* name;
        Point3d origin, direction, hit;
    } cases[] = {
        {"from +x", {5, 0, 1}, {-1, 0, 0}, {1, 0, 1}},
        {"from -x", {-5, 0, 1}, {1, 0, 0}, {-1, 0, 1}},
        {"from +y", {0, 5, 0.5}, {0, -2, 0}, {0, 1, 0.5}},
        {"from inside", {0, 0, 1}, {0, -1, 0}, {0, -1, 1}},
    };
    for (const Case& c : cases) {
        Point3d hit;
        IwPoint2d uv;
        ASSERT_TRUE(face->IntersectRay(c.origin, c.direction, false, &hit, &uv)) << c.name;
        ExpectNear(hit, c.hit, 1e-7);
        IwPoint3d onSurface;
        ASSERT_EQ(face->GetIwFace()->GetSurface()->EvaluatePoint(uv, onSurface), IW_SUCCESS);
        ExpectNear(Point3d(onSurface.x, onSurface.y, onSurface.z), c.hit, 1e-6);
        // The line form runs from the first point towards the second.
        ASSERT_TRUE(face->IntersectLine(c.origin, c.origin + c.direction, &hit, nullptr)) << c.name;
        ExpectNear(hit, c.hit, 1e-7);
    }
    Point3d hit;
    EXPECT_FALSE(face->IntersectRay({5, 0, 1}, {1, 0, 0}, false, &hit, nullptr)) << "pointing away";
    EXPECT_FALSE(face->IntersectRay({5, 0, 3}, {-1, 0, 0}, true, &hit, nullptr)) << "far above the face";
}

TEST(FaceRays, RetryTakesTheBoundaryARayJustMisses) {
    BRepRef plane(CreatePlaneObject(ParamPlane(), 2, 1));
    ASSERT_TRUE(plane);
    const Face* face = plane->GetFaces()[0];
    Point3d hit;
    IwPoint2d uv;
    const Point3d origin(2.004, 0.5, 1), down(0, 0, -1);
    EXPECT_FALSE(face->IntersectRay(origin, down, false, &hit, &uv));
    ASSERT_TRUE(face->IntersectRay(origin, down, true, &hit, &uv));
    ExpectNear(hit, {2, 0.5, 0}, 1e-7);
    EXPECT_FALSE(face->IntersectRay({2.5, 0.5, 1}, down, true, &hit, &uv)) << "out of reach";
}

TEST(FacePicking, ParallelPickLineStartingInsideTheFaceBoxIsMovedBack) {
    BRepRef box = UnitBox();
    ASSERT_TRUE(box);
    // A view line that starts between the bottom and the top face, looking down.
    const BaseLine3D<double> line({0.5, 0.5, 0.5}, {0.5, 0.5, -0.5});
    int hits = 0;
    for (const Face* face : box->GetFaces()) {
        Point3d hit;
        if (!face->PickAlongScreenLine(line, true, &hit, nullptr))
            continue;
        ++hits;
        EXPECT_NEAR(std::abs(hit.z - 0.5), 0.5, 1e-7);
        EXPECT_NEAR(hit.x, 0.5, 1e-7);
    }
    EXPECT_EQ(hits, 2) << "the top face lies behind the line's start yet is hit";
}

TEST(FacePicking, ScreenPointPicksThroughTheCameraPickLine) {
    BRepRef plane(CreatePlaneObject(ParamPlane(), 2, 1));
    ASSERT_TRUE(plane);
    const Face* face = plane->GetFaces()[0];
    // Cameras looking down at the plane z = 0; window y grows downwards, the view's y axis upwards.
    struct Case {
        const char* name;
        bool perspective;
        Point3d cameraPoint;
        double x, y;
        bool hits;
        Point3d hit;
    };
    const Case cases[] = {
        {"perspective above", true, {1, 0.5, 10}, 102, 98, true, {1.2, 0.7, 0}},
        {"perspective below the face", true, {1, 0.5, -0.5}, 102, 98, false, {}},
        {"parallel above", false, {1, 0.5, 10}, 120, 140, true, {1.2, 0.1, 0}},
        {"parallel starting below the face", false, {1, 0.5, -0.5}, 120, 140, true, {1.2, 0.1, 0}},
        {"parallel beside the face", false, {1, 0.5, 10}, 250, 100, false, {}},
    };
    for (const Case& c : cases) {
        // 200 x 200 pixels, view size 2: 0.01 units a pixel (at unit distance in perspective).
        ViewCamera camera;
        if (c.perspective)
            camera.SetPerspective();
        camera.SetCameraFrame(c.cameraPoint, {0, 0, -1}, {0, 1, 0});
        camera.SetViewSize(2);
        camera.SetSize(200, 200);
        Point3d hit;
        IwPoint2d uv;
        EXPECT_EQ(face->PickAtScreenPoint(camera, c.x, c.y, &hit, &uv), c.hits) << c.name;
        if (c.hits)
            ExpectNear(hit, c.hit, 1e-7);
    }
}

TEST(ViewCameraLines, PickLinesRunInTheViewDirection) {
    // A 20 x 40 window with view size 10: half a unit a pixel, the centre at (10, 20).
    ViewCamera camera;
    camera.SetCameraFrame({1, 2, 3}, {0, 2, 0}, {0, 0, 1});
    camera.SetViewSize(10);
    camera.SetSize(20, 40);
    // Two pixels right and four down of the centre: one unit along x, two units against z.
    BaseLine3D<double> line = camera.ScreenToWorldLine(12, 24);
    ExpectNear(line.start, {2, 2, 1}, 1e-15);
    ExpectNear(line.end, {2, 4, 1}, 1e-15);
    camera.SetPerspective();
    camera.SetViewSize(10);
    line = camera.ScreenToWorldLine(12, 24);
    ExpectNear(line.start, {1, 2, 3}, 1e-15);
    ExpectNear(line.end, {2, 4, 1}, 1e-15);
    Point3d origin, direction;
    camera.ScreenToWorldRay(12, 24, &origin, &direction);
    ExpectNear(origin, {1, 2, 3}, 1e-15);
    ExpectNear(direction, Point3d(1, 2, -2) * (1.0 / 3), 1e-15);
    camera.SetCameraFrame({1, 2, 3}, {0, 0, 0}, {0, 0, 1});
    camera.ScreenToWorldRay(10, 20, &origin, &direction);
    ExpectNear(direction, {0, 0, 0}, 0); // a zero direction stays zero
}

TEST(FaceClicks, PickPointFollowsTheClickRay) {
    BRepRef plane(CreatePlaneObject(ParamPlane(), 2, 1));
    ASSERT_TRUE(plane);
    Face* face = plane->GetFaces()[0];
    Point3d point;
    EXPECT_FALSE(face->GetPickPoint(&point)) << "not selected by a click";
    SelectionBlock block;
    block.selected = true;
    block.method = SelectionMethod_Click;
    block.pickPoint = Point3d(1.5, 0.25, 10);
    block.pickDirection = Point3d(0, 0, -1);
    // The owner's click serves a B-rep of one face.
    plane->SetSelectionBlock(block);
    ASSERT_TRUE(face->GetPickPoint(&point));
    ExpectNear(point, {1.5, 0.25, 0}, 1e-7);
}

TEST(FaceShapes, SideKindsPlanesAndCylinders) {
    BRepRef sheet = CylinderSheet();
    ASSERT_TRUE(sheet);
    const Face* face = sheet->GetFaces()[0];
    // Around the axis the net closes on itself; along it the sides are open.
    EXPECT_NE(face->GetSideKind(0), 4);
    EXPECT_GE(face->GetSideKind(0), 2);
    EXPECT_EQ(face->GetSideKind(0), face->GetSideKind(1));
    EXPECT_EQ(face->GetSideKind(2), 4);
    EXPECT_EQ(face->GetSideKind(3), 4);
    EXPECT_EQ(face->GetSideKind(7), 0);
    ParamPlane frame;
    double radius = 0, height = 0;
    ASSERT_TRUE(face->GetCylinder(&frame, &radius, &height));
    EXPECT_NEAR(radius, 1, 1e-9);
    EXPECT_NEAR(height, 2, 1e-9);
    EXPECT_FALSE(face->GetPlane(&frame));

    // The faces of a box give planes whose z axis points out of the box.
    BRepRef box = UnitBox();
    ASSERT_TRUE(box);
    for (const Face* boxFace : box->GetFaces()) {
        ASSERT_TRUE(boxFace->GetPlane(&frame));
        const Point3d out = frame.origin - Point3d(0.5, 0.5, 0.5);
        EXPECT_GT(out.Dot(frame.zAxis), 0.49);
    }
}

TEST(FaceObjects, EdgesWithoutActiveFaces) {
    BRepRef box = UnitBox();
    ASSERT_TRUE(box);
    Curve* edge = box->GetEdgeCurves()[0];
    EXPECT_FALSE(IsEdgeWithoutActiveFaces(edge));
    EXPECT_TRUE(HasDisplayMesh(box->GetFaces()[0]));
    for (const GeomObjectBase* face : {edge->GetFace1(), edge->GetFace2()})
        const_cast<GeomObjectBase*>(face)->SetFlag(GeomObjectFlag_Hidden, true);
    EXPECT_TRUE(IsEdgeWithoutActiveFaces(edge));
    EXPECT_FALSE(IsEdgeWithoutActiveFaces(box.Get()));
    EXPECT_FALSE(IsEdgeWithoutActiveFaces(nullptr));
    box->ClearFaceDisplayMeshes();
    EXPECT_FALSE(HasDisplayMesh(box->GetFaces()[0]));
}

} // namespace
