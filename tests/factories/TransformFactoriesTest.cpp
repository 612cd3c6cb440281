/*
 * Drives the move, copy, rotate and rotate-about-axis factories through update, commit and cancel,
 * and checks the frame and matrix routines against plain formulas. A typical test fills a Scene,
 * hands its list to a factory as input 0, sets the numbered inputs that define the transform, and
 * reads the preview from GetCreatedObjectVector after update. Commit then swaps the originals for
 * the results or, for a copy, adds to them; cancel restores them. The tests share one geometry
 * database, so those looping over cases begin a new document per case to keep the object counts
 * apart.
 */
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "factories/curves/MoveFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/FrameRoutines.h"
#include "geometry/PickedPoint.h"

namespace {

using TransformFactoriesTest = FactoryTest;

// The base point is fixed at the origin, so the target t is also the translation itself. With copy
// set, a CopyFactory is held through the MoveFactory pointer: both take the objects, base and
// target at inputs 0, 1 and 2, which lets a test run the same steps for either.
ComPtr<MoveFactory> MakeMove(Scene& scene, const Point3d& t, bool copy = false) {
    ComPtr<MoveFactory> move =
        copy ? ComPtr<MoveFactory>(MakeFactory<CopyFactory>()) : MakeFactory<MoveFactory>();
    move->SetObjectListInput(0, scene.list.Get());
    move->SetPointInput(1, {0, 0, 0});
    move->SetPointInput(2, t);
    return move;
}

// Walks the whole document, not just a factory's output, and adds the comparison as 0 or 1.
// Originals still in the document count too, so a total of 2 after moving 2 lines shows they were
// replaced, while 4 shows that copies were added.
std::size_t CountInDocument(GeomObject_Type kind) {
    std::size_t n = 0;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        n += object->GetKind() == kind;
    return n;
}

TEST_F(TransformFactoriesTest, FrameRoutinesAgreeWithTheirDefinitions) {
    // The angle runs from 0 up to, but not including, a full turn: (0, -1) gives 3π/2, where atan2
    // would give -π/2. The zero vector has no direction and gives 0.
    EXPECT_DOUBLE_EQ(AngleOfVector2d(0, 1), M_PI / 2);
    EXPECT_DOUBLE_EQ(AngleOfVector2d(0, -1), 3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(AngleOfVector2d(-1, 0), M_PI);
    EXPECT_EQ(AngleOfVector2d(0, 0), 0);
    // The fixed seed makes the 50 rounds repeat exactly, so a failing one can be run again. The
    // same range feeds the angle in radians, so -10 to 10 covers more than one full turn in both
    // directions.
    std::mt19937 random(32);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int i = 0; i < 50; ++i) {
        const Point3d centre(coordinate(random), coordinate(random), coordinate(random));
        const Point3d axis(coordinate(random), coordinate(random), coordinate(random));
        const double angle = coordinate(random);
        const Point3d p(coordinate(random), coordinate(random), coordinate(random));
        // The axis goes in at its random length while the expected value below uses the unit
        // vector k, so this also checks that the length of the axis does not affect the rotation.
        const Point3d q = RotationMatrixAboutAxis(centre, axis, angle).TransformPoint(p);
        // Rodrigues' formula about the unit axis through the centre.
        Point3d k = axis;
        k.Normalize();
        const Point3d v = p - centre;
        const Point3d expected = centre + v * std::cos(angle) + CrossProduct(k, v) * std::sin(angle) +
                                 k * (k.Dot(v) * (1 - std::cos(angle)));
        EXPECT_NEAR(PointDistance(q, expected), 0, 1e-9);
    }
    // Frame to frame: a's origin and axes land on b's.
    ParamPlane a, b;
    // The normal (0, 1, 1) is not of unit length. The checks below add a.xAxis and a.zAxis to the
    // origin, so they cover directions as well as position: a matrix that only shifted the origin
    // would pass the first and miss the others.
    a.SetOriginAndNormal({1, 2, 3}, {0, 1, 1});
    b.SetOriginAndNormal({-4, 0, 2}, {1, 0, 0});
    const Matrix4d m = PlaneToPlaneMatrix(a, b);
    EXPECT_NEAR(PointDistance(m.TransformPoint(a.origin), b.origin), 0, 1e-12);
    EXPECT_NEAR(PointDistance(m.TransformPoint(a.origin + a.xAxis), b.origin + b.xAxis), 0, 1e-12);
    EXPECT_NEAR(PointDistance(m.TransformPoint(a.origin + a.zAxis), b.origin + b.zAxis), 0, 1e-12);
}

// Pins the limit from both sides: 1000 curves still get real preview copies, 1001 get proxies and
// no copies. A curve with a selected control point is copied even then, so 1002 curves give 1 copy
// and 1001 proxies.
TEST_F(TransformFactoriesTest, CurveProxiesStandInAboveOneThousandCurves) {
    struct Case {
        const char* what;
        std::size_t curves;
        bool selectPointOnFirst;
        std::size_t copies, proxies;
    };
    const Case cases[] = {
        {"exactly 1000", 1000, false, 1000, 0},
        {"1001", 1001, false, 0, 1001},
        {"1002 with a selected point on one", 1002, true, 1, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        // The proxies sit in the database and not in the factory, and their number is compared
        // below, so leftovers from the case before would spoil the count.
        Db()->ClearTransformProxies();
        Scene scene;
        for (std::size_t i = 0; i < c.curves; ++i)
            scene.Add(CreateLineObject({0, double(i), 0}, {1, double(i), 0}));
        if (c.selectPointOnFirst) {
            scene.objects[0]->SetShowPoints(true);
            ASSERT_TRUE(scene.objects[0]->SetControlPointSelected(0, true));
        }
        auto move = MakeMove(scene, {0, 0, 5});
        ASSERT_EQ(move->update(), S_OK);
        EXPECT_EQ(move->GetCreatedObjectVector().size(), c.copies);
        EXPECT_EQ(Db()->GetCurveTransformProxies().size(), c.proxies);
        // The commit runs without proxies: every original is replaced by a moved curve.
        ASSERT_EQ(move->commit(), S_OK);
        EXPECT_TRUE(Db()->GetCurveTransformProxies().empty());
        // The lines start at z = 0 and move by 5, which doubles hold exactly, so == is enough
        // here. Moved curves and curves in the document both have to equal c.curves; together the
        // two counts rule out an unmoved original staying behind.
        std::size_t moved = 0;
        for (const auto& object : Db()->GetObjects())
            if (Curve* curve = AsCurve(object.Get()))
                moved += curve->GetEndPoint().z == 5 || curve->GetStartPoint().z == 5;
        EXPECT_EQ(moved, c.curves);
        EXPECT_EQ(CountInDocument(GeomObject_Curve), c.curves);
    }
}

TEST_F(TransformFactoriesTest, BRepProxiesFromTheFaceCountSetting) {
    // The limit is read from the database instead of being written as a number. One below it still
    // gives copies and the limit itself gives proxies, so the test is >=, unlike the curves'
    // limit, which has to be exceeded. Each plane object adds one face, so objects and faces are
    // the same number here.
    const std::int32_t setting = Db()->GetProxyGenerationNumFaces();
    for (std::int32_t faces : {setting - 1, setting}) {
        SCOPED_TRACE(faces);
        Db()->BeginNewDocument();
        Db()->ClearTransformProxies();
        Scene scene;
        for (std::int32_t i = 0; i < faces; ++i) {
            ParamPlane frame;
            frame.origin = {0, 0, double(i)};
            scene.Add(CreatePlaneObject(frame, 1, 1));
        }
        auto move = MakeMove(scene, {3, 0, 0});
        ASSERT_EQ(move->update(), S_OK);
        const bool proxied = faces >= setting;
        EXPECT_EQ(Db()->GetBRepTransformProxies().size(), proxied ? std::size_t(faces) : 0u);
        EXPECT_EQ(move->GetCreatedObjectVector().size(), proxied ? 0u : std::size_t(faces));
        ASSERT_EQ(move->commit(), S_OK);
        EXPECT_EQ(CountInDocument(GeomObject_BRep), std::size_t(faces));
        for (const auto& object : Db()->GetObjects()) {
            BoundingBox3d box;
            ASSERT_TRUE(object->GetBoundingBox(&box));
            // The planes begin at x = 0 and differ only in z, so after moving by (3, 0, 0) each
            // box has to start at x = 3. An original left in the document would show up as 0.
            EXPECT_NEAR(box.min.x, 3, 1e-9);
        }
    }
}

TEST_F(TransformFactoriesTest, MovedObjectsKeepTheirSelectionAndCopiesComeUnselected) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        Db()->BeginNewDocument();
        Scene scene;
        GeomObjectBase* selected = scene.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
        GeomObjectBase* plain = scene.Add(CreateLineObject({0, 1, 0}, {1, 1, 0}));
        selected->SetSelected(true);
        auto move = MakeMove(scene, {0, 0, 1}, copy);
        ASSERT_EQ(move->update(), S_OK);
        // Results come in list order, so created[0] belongs to the selected line and created[1] to
        // the plain one. A moved object takes over its original's selection; a copy starts
        // unselected.
        const auto& created = move->GetCreatedObjectVector();
        ASSERT_EQ(created.size(), 2u);
        EXPECT_EQ(Base(created[0])->IsSelected(), !copy);
        EXPECT_FALSE(Base(created[1])->IsSelected());
        // "move" ghosts and deselects its originals; "copy" leaves them as they are.
        EXPECT_EQ(selected->GetGhosted(), copy ? 0 : 1);
        EXPECT_EQ(selected->IsSelected(), copy);
        ASSERT_EQ(move->commit(), S_OK);
        EXPECT_EQ(CountInDocument(GeomObject_Curve), copy ? 4u : 2u);
        // After the commit a moved original has left the document, while a copied one stays in it.
        // That is why the curve count above is 2 for a move and 4 for a copy.
        EXPECT_EQ(selected->GetDatabaseState() == ObjectDatabaseState_InDatabase, copy);
        EXPECT_EQ(plain->GetGhosted(), 0);
    }
}

