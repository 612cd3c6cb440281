// The box, bounding box, sphere, cylinder and cone factories: shapes and volumes against exact forms,
// checked as solids by OpenCASCADE; the previews and the cube snaps.
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "core/StringsTable.h"
#include "factories/solids/BoxFactories.h"
#include "factories/solids/PrimitiveFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "input/PointPickerObject.h"

namespace {

using BoxPrimitiveFactoriesTest = FactoryTest;

// Runs update() on every call, so a test can change an input and call this again to see the new
// result. No object gives null without a failure; more than one gives null after a failed
// expectation. The pointer is borrowed, with no reference taken here, so read it before the
// factory updates again.
GeomObjectBase* OnlyCreated(GeometryFactoryBase* factory) {
    EXPECT_EQ(factory->update(), S_OK);
    const auto& created = factory->GetCreatedObjectVector();
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so work
    // only in void functions.
    EXPECT_LE(created.size(), 1u);
    return created.size() == 1 ? GetGeomObjectBaseOf(created[0].Get()) : nullptr;
}

// Measures in world axes whatever frame the object was built in. The tolerance bounds the distance
// between corners, not each coordinate apart. A failed ASSERT leaves only this helper; the calling
// test goes on.
void ExpectBox(GeomObjectBase* object, const Point3d& min, const Point3d& max, double tolerance = 1e-9) {
    ASSERT_NE(object, nullptr);
    BoundingBox3d box;
    ASSERT_TRUE(object->GetBoundingBoxInFrame(&box, MakeWorldFrame()));
    EXPECT_NEAR(PointDistance(box.min, min), 0, tolerance)
        << box.min.x << " " << box.min.y << " " << box.min.z;
    EXPECT_NEAR(PointDistance(box.max, max), 0, tolerance)
        << box.max.x << " " << box.max.y << " " << box.max.z;
}

// The volume tolerance is relative, so a volume of 24 may be off by 2.4e-8. The expected volume
// must be positive: a negative one would give a negative tolerance that no result can meet, which
// is why callers with signed sizes pass the absolute value.
void ExpectSolid(GeomObjectBase* object, double volume) {
    BRep* brep = AsBRep(object);
    ASSERT_NE(brep, nullptr);
    EXPECT_TRUE(IsValidShape(brep));
    EXPECT_NEAR(VolumeOf(brep), volume, 1e-9 * volume);
}

// The snap points a factory's "setupBoxSnaps" offers to a fresh picker, with their labels.
std::vector<std::pair<Point3d, platform::WString>> BoxSnaps(GeometryFactoryBase* factory) {
    // A new picker for each call keeps the snaps of an earlier call out of the count.
    ComPtr<PointPickerObject> picker = MakeCom<PointPickerObject>();
    Variant argument = Variant::Dispatch(picker.Get());
    Variant result;
    // The member is reached by name through dispatch with the picker as its single argument. The
    // answer is not in the result but in the custom snap points left on the picker.
    EXPECT_EQ(InvokeByName(factory, u"setupBoxSnaps", DISPATCH_METHOD, &argument, 1, &result), S_OK);
    std::vector<std::pair<Point3d, platform::WString>> snaps;
    // The picker's order is kept, since the tests compare snaps by index.
    for (std::size_t i = 0; i < picker->Picker().GetCustomSnapPointCount(); ++i) {
        Point3d point;
        platform::WString label;
        picker->Picker().GetCustomSnapPoint(i, &point, &label);
        snaps.emplace_back(point, label);
    }
    return snaps;
}

TEST_F(BoxPrimitiveFactoriesTest, BoxesFromACornerOrTheCentre) {
    struct Case {
        const char* what;
        // Chooses BoxCenterFactory, where the corner input is measured from the middle of the
        // base.
        bool centred;
        Point3d corner;
        double extrusion; // 0: not set
        Point3d extrusionPoint;
        // A separate flag, because a default point at the origin could not be told from a point
        // that was really given.
        bool hasPoint;
        // False expects the closed base curve in place of a solid.
        bool solid;
        Point3d min, max;
    };
    // Of an extrusion point only the height over the base counts: (7, 7, 5) over the corner (2, 3,
    // 0) gives a height of 5, and (7, 7, 0) gives none. In the centred rows the corner is half the
    // base, so (1, 2) spans -1 to 1 and -2 to 2, and a height of 3 makes the volume 2 × 4 × 3 =
    // 24.
    const Case cases[] = {
        {"by the extrusion", false, {2, 3, 0}, 4, {}, false, true, {0, 0, 0}, {2, 3, 4}},
        {"negative extrusion", false, {2, 3, 0}, -4, {}, false, true, {0, 0, -4}, {2, 3, 0}},
        {"by the extrusion point", false, {2, 3, 0}, 0, {7, 7, 5}, true, true, {0, 0, 0}, {2, 3, 5}},
        {"the extrusion before the point", false, {2, 3, 0}, 1, {7, 7, 5}, true, true, {0, 0, 0}, {2, 3, 1}},
        {"point on the base: only the base",
         false,
         {2, 3, 0},
         0,
         {7, 7, 0},
         true,
         false,
         {0, 0, 0},
         {2, 3, 0}},
        {"no height: only the base", false, {-2, 3, 0}, 0, {}, false, false, {-2, 0, 0}, {0, 3, 0}},
        {"centred, corner (1, 2)", true, {1, 2, 0}, 3, {}, false, true, {-1, -2, 0}, {1, 2, 3}},
        {"centred base", true, {1, 2, 0}, 0, {}, false, false, {-1, -2, 0}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        // Both arms of the conditional need one type, so the centred factory is converted to its
        // base. The inputs below have the same numbers for both.
        ComPtr<BoxFactory> factory =
            c.centred ? ComPtr<BoxFactory>(MakeFactory<BoxCenterFactory>()) : MakeFactory<BoxFactory>();
        factory->SetCoordinateFrameInput(0, MakeWorldFrame());
        factory->SetPointInput(1, c.corner);
        // A zero is left unset and not passed on, so the rows without a height test a missing
        // input. When inputs 4 and 5 are both set the number wins: 1 against a point at height 5
        // gives a box 1 high.
        if (c.extrusion != 0)
            factory->SetDoubleInput(4, c.extrusion);
        if (c.hasPoint)
            factory->SetPointInput(5, c.extrusionPoint);
        GeomObjectBase* object = OnlyCreated(factory.Get());
        ExpectBox(object, c.min, c.max, 1e-7);
        if (c.solid) {
            // Taken from the ordered corners, so the size stays positive for the extrusion of -4
            // as well: 2 × 3 × 4 = 24.
            const Point3d size = c.max - c.min;
            ExpectSolid(object, size.x * size.y * size.z);
        } else {
            ASSERT_NE(AsCurve(object), nullptr);
            EXPECT_TRUE(AsCurve(object)->IsClosed());
        }
    }
    // The corner (3, 0, 2) has no extent along y, so the base takes its second side from the
    // height: 3 × 2, extruded by 2, is the volume 12 expected below.
    ComPtr<BoxFactory> factory = MakeFactory<BoxFactory>();
    factory->SetCoordinateFrameInput(0, MakeWorldFrame());
    factory->SetPointInput(1, {3, 0, 2});
    factory->SetDoubleInput(4, 2);
    // A corner above the x axis stands the base upright (as for rectangles): still a box.
    ExpectSolid(OnlyCreated(factory.Get()), 12);
    // No base rectangle makes nothing.
    factory->SetPointInput(1, {3, 0, 0});
    // The extrusion of 2 is still set from above, so it is the flat base alone that stops the box.
    EXPECT_EQ(OnlyCreated(factory.Get()), nullptr);
}

// Neither the tilt of the frame nor the signs of the sizes may change the volume, which is
// compared with the plain product of the sides.
TEST_F(BoxPrimitiveFactoriesTest, RandomBoxesInTiltedFramesHaveExactVolumes) {
    // The constant seed makes the same standard library draw the same boxes on each run, so a
    // failure can be repeated.
    std::mt19937 random(36);
    std::uniform_real_distribution<double> size(-50, 50), unit(-1, 1);
    for (int i = 0; i < 20; ++i) {
        Db()->BeginNewDocument();
        Point3d x(unit(random), unit(random), unit(random)), y(unit(random), unit(random), unit(random));
        x.Normalize();
        // Makes the frame orthonormal and right-handed: z is perpendicular to both random
        // directions, and y is then replaced by z × x, which has unit length because z and x are
        // perpendicular unit vectors.
        Point3d z = CrossProduct(x, y);
        z.Normalize();
        y = CrossProduct(z, x);
        ParamPlane frame;
        frame.Set({size(random), size(random), size(random)}, x, y, z);
        double w = size(random), h = size(random), d = size(random);
        // Leaves out nearly flat boxes, where a side is close to the degenerate case tested
        // elsewhere. A skipped draw is not replaced, so fewer than 20 boxes may be checked.
        if (std::abs(w) < 0.01 || std::abs(h) < 0.01 || std::abs(d) < 0.01)
            continue;
        ComPtr<BoxFactory> factory = MakeFactory<BoxFactory>();
        factory->SetCoordinateFrameInput(0, frame);
        // Inputs 2 and 3 give the base by its signed side lengths, in place of the corner point in
        // input 1.
        factory->SetDoubleInput(2, w);
        factory->SetDoubleInput(3, h);
        // The height comes in as a point at distance d along the frame's own z axis, so this also
        // checks that the point is measured along the tilted axis and not the world's.
        factory->SetPointInput(5, frame.PointAt(0, 0, d));
        GeomObjectBase* object = OnlyCreated(factory.Get());
        // Sides of -2, 3 and -4 make a box of volume 24 on the negative sides of the frame.
        ExpectSolid(object, std::abs(w * h * d));
        // The far corner of the base is the extrusion's base point.
        Variant base;
        ASSERT_EQ(GetPropertyByName(factory.Get(), u"extrusionBasePt", &base), S_OK);
        // The dispatch pointer has to be checked as well as the type, because a property may
        // return VT_DISPATCH holding null, as rectFrame does without a rectangle.
        ASSERT_TRUE(base.vt == VT_DISPATCH && base.pdispVal);
        ComPtr<IVynPoint> point;
        ASSERT_EQ(base.pdispVal->QueryInterface(IVynPoint::kIid, reinterpret_cast<void**>(&point)), S_OK);
        Point3d read;
        point->get_x(&read.x);
        point->get_y(&read.y);
        point->get_z(&read.z);
        // w and h keep their signs here: a negative side puts the far corner on the other side of
        // the origin.
        EXPECT_NEAR(PointDistance(read, frame.PointAt(w, h, 0)), 0, 1e-9);
    }
}

// One factory is taken from an edge to a base to a solid. Inputs stay set between updates, so each
// step adds to the ones before it and their order matters.
TEST_F(BoxPrimitiveFactoriesTest, BoxesOfThreePoints) {
    ComPtr<Box3PtsFactory> factory = MakeFactory<Box3PtsFactory>();
    factory->SetPointInput(0, {1, 1, 0});
    factory->SetPointInput(1, {4, 1, 0});
    // Two points: the first edge.
    Curve* edge = AsCurve(OnlyCreated(factory.Get()));
    ASSERT_NE(edge, nullptr);
    EXPECT_NEAR(edge->GetLength(), 3, 1e-9);
    // Only the distance from the first edge counts: y = 3 is 2 away from the edge at y = 1, and x
    // = 9 is dropped, so the base ends at (4, 3, 0).
    factory->SetPointInput(2, {9, 3, 0});
    Curve* base = AsCurve(OnlyCreated(factory.Get()));
    ASSERT_NE(base, nullptr);
    ExpectBox(base, {1, 1, 0}, {4, 3, 0});
    // Two below the base, so the box goes down: 3 × 2 × 2 = 12.
    factory->SetPointInput(6, {0, 0, -2});
    ExpectSolid(OnlyCreated(factory.Get()), 12);
    ExpectBox(OnlyCreated(factory.Get()), {1, 1, -2}, {4, 3, 0}, 1e-7);
    // The number wins over the point still set in input 6: 3 × 2 × 5 = 30, where the point would
    // keep 12.
    factory->SetDoubleInput(5, 5);
    ExpectSolid(OnlyCreated(factory.Get()), 30);
}

TEST_F(BoxPrimitiveFactoriesTest, BoxSnapsAreCubesOnSquareBasesAndSquareSidesOtherwise) {
    ComPtr<BoxFactory> factory = MakeFactory<BoxFactory>();
    Variant nothing;
    // Without a picker argument the member refuses.
    EXPECT_EQ(InvokeByName(factory.Get(), u"setupBoxSnaps", DISPATCH_METHOD, nullptr, 0, &nothing),
              E_INVALIDARG);
    // Without a rectangle nothing is offered.
    EXPECT_TRUE(BoxSnaps(factory.Get()).empty());
    // Without a rectangle the property still succeeds and gives a null object of type VT_DISPATCH,
    // not an error or an empty variant.
    Variant frame;
    ASSERT_EQ(GetPropertyByName(factory.Get(), u"rectFrame", &frame), S_OK);
    EXPECT_TRUE(frame.vt == VT_DISPATCH && !frame.pdispVal);

    factory->SetCoordinateFrameInput(0, MakeWorldFrame());
    // The sides are 2 and 2 whatever the sign of y. One height then makes every side square, so
    // only two snaps come, above and below the far corner.
    factory->SetPointInput(1, {2, -2, 0});
    // Labels are read from the strings table, as a literal here would tie the test to one wording.
    const platform::WString cube = core::GetStringsTable().GetText(u"Cube snap");
    const platform::WString square = core::GetStringsTable().GetText(u"Square snap");
    // If the two texts were equal, the label checks below could not tell a cube from a square
    // snap.
    EXPECT_NE(cube, square);
    auto snaps = BoxSnaps(factory.Get());
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_NEAR(PointDistance(snaps[0].first, {2, -2, 2}), 0, 1e-12);
    EXPECT_NEAR(PointDistance(snaps[1].first, {2, -2, -2}), 0, 1e-12);
    EXPECT_EQ(snaps[0].second, cube);

    // Sides of 2 and 3 cannot give a cube. A height of 2 makes one pair of sides square and a
    // height of 3 the other, each up and down, hence four snaps.
    factory->SetPointInput(1, {2, 3, 0});
    snaps = BoxSnaps(factory.Get());
    ASSERT_EQ(snaps.size(), 4u);
    // The order is part of the check: the x side before the y side, and up before down.
    const Point3d expected[] = {{2, 3, 2}, {2, 3, -2}, {2, 3, 3}, {2, 3, -3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(PointDistance(snaps[i].first, expected[i]), 0, 1e-12) << i;
        EXPECT_EQ(snaps[i].second, square);
    }
    ASSERT_EQ(GetPropertyByName(factory.Get(), u"rectFrame", &frame), S_OK);
    EXPECT_TRUE(frame.vt == VT_DISPATCH && frame.pdispVal);

    // The three-point box offers the same on its base.
    ComPtr<Box3PtsFactory> three = MakeFactory<Box3PtsFactory>();
    // The base is 3 × 3 with its far corner at (3, 3, 0), a point that was not given as an input,
    // so the first snap sits at (3, 3, 3).
    three->SetPointInput(0, {0, 0, 0});
    three->SetPointInput(1, {3, 0, 0});
    three->SetPointInput(2, {0, 3, 0});
    snaps = BoxSnaps(three.Get());
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_NEAR(PointDistance(snaps[0].first, {3, 3, 3}), 0, 1e-12);
}

TEST_F(BoxPrimitiveFactoriesTest, BoundingBoxesInTheConstructionPlane) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas convert to because they capture nothing. The
        // objects are thus made inside the loop, after the new document has begun, and not when
        // the table is built.
        std::vector<GeomObjectBase*> (*make)();
        enum { None, Rectangle, Box } kind;
        Point3d min, max;
    };
    // The number of directions with an extent decides the result: one makes nothing, two a
    // rectangle, three a box.
    const Case cases[] = {
        {"a planar curve in the plane: a rectangle",
         [] { return std::vector<GeomObjectBase*>{CreateCircleObject(MakeWorldFrame(), 2, nullptr)}; },
         Case::Rectangle,
         {-2, -2, 0},
         {2, 2, 0}},
        {"a line along x: nothing",
         [] {
             return std::vector<GeomObjectBase*>{CreateLineObject({1, 0, 0}, {5, 0, 0})};
         },
         Case::None,
         {},
         {}},
        {"a curve in the front plane: a rectangle there",
         [] {
             // The extents are 4, 0 and 2, so the rectangle stands at y = 4.
             return std::vector<GeomObjectBase*>{CreateLineObject({1, 4, 0}, {5, 4, 2})};
         },
         Case::Rectangle,
         {1, 4, 0},
         {5, 4, 2}},
        {"a curve in the side plane: a rectangle there",
         [] {
             // The extents are 0, 4 and 2, so the rectangle stands at x = 3.
             return std::vector<GeomObjectBase*>{CreateLineObject({3, 1, 0}, {3, 5, 2})};
         },
         Case::Rectangle,
         {3, 1, 0},
         {3, 5, 2}},
        {"a box and a point: a box",
         [] {
             // The point widens the 2 × 3 × 4 box to x = -1 and y = 5 and lies within its height:
             // 3 × 5 × 4 = 60.
             return std::vector<GeomObjectBase*>{CreateBoxObject(MakeWorldFrame(), 2, 3, 4),
                                                 CreatePointObject({-1, 5, 1})};
         },
         Case::Box,
         {-1, 0, 0},
         {2, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ComPtr<ObjectList> list = CreateObjectList();
        // Holds a reference to each object until the case ends, since make() hands out raw
        // pointers.
        std::vector<CComClassPtr<GeomObjectBase>> keep;
        for (GeomObjectBase* object : c.make()) {
            keep.emplace_back(object);
            Db()->AddObject(object);
            list->Add(ToIVynGeomObject(object));
        }
        ComPtr<BoundingBoxFactory> factory = MakeFactory<BoundingBoxFactory>();
        factory->SetObjectListInput(0, list.Get());
        GeomObjectBase* made = OnlyCreated(factory.Get());
        if (c.kind == Case::None) {
            EXPECT_EQ(made, nullptr);
        } else {
            ExpectBox(made, c.min, c.max, 1e-6);
            if (c.kind == Case::Rectangle) {
                ASSERT_NE(AsCurve(made), nullptr);
                EXPECT_TRUE(AsCurve(made)->IsClosed());
            } else {
                const Point3d size = c.max - c.min;
                ExpectSolid(made, size.x * size.y * size.z);
            }
        }
        // The centre needs no rectangle or box: it gives a point for the line along x too, where
        // the box factory makes nothing.
        ComPtr<BoundingBoxCenterFactory> centre = MakeFactory<BoundingBoxCenterFactory>();
        centre->SetObjectListInput(0, list.Get());
        PointObject* point = AsPointObject(OnlyCreated(centre.Get()));
        ASSERT_NE(point, nullptr);
        // The row that makes nothing has no corners to average, so the middle of its line from (1,
        // 0, 0) to (5, 0, 0) is written out. For the box and point row the formula gives (0.5,
        // 2.5, 2).
        const Point3d expected = c.kind == Case::None ? Point3d(3, 0, 0) : (c.min + c.max) * 0.5;
        EXPECT_NEAR(PointDistance(point->GetPoint(), expected), 0, 1e-6);
    }
    // An empty list makes nothing.
    ComPtr<BoundingBoxFactory> factory = MakeFactory<BoundingBoxFactory>();
    factory->SetObjectListInput(0, CreateObjectList().Get());
    EXPECT_EQ(OnlyCreated(factory.Get()), nullptr);
}

TEST_F(BoxPrimitiveFactoriesTest, SpheresFromARadiusADiameterOrAPoint) {
    struct Case {
        const char* what;
        // Variants, so that an input left out (VT_EMPTY) differs from a given false or zero.
        Variant isRadius, radius;
        Point3d radiusPoint;
        bool hasPoint;
        double made; // the radius; 0: nothing
    };
    // A diameter of 4 makes the radius 2, and the point (3, 0, 4) is 5 away from the origin. With
    // both a number and a point the number wins: 3, not 9.
    const Case cases[] = {
        {"a diameter", Variant::Bool(false), Variant::Double(4), {}, false, 2},
        {"a radius", Variant::Bool(true), Variant::Double(4), {}, false, 4},
        {"a radius by default", Variant(), Variant::Double(3), {}, false, 3},
        {"the radius before the point", Variant(), Variant::Double(3), {9, 0, 0}, true, 3},
        {"a point", Variant(), Variant(), {3, 0, 4}, true, 5},
        {"a point on the centre", Variant(), Variant(), {1, 2, 3}, true, 0},
        {"a zero radius", Variant(), Variant::Double(0), {}, false, 0},
        {"nothing", Variant(), Variant(), {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ComPtr<SphereFactory> factory = MakeFactory<SphereFactory>();
        ParamPlane frame = MakeWorldFrame();
        // Moves the centre onto the radius point, so that their distance is zero. Only one row has
        // a point and makes nothing, so the other rows keep the world origin, on which the box
        // check below relies.
        if (c.hasPoint && c.made == 0)
            frame.origin = c.radiusPoint;
        factory->SetCoordinateFrameInput(1, frame);
        if (c.isRadius.vt != VT_EMPTY)
            factory->SetBoolInput(0, c.isRadius.boolVal != VARIANT_FALSE);
        // The zero radius row does pass its 0 here, unlike the last row, which sets no radius at
        // all.
        if (c.radius.vt != VT_EMPTY)
            factory->SetDoubleInput(3, c.radius.dblVal);
        if (c.hasPoint)
            factory->SetPointInput(2, c.radiusPoint);
        GeomObjectBase* made = OnlyCreated(factory.Get());
        if (c.made == 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ExpectSolid(made, 4.0 / 3.0 * M_PI * c.made * c.made * c.made);
        ExpectBox(made, {-c.made, -c.made, -c.made}, {c.made, c.made, c.made}, 1e-6);
    }
}

TEST_F(BoxPrimitiveFactoriesTest, CylindersAndConesOnTheirAxis) {
    struct Case {
        const char* what;
        Point3d radiusPoint;
        Point3d end;
        // Tells an end point given at the origin, which is the base point, from no end point.
        bool hasEnd;
        double height; // 0: not set
        bool solid;
        Point3d min, max; // of the cylinder
        // The cone on the same circle and axis is expected to have a third of this.
        double cylinderVolume;
    };
    const double pi = M_PI;
    // The end point gives the axis and, without a number, the height. With a number it gives only
    // the direction: 3 towards (0, 0, 5) makes 4π × 3 = 12π, and -3 goes the other way. The radius
    // point (3, 0, 4) is 5 from the centre and tilts the circle to hold both it and the y axis, so
    // the box reaches 3, 5 and 4.
    const Case cases[] = {
        {"up to the end point", {2, 0, 0}, {0, 0, 5}, true, 0, true, {-2, -2, 0}, {2, 2, 5}, pi * 4 * 5},
        {"the height along the end point",
         {2, 0, 0},
         {0, 0, 5},
         true,
         3,
         true,
         {-2, -2, 0},
         {2, 2, 3},
         pi * 12},
        {"a negative height: the other side",
         {2, 0, 0},
         {0, 0, 5},
         true,
         -3,
         true,
         {-2, -2, -3},
         {2, 2, 0},
         pi * 12},
        {"along x", {0, 1, 0}, {4, 0, 0}, true, 0, true, {0, -1, -1}, {4, 1, 1}, pi * 4},
        {"the end on the base point: the circle",
         {2, 0, 0},
         {0, 0, 0},
         true,
         0,
         false,
         {-2, -2, 0},
         {2, 2, 0},
         0},
        {"no end: the circle", {2, 0, 0}, {}, false, 0, false, {-2, -2, 0}, {2, 2, 0}, 0},
        {"a radius point above the centre turns the circle",
         {3, 0, 4},
         {},
         false,
         0,
         false,
         {-3, -5, -4},
         {3, 5, 4},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both factories number their inputs alike, so each row serves the cylinder and the cone.
        for (bool cone : {false, true}) {
            Db()->BeginNewDocument();
            ComPtr<GeometryFactoryBase> factory =
                cone ? ComPtr<GeometryFactoryBase>(MakeFactory<ConeFactory>())
                     : ComPtr<GeometryFactoryBase>(MakeFactory<CylinderFactory>());
            factory->SetCoordinateFrameInput(1, MakeWorldFrame());
            factory->SetPointInput(2, c.radiusPoint);
            if (c.hasEnd)
                factory->SetPointInput(4, c.end);
            if (c.height != 0)
                factory->SetDoubleInput(5, c.height);
            GeomObjectBase* made = OnlyCreated(factory.Get());
            // Without a height both factories stop at the same base circle, so the box is checked
            // for the cone as well.
            if (!c.solid) {
                ASSERT_NE(AsCurve(made), nullptr);
                ExpectBox(made, c.min, c.max, 1e-6);
                continue;
            }
            // The first row gives 20π for the cylinder and 20π / 3 for the cone.
            ExpectSolid(made, cone ? c.cylinderVolume / 3 : c.cylinderVolume);
            if (!cone)
                ExpectBox(made, c.min, c.max, 1e-6);
        }
    }
}

TEST_F(BoxPrimitiveFactoriesTest, RandomPrimitivesHaveExactVolumes) {
    std::mt19937 random(1147);
    // The lower bound of 0.01 keeps the radius away from zero, which would make nothing.
    std::uniform_real_distribution<double> coordinate(-20, 20), size(0.01, 30);
    for (int i = 0; i < 12; ++i) {
        Db()->BeginNewDocument();
        ParamPlane frame = MakeWorldFrame();
        frame.origin = {coordinate(random), coordinate(random), coordinate(random)};
        const double radius = size(random);
        // The end is drawn freely while the frame keeps the world's axes, so the cylinder and cone
        // axes are mostly tilted against the frame.
        const Point3d end(coordinate(random), coordinate(random), coordinate(random));
        const double height = PointDistance(end, frame.origin);
        ComPtr<SphereFactory> sphere = MakeFactory<SphereFactory>();
        sphere->SetCoordinateFrameInput(1, frame);
        // Input 0 is left unset, so the number is read as a radius and not as a diameter.
        sphere->SetDoubleInput(3, radius);
        ExpectSolid(OnlyCreated(sphere.Get()), 4.0 / 3.0 * M_PI * radius * radius * radius);
        for (bool cone : {false, true}) {
            ComPtr<GeometryFactoryBase> factory =
                cone ? ComPtr<GeometryFactoryBase>(MakeFactory<ConeFactory>())
                     : ComPtr<GeometryFactoryBase>(MakeFactory<CylinderFactory>());
            factory->SetCoordinateFrameInput(1, frame);
            // The radius as a number in input 3, where the test above gave a point in input 2.
            factory->SetDoubleInput(3, radius);
            factory->SetPointInput(4, end);
            const double volume = M_PI * radius * radius * height / (cone ? 3 : 1);
            ExpectSolid(OnlyCreated(factory.Get()), volume);
        }
    }
}

} // namespace
