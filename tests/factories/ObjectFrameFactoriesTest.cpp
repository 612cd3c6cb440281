// The object-frame factories and the explode move: scaling by a corner grip about the centre or the
// opposite corner, mirroring when a grip is pulled across, the mirror copy on a grip's target, rotation by
// the handle, the wheel's frame, and faces of a solid (or whole objects) spread from their centre.
#include <cmath>

#include <BRepPrimAPI_MakeBox.hxx>

#include "FactoryScene.h"
#include "core/KernelContext.h"
#include "display/Viewport.h"
#include "display/ViewportScript.h"
#include "factories/curves/ObjectFrameFactories.h"
#include "geometry/BRep.h"
#include "geometry/PickedPoint.h"
#include "input/PointPicker.h"
#include "kernel/occt/IwOcctConvert.h"

namespace {

using ObjectFrameFactoriesTest = FactoryTest;

ParamPlane WorldFrame() {
    ParamPlane frame;
    frame.origin = {0, 0, 0}, frame.xAxis = {1, 0, 0}, frame.yAxis = {0, 1, 0}, frame.zAxis = {0, 0, 1};
    return frame;
}

std::vector<Point3d> MadePoints(GeometryFactoryBase* factory) {
    std::vector<Point3d> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (PointObject* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            out.push_back(point->GetPoint());
    return out;
}

// A frame 4 wide and 2 high at the origin; the grip dragged from its place to ref.
template <class T> ComPtr<T> FrameDrag(Scene& scene, int grip, const Point3d& ref, bool fromCorner) {
    auto factory = MakeFactory<T>();
    factory->SetObjectListInput(0, scene.list.Get());
    factory->SetCoordinateFrameInput(1, WorldFrame());
    factory->SetDoubleInput(2, 4);
    factory->SetDoubleInput(3, 2);
    factory->SetIntInput(4, grip);
    const Point3d grips[] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {4, 2, 0}, {2, 2, 0}};
    factory->SetPointInput(5, grips[grip]);
    factory->SetPointInput(6, ref);
    factory->SetIntInput(7, 3);
    factory->SetBoolInput(9, fromCorner);
    return factory;
}

void ExpectPoint(const std::vector<Point3d>& got, const Point3d& expected) {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(PointDistance(got[0], expected), 0, 1e-9) << got[0].x << " " << got[0].y << " " << got[0].z;
}

TEST_F(ObjectFrameFactoriesTest, ACornerGripScalesAboutTheCentreOrTheOppositeCorner) {
    struct Case {
        const char* what;
        int grip;
        Point3d ref;
        bool fromCorner;
        Point3d expected;
    } cases[] = {
        // u = 6 over W / 2 = 2: uniform 3 about (2, 1).
        {"grip 3 to (2W, 2H) about the centre", 3, {8, 4, 0}, false, {5, 1, 3}},
        // u = 8 over W = 4: uniform 2 about the origin.
        {"grip 3 to (2W, 2H) from the corner", 3, {8, 4, 0}, true, {6, 2, 2}},
        // Grip 0 pulled past the far side: scaled by 2 about (2, 1) and mirrored in X there.
        {"grip 0 across the frame mirrors", 0, {6, -1, 0}, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreatePointObject({3, 1, 1}));
        auto factory = FrameDrag<ObjectFrameScaleFactory>(scene, c.grip, c.ref, c.fromCorner);
        ASSERT_EQ(factory->update(), S_OK);
        ExpectPoint(MadePoints(factory.Get()), c.expected);
        EXPECT_EQ(factory->GetOriginalObjectVector().size(), 1u) << "the original is replaced";
    }
}

// Dragged in a viewport (the reference point picked there, the picker tracking in it): Shift keeps the
// scale in the frame's plane, a pointer near the line of a frame axis through the grip scales along that
// axis only, and within 5 pixels of the grip no axis is taken.
TEST_F(ObjectFrameFactoriesTest, AViewportDragScalesInThePlaneWithShiftOrAlongAnAxisNearIt) {
    HeadlessTopView view;
    Viewport* top = view.top;
    ASSERT_NE(top, nullptr);
    struct Case {
        const char* what;
        Point3d ref;
        bool shift;
        std::int32_t dim;
        Point3d expected; // of the point (3, 2, 1), about the centre (2, 1)
    } cases[] = {
        {"free", {8, 4, 0}, false, 3, {5, 4, 3}},
        {"shift", {8, 4, 0}, true, 2, {5, 4, 1}},
        {"on the x axis line", {8, 2, 0}, false, 1, {5, 2, 1}},
        {"within 5 pixels of the grip", {4.001, 2.001, 0}, false, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreatePointObject({3, 2, 1}));
        auto factory = FrameDrag<ObjectFrameScaleFactory>(scene, 3, c.ref, false);
        Point2d screen;
        top->GetCamera().ProjectPoints(1, &c.ref, &screen);
        PointPicker picker;
        picker.shiftDown = c.shift;
        picker.TrackMouse(top, screen.x, screen.y);
        PointPicker::SetActive(&picker);
        ComPtr<PickedPoint> picked =
            NewPickedPoint(c.ref, screen.x, screen.y, {}, GetViewportScript(top).Get());
        ASSERT_EQ(factory->setInput(6, Variant::Dispatch(static_cast<IVynPoint*>(picked.Get()))), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        PointPicker::SetActive(nullptr);
        ComPtr<IVynGeometryFactoryInput> dim;
        ASSERT_EQ(factory->getInput(7, &dim), S_OK);
        Variant value;
        ASSERT_EQ(dim->getValue(&value), S_OK);
        EXPECT_EQ(value.lVal, c.dim);
        if (c.expected != Point3d(0, 0, 0))
            ExpectPoint(MadePoints(factory.Get()), c.expected);
        factory->cancel();
    }
}

TEST_F(ObjectFrameFactoriesTest, RefusedDragsMakeNothing) {
    Scene scene;
    scene.Add(CreatePointObject({3, 1, 1}));
    // The reference point on both centre lines, a grip out of range, and the rotate handle for the scale.
    auto centre = FrameDrag<ObjectFrameScaleFactory>(scene, 3, {2, 1, 0}, false);
    auto wrongGrip = FrameDrag<ObjectFrameScaleFactory>(scene, 3, {8, 4, 0}, false);
    wrongGrip->SetIntInput(4, 4);
    auto rotateWrongGrip = FrameDrag<ObjectFrameRotateFactory>(scene, 3, {8, 4, 0}, false);
    for (GeometryFactoryBase* factory :
         {static_cast<GeometryFactoryBase*>(centre.Get()), static_cast<GeometryFactoryBase*>(wrongGrip.Get()),
          static_cast<GeometryFactoryBase*>(rotateWrongGrip.Get())}) {
        ASSERT_EQ(factory->update(), S_OK);
        EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
        EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
    }
}

TEST_F(ObjectFrameFactoriesTest, TheMirrorCopyTargetMakesACopyAndShowsTheOriginal) {
    const MirrorCopyTargets targets = GetMirrorCopyTargets(WorldFrame(), 4, 2, 1);
    EXPECT_EQ(targets.x, Point3d(-4, 0, 0));
    EXPECT_EQ(targets.y, Point3d(4, 4, 0));
    EXPECT_TRUE(targets.xEnabled && targets.yEnabled);
    EXPECT_FALSE(GetMirrorCopyTargets(WorldFrame(), 4, 0.01, 1).yEnabled) << "a flat frame has no Y target";

    Scene scene;
    scene.Add(CreatePointObject({3, 1, 1}));
    auto factory = FrameDrag<ObjectFrameScaleFactory>(scene, 1, targets.x, false);
    factory->SetBoolInput(10, true);
    ASSERT_EQ(factory->update(), S_OK);
    ExpectPoint(MadePoints(factory.Get()), {-3, 1, 1});
    EXPECT_TRUE(factory->mirrorCopyShown);
    EXPECT_TRUE(factory->IsMakeCopies());
    ASSERT_EQ(factory->GetRelations().size(), 1u);
    EXPECT_EQ(factory->GetRelations().front().kind, Relation_Copies);
    // Off the target: an ordinary scale again, the original replaced.
    factory->SetPointInput(6, {-3, 0.5, 0});
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_FALSE(factory->mirrorCopyShown);
    EXPECT_FALSE(factory->IsMakeCopies());
}

TEST_F(ObjectFrameFactoriesTest, TheHandleRotatesAboutTheFrameCentreAndTheWheelAppliesItsFrame) {
    Scene scene;
    scene.Add(CreatePointObject({3, 1, 0}));
    // The handle (up from the centre) turned to point along X: a quarter turn clockwise about (2, 1).
    auto rotate = FrameDrag<ObjectFrameRotateFactory>(scene, 4, {3, 1, 0}, false);
    ASSERT_EQ(rotate->update(), S_OK);
    ExpectPoint(MadePoints(rotate.Get()), {2, 0, 0});
    EXPECT_NEAR(rotate->lastAngle, 1.5 * M_PI, 1e-12);

    Db()->BeginNewDocument();
    Scene wheelScene;
    wheelScene.Add(CreatePointObject({1, 0, 0}));
    auto wheel = MakeFactory<ObjectFrameRotateWheelFactory>();
    wheel->SetObjectListInput(0, wheelScene.list.Get());
    ParamPlane frame = WorldFrame();
    frame.origin = {0, 0, 5}, frame.xAxis = {0, 1, 0}, frame.yAxis = {-1, 0, 0};
    wheel->SetCoordinateFrameInput(1, frame);
    ASSERT_EQ(wheel->update(), S_OK);
    ExpectPoint(MadePoints(wheel.Get()), {0, 1, 5});
}

TEST_F(ObjectFrameFactoriesTest, ExplodeMoveSpreadsTheFacesOfOneSolidOrWholeObjects) {
    for (double k : {2.0, 1.0}) {
        SCOPED_TRACE(k);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreateBRepObject(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(2, 2, 2).Shape()),
                                   nullptr, nullptr, false));
        auto factory = MakeFactory<ExplodeMoveFactory>();
        factory->SetObjectListInput(0, scene.list.Get());
        factory->SetDoubleInput(1, k);
        ASSERT_EQ(factory->update(), S_OK);
        const auto& made = factory->GetCreatedObjectVector();
        ASSERT_EQ(made.size(), 6u);
        for (const auto& object : made) {
            BRep* face = AsBRep(GetGeomObjectBaseOf(object.Get()));
            ASSERT_TRUE(face);
            EXPECT_EQ(face->GetFaces().size(), 1u);
            BoundingBox3d box;
            ASSERT_TRUE(face->GetBoundingBox(&box));
            EXPECT_NEAR(PointDistance((box.min + box.max) * 0.5, {1, 1, 1}), k, 1e-6);
        }
        EXPECT_EQ(factory->GetOriginalObjectVector().size(), 1u) << "the solid is erased at commit";
    }
    Db()->BeginNewDocument();
    Scene several;
    several.Add(CreatePointObject({0, 0, 0}));
    several.Add(CreatePointObject({4, 0, 0}));
    auto factory = MakeFactory<ExplodeMoveFactory>();
    factory->SetObjectListInput(0, several.list.Get());
    factory->SetDoubleInput(1, 3);
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<Point3d> points = MadePoints(factory.Get());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(PointDistance(points[0], {-4, 0, 0}), 0, 1e-9);
    EXPECT_NEAR(PointDistance(points[1], {8, 0, 0}), 0, 1e-9);
    // Without a factor nothing moves.
    auto none = MakeFactory<ExplodeMoveFactory>();
    none->SetObjectListInput(0, several.list.Get());
    ASSERT_EQ(none->update(), S_OK);
    EXPECT_TRUE(none->GetCreatedObjectVector().empty());
}

} // namespace