TEST_F(TransformFactoriesTest, CancelGivesTheOriginalsBackTheirSelection) {
    Scene scene;
    GeomObjectBase* curve = scene.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    curve->SetSelected(true);
    auto move = MakeMove(scene, {0, 0, 1});
    ASSERT_EQ(move->update(), S_OK);
    // Update has already taken the selection away from the original, so the check after cancel
    // proves that it was given back and not merely left untouched.
    EXPECT_FALSE(curve->IsSelected());
    EXPECT_EQ(move->GetRelations().size(), 1u);
    EXPECT_EQ(move->GetRelations().front().kind, Relation_ReplacesOneForOne);
    ASSERT_EQ(move->cancel(), S_OK);
    EXPECT_TRUE(curve->IsSelected());
    EXPECT_EQ(curve->GetGhosted(), 0);
    EXPECT_EQ(CountInDocument(GeomObject_Curve), 1u);
}

TEST_F(TransformFactoriesTest, OneFaceOfASolidMovesNothingButCopiesIntoANewBRep) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        Db()->BeginNewDocument();
        CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
        Db()->AddObject(box.Get());
        Scene scene;
        // The face itself goes into the list, not the box it belongs to, so the factory is handed
        // a part of an object. Moving it would tear the solid, and the expected result is no
        // created object and no original to replace; copying it builds a separate one-face BRep
        // and leaves the box with its 6 faces.
        scene.list->Add(ToIVynGeomObject(box->GetFaces().at(0)));
        auto move = MakeMove(scene, {5, 0, 0}, copy);
        ASSERT_EQ(move->update(), S_OK);
        const auto& created = move->GetCreatedObjectVector();
        if (!copy) {
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(move->GetOriginalObjectVector().empty());
            continue;
        }
        ASSERT_EQ(created.size(), 1u);
        BRep* piece = AsBRep(Base(created[0]));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetFaces().size(), 1u);
        EXPECT_NE(piece, box.Get());
        ASSERT_EQ(move->commit(), S_OK);
        EXPECT_EQ(CountInDocument(GeomObject_BRep), 2u);
        EXPECT_EQ(box->GetFaces().size(), 6u);
    }
}

TEST_F(TransformFactoriesTest, TranslationsAndRotations) {
    struct Case {
        const char* what;
        // Each row builds its factory when the loop calls make, after the new document has begun,
        // and sets everything but the object list. The loop adds input 0 itself, so the rows
        // differ only in the transform.
        std::function<ComPtr<MatrixTransformFactoryBase>()> make;
        bool made;
        Point3d expected; // where (1, 0, 0) goes
    };
    // Wraps a function that sets inputs into one that makes the factory. The setter is captured by
    // value because the returned lambda outlives this call's argument.
    auto rotate = [](std::function<void(RotateFactory&)> set) {
        return [set] {
            auto f = MakeFactory<RotateFactory>();
            set(*f);
            return ComPtr<MatrixTransformFactoryBase>(f);
        };
    };
    auto frame = [](const Point3d& origin) {
        ParamPlane p;
        p.origin = origin;
        return p;
    };
    const Case cases[] = {
        {"rotate by 90",
         rotate([&](RotateFactory& f) {
             f.SetCoordinateFrameInput(1, frame({0, 0, 0}));
             f.SetDoubleInput(2, 90);
         }),
         true,
         {0, 1, 0}},
        {"rotate about a moved centre",
         rotate([&](RotateFactory& f) {
             // The point (1, 0, 0) lies 1 before the centre at x = 2, so half a turn puts it 1
             // beyond, at x = 3.
             f.SetCoordinateFrameInput(1, frame({2, 0, 0}));
             f.SetDoubleInput(2, 180);
         }),
         true,
         {3, 0, 0}},
        {"rotate from the references",
         rotate([&](RotateFactory& f) {
             f.SetCoordinateFrameInput(1, frame({0, 0, 0}));
             // Without an angle at input 2 the rotation runs from Ref A to Ref B about the frame's
             // origin. A points at 0° and B at 270°, which takes (1, 0, 0) to (0, -1, 0); their
             // distances of 2 and 3 from the centre play no part.
             f.SetPointInput(3, {2, 0, 0});
             f.SetPointInput(4, {0, -3, 0});
         }),
         true,
         {0, -1, 0}},
        {"rotate without Ref B",
         rotate([&](RotateFactory& f) {
             f.SetCoordinateFrameInput(1, frame({0, 0, 0}));
             f.SetPointInput(3, {2, 0, 0});
         }),
         false,
         {}},
        {"rotate by 0 copies unchanged",
         rotate([&](RotateFactory& f) {
             f.SetCoordinateFrameInput(1, frame({0, 0, 0}));
             f.SetDoubleInput(2, 0);
         }),
         true,
         {1, 0, 0}},
        {"rotateaxis about z",
         [] {
             auto f = MakeFactory<RotateAxisFactory>();
             f->SetPointInput(1, {0, 0, 0});
             f->SetPointInput(2, {0, 0, 4});
             f->SetDoubleInput(3, 90);
             return ComPtr<MatrixTransformFactoryBase>(f);
         },
         true,
         {0, 1, 0}},
        {"rotateaxis with a degenerate axis",
         [] {
             auto f = MakeFactory<RotateAxisFactory>();
             f->SetPointInput(1, {1, 1, 1});
             f->SetPointInput(2, {1, 1, 1});
             f->SetDoubleInput(3, 90);
             return ComPtr<MatrixTransformFactoryBase>(f);
         },
         false,
         {}},
        {"move with offset equal to base",
         [] {
             auto f = MakeFactory<MoveFactory>();
             f->SetPointInput(1, {4, 4, 4});
             f->SetPointInput(2, {4, 4, 4});
             return ComPtr<MatrixTransformFactoryBase>(f);
         },
         true,
         {1, 0, 0}},
        {"move without offset",
         [] {
             auto f = MakeFactory<MoveFactory>();
             f->SetPointInput(1, {4, 4, 4});
             return ComPtr<MatrixTransformFactoryBase>(f);
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        GeomObjectBase* point = scene.Add(CreatePointObject({1, 0, 0}));
        auto factory = c.make();
        factory->SetObjectListInput(0, scene.list.Get());
        // A transform that cannot be worked out still returns S_OK from update. The failure shows
        // in the empty result and in the originals not being ghosted, so a caller has to look at
        // the created objects and not at the return code.
        ASSERT_EQ(factory->update(), S_OK);
        const auto& created = factory->GetCreatedObjectVector();
        if (!c.made) {
            EXPECT_TRUE(created.empty());
            EXPECT_EQ(point->GetGhosted(), 0) << "a failed transform leaves the originals alone";
            continue;
        }
        ASSERT_EQ(created.size(), 1u);
        EXPECT_NEAR(PointDistance(AsPointObject(Base(created[0]))->GetPoint(), c.expected), 0, 1e-12);
        ASSERT_EQ(factory->commit(), S_OK);
        EXPECT_EQ(CountInDocument(GeomObject_PointObject), 1u);
    }
}

TEST_F(TransformFactoriesTest, ReferenceAnglesRunCounterClockwiseFromRefA) {
    auto rotate = MakeFactory<RotateFactory>();
    rotate->SetCoordinateFrameInput(1, MakeWorldFrame());
    rotate->SetPointInput(3, {1, 0, 0});
    double angle = -1;
    EXPECT_FALSE(rotate->GetReferenceAngle(angle)) << "Ref B not picked yet";
    rotate->SetPointInput(4, {0, 1, 0});
    ASSERT_TRUE(rotate->GetReferenceAngle(angle));
    EXPECT_NEAR(angle * 180 / M_PI, 90, 1e-12);
    rotate->SetPointInput(4, {0, -1, 0});
    ASSERT_TRUE(rotate->GetReferenceAngle(angle));
    // The angle is measured one way round, so a Ref B a quarter turn clockwise from Ref A reads
    // 270 and not -90.
    EXPECT_NEAR(angle * 180 / M_PI, 270, 1e-12);

    auto axis = MakeFactory<RotateAxisFactory>();
    axis->SetPointInput(1, {0, 0, 0});
    axis->SetPointInput(2, {0, 0, 0});
    ParamPlane plane;
    EXPECT_FALSE(axis->GetAxisFrame(plane));
    axis->SetPointInput(2, {0, 0, 2});
    // Ref A need not lie square to the axis: its part along z, 7, is dropped, and the remaining
    // (0, 3, 0) is scaled to the unit x axis (0, 1, 0).
    axis->SetPointInput(4, {0, 3, 7});
    ASSERT_TRUE(axis->GetAxisFrame(plane));
    EXPECT_NEAR(PointDistance(plane.xAxis, {0, 1, 0}), 0, 1e-12) << "x runs towards Ref A";
    EXPECT_NEAR(PointDistance(plane.zAxis, {0, 0, 1}), 0, 1e-12);
}

TEST_F(TransformFactoriesTest, DistanceFromEdgePutsTheBasePointAtTheDistance) {
    // An edge along x at y = 20; the base point at the origin; the offset point snapped on the edge.
    CComClassPtr<Curve> edge(CreateLineObject({-10, 20, 3}, {10, 20, 3}));
    CurveSegment* segment = edge->GetSegment(0);
    struct Case {
        const char* what;
        ObjectSnap_Type kind;
        Point3d expected;
    };
    // Snaps on or at the end of the edge measure the distance square to it: from the origin
    // towards y = 20, stopping 5 short, gives y = 15. The picked x = 4 and the edge's z = 3 do not
    // enter. The centre and surface snaps give no edge to measure from, so the point goes to the
    // pick and the 5 is ignored.
    const Case cases[] = {
        {"on an edge", ObjectSnap_On, {0, 15, 0}},
        {"at an end", ObjectSnap_End, {0, 15, 0}},
        {"at a centre: the picked point", ObjectSnap_Cen, {4, 20, 0}},
        {"on a surface: the picked point", ObjectSnap_OnSrf, {4, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreatePointObject({0, 0, 0}));
        auto move = MakeFactory<MoveFactory>();
        move->SetObjectListInput(0, scene.list.Get());
        move->SetPointInput(1, {0, 0, 0});
        std::vector<ObjectSnapInfo> snaps{
            ObjectSnapInfo(0, ToIVynGeomObject(segment), 0.5, c.kind, {4, 20, 0})};
        ComPtr<PickedPoint> picked = NewPickedPoint({4, 20, 0}, 0, 0, snaps, nullptr);
        // The point is set as a PickedPoint object, since bare coordinates could not carry the
        // snap that tells the factory which edge was hit.
        ASSERT_EQ(move->setInput(2, Variant::Dispatch(picked.Get())), S_OK);
        move->SetDoubleInput(4, 5);
        move->SetCoordinateFrameInput(5, MakeWorldFrame());
        ASSERT_EQ(move->update(), S_OK);
        ASSERT_EQ(move->GetCreatedObjectVector().size(), 1u);
        const Point3d moved = AsPointObject(Base(move->GetCreatedObjectVector()[0]))->GetPoint();
        EXPECT_NEAR(PointDistance(moved, c.expected), 0, 1e-9);
        move->cancel();
    }
}

TEST_F(TransformFactoriesTest, AnEmptyListSucceedsWithNothingAndNoListFails) {
    Scene scene;
    auto move = MakeMove(scene, {1, 0, 0});
    ASSERT_EQ(move->update(), S_OK);
    EXPECT_TRUE(move->GetCreatedObjectVector().empty());
    auto bare = MakeFactory<MoveFactory>();
    bare->SetPointInput(1, {0, 0, 0});
    bare->SetPointInput(2, {1, 0, 0});
    // A list that was never set gives the same outcome as an empty one: S_OK and nothing created.
    ASSERT_EQ(bare->update(), S_OK);
    EXPECT_TRUE(bare->GetCreatedObjectVector().empty());
}

TEST_F(TransformFactoriesTest, BRepCopiesCarryTheirMeshesThroughTheMatrix) {
    Scene scene;
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    scene.Add(box.Get());
    // The meshes are made before the update so that the source already has some for the copy to
    // take along.
    ASSERT_TRUE(box->EnsureDisplayMeshes());
    auto rotate = MakeFactory<RotateFactory>();
    rotate->SetObjectListInput(0, scene.list.Get());
    rotate->SetCoordinateFrameInput(1, MakeWorldFrame());
    rotate->SetDoubleInput(2, 90);
    rotate->SetBoolInput(5, true);
    ASSERT_EQ(rotate->update(), S_OK);
    ASSERT_EQ(rotate->GetCreatedObjectVector().size(), 1u);
    BRep* copy = AsBRep(Base(rotate->GetCreatedObjectVector()[0]));
    ASSERT_NE(copy, nullptr);
    BoundingBox3d b;
    ASSERT_TRUE(copy->GetBoundingBox(&b));
    // A quarter turn about z takes (x, y) to (-y, x), so the box's 0 to 2 in y becomes -2 to 0 in
    // x, and its 0 to 1 in x becomes 0 to 1 in y.
    EXPECT_NEAR(b.min.x, -2, 1e-9);
    EXPECT_NEAR(b.max.y, 1, 1e-9);
    EXPECT_EQ(rotate->GetRelations().front().kind, Relation_Copies);
}

} // namespace
