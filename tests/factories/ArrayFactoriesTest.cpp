// The grid, direction and circular arrays: where the copies go, the counts and angles of each mode, the
// originals left alone, proxies while previewing, and arrays too big or too fine to make.
#include <algorithm>
#include <cmath>
#include <functional>

#include "FactoryScene.h"
#include "core/Log.h"
#include "factories/curves/ArrayFactories.h"
#include "factories/solids/ArrayGridFactory.h"
#include "geometry/BRep.h"

namespace {

using ArrayFactoriesTest = FactoryTest;

// The points the factory's copies of one point object sit at, in order.
std::vector<Point3d> CopiedPoints(GeometryFactoryBase* factory) {
    // Runs the update itself, so callers set all inputs first. Calling it again after changing
    // inputs returns the copies of the new update. Copies that are not points are skipped, so the
    // result is meaningful only for scenes made of points.
    EXPECT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetOriginalObjectVector().empty()) << "the originals are left alone";
    std::vector<Point3d> points;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (PointObject* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            points.push_back(point->GetPoint());
    return points;
}

void ExpectPoints(const std::vector<Point3d>& got, const std::vector<Point3d>& expected) {
    // The lengths must match before the loop indexes both lists. The assertion leaves only this
    // helper, so the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(PointDistance(got[i], expected[i]), 0, 1e-9)
            << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z;
}

TEST_F(ArrayFactoriesTest, GridCopiesFillTheCellsButTheOriginalsOwn) {
    Scene scene;
    scene.Add(CreatePointObject({0, 0, 0}));
    auto grid = MakeFactory<ArrayGridFactory>();
    grid->SetObjectListInput(9, scene.list.Get());
    grid->SetPointInput(1, {2, 3, 0});
    // Separates the layers in depth, which the flat cell point with z = 0 cannot do. It matters
    // once input 8 asks for more than one layer.
    grid->SetDoubleInput(4, 1);
    // No counts: one cell, no copies; the empty base point became the world frame.
    EXPECT_TRUE(CopiedPoints(grid.Get()).empty());
    ParamPlane base;
    // Input 0 was never set, so reading it back shows that the update filled in the default frame.
    ASSERT_TRUE(grid->GetCoordinateFrameInput(0, base));
    EXPECT_EQ(base.origin, Point3d(0, 0, 0));
    grid->SetIntInput(6, 3);
    grid->SetIntInput(7, 2);
    grid->SetIntInput(8, 1);
    // A cell is 2 by 3 units. The copies run along x first and then along y, and cell (0, 0) is
    // left out because the original occupies it: 3 * 2 - 1 = 5 copies.
    ExpectPoints(CopiedPoints(grid.Get()), {{2, 0, 0}, {4, 0, 0}, {0, 3, 0}, {2, 3, 0}, {4, 3, 0}});
    grid->SetIntInput(8, 2);
    // Two layers give 3 * 2 * 2 = 12 cells, less the one of the original, so 11 copies.
    EXPECT_EQ(CopiedPoints(grid.Get()).size(), 11u);
}

TEST_F(ArrayFactoriesTest, DirectionArraysInTheirThreeModes) {
    struct Case {
        const char* what;
        const char16_t* mode; // null: not set
        int items;            // 0: not set
        Point3d offset, extent;
        std::vector<Point3d> copies;
        int numItems; // 0: the member fails
    };
    // In extent mode the step is the distance divided by count minus one: 8 / (5 - 1) = 2. With
    // offset 2 over extent 9, four whole steps fit, which makes 5 items including the original.
    // With offset 10 over 0.0005 no step fits, yet one copy is still made and numItems fails.
    const Case cases[] = {
        {"offset, count", nullptr, 3, {1, 0, 0}, {}, {{1, 0, 0}, {2, 0, 0}}, 0},
        {"extent, count puts the last on the offset point",
         u"Extent, Count",
         5,
         {8, 0, 0},
         {},
         {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}},
         0},
        {"offset 2 over extent 9",
         u"offset, extent",
         0,
         {2, 0, 0},
         {9, 0, 0},
         {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}},
         5},
        {"offset 10 over extent 0.0005 falls back to 2 items",
         u"offset, extent",
         0,
         {10, 0, 0},
         {0.0005, 0, 0},
         {{10, 0, 0}},
         0},
        {"no count", nullptr, 0, {1, 0, 0}, {}, {}, 0},
        {"one item", nullptr, 1, {1, 0, 0}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreatePointObject({0, 0, 0}));
        auto array = MakeFactory<ArrayDirFactory>();
        array->SetObjectListInput(0, scene.list.Get());
        array->SetPointInput(2, {0, 0, 0});
        array->SetPointInput(3, c.offset);
        // A zero extent means the case leaves the input unset, which is different from setting it
        // to the origin.
        if (c.extent != Point3d())
            array->SetPointInput(4, c.extent);
        if (c.mode) {
            ASSERT_EQ(array->setInput(5, Variant::String(c.mode)), S_OK);
        }
        if (c.items)
            array->SetIntInput(1, c.items);
        // The update inside this call has to come before numItems is read below.
        ExpectPoints(CopiedPoints(array.Get()), c.copies);
        Variant numItems;
        const HRESULT hr = GetPropertyByName(array.Get(), u"numItems", &numItems);
        if (c.numItems == 0) {
            // The property fails instead of returning zero wherever the table has no count for it.
            EXPECT_EQ(hr, E_FAIL);
        } else {
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(numItems.vt, VT_I4);
            EXPECT_EQ(numItems.lVal, c.numItems);
        }
    }
}

TEST_F(ArrayFactoriesTest, CircularArraysFillOrStepTheirAngle) {
    struct Case {
        const char16_t* mode;
        int items;
        double angle, vertical;
        std::vector<double> degrees;
        double toggle;
    };
    // A full circle is divided by the item count, 360 / 4 = 90, since a last copy at 360 would
    // land on the original. A partial angle is divided by count minus one: 180 / 3 = 60, with the
    // last copy on the end angle. In step mode the angle is the gap itself, and the toggle value
    // is the total: 3 * 30 = 90, but 4 * 90 = 360 for a full turn.
    const Case cases[] = {
        {u"fill", 4, 360, 0, {90, 180, 270}, 90},  {u"Fill", 4, 180, 0, {60, 120, 180}, 60},
        {u"step", 4, 30, 0, {30, 60, 90}, 90},     {u"step", 4, 90, 0, {90, 180, 270}, 360},
        {u"fill", 4, 360, 1, {120, 240, 360}, 90}, // with a vertical step the last copy sits on top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreatePointObject({3, 1, 0}));
        auto array = MakeFactory<ArrayCircularFactory>();
        array->SetObjectListInput(0, scene.list.Get());
        ParamPlane centre;
        // The point at (3, 1, 0) lies one unit from this centre along x, so it starts at angle 0
        // on a circle of radius 1. That is why the expected positions are plain cosines and sines
        // added to the centre.
        centre.origin = {2, 1, 0};
        array->SetCoordinateFrameInput(1, centre);
        array->SetIntInput(2, c.items);
        array->SetDoubleInput(3, c.angle);
        array->SetDoubleInput(4, c.vertical);
        ASSERT_EQ(array->setInput(6, Variant::String(c.mode)), S_OK);
        std::vector<Point3d> expected;
        for (std::size_t i = 0; i < c.degrees.size(); ++i) {
            const double a = c.degrees[i] * M_PI / 180;
            // Copies are counted from 1 because the original holds height 0; each later copy
            // climbs by one more vertical step.
            expected.push_back({2 + std::cos(a), 1 + std::sin(a), c.vertical * double(i + 1)});
        }
        ExpectPoints(CopiedPoints(array.Get()), expected);
        Variant toggle;
        ASSERT_EQ(InvokeByName(array.Get(), u"getAngleToggleValue", DISPATCH_METHOD, nullptr, 0, &toggle),
                  S_OK);
        EXPECT_NEAR(toggle.dblVal, c.toggle, 1e-12);
    }
    // One item or no angle makes nothing.
    Scene scene;
    scene.Add(CreatePointObject({3, 1, 0}));
    auto array = MakeFactory<ArrayCircularFactory>();
    array->SetObjectListInput(0, scene.list.Get());
    array->SetCoordinateFrameInput(1, MakeWorldFrame());
    array->SetIntInput(2, 1);
    array->SetDoubleInput(3, 90);
    EXPECT_TRUE(CopiedPoints(array.Get()).empty());
    Variant toggle;
    // With a single item there is no angle to convert, so the member fails instead of returning a
    // number.
    EXPECT_EQ(InvokeByName(array.Get(), u"getAngleToggleValue", DISPATCH_METHOD, nullptr, 0, &toggle),
              E_FAIL);
}

TEST_F(ArrayFactoriesTest, BRepsArePreviewedThroughProxiesAndCopiedAtCommit) {
    Scene scene;
    GeomObjectBase* box = scene.Add(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    auto array = MakeFactory<ArrayDirFactory>();
    array->SetObjectListInput(0, scene.list.Get());
    array->SetPointInput(2, {0, 0, 0});
    array->SetPointInput(3, {2, 0, 0});
    array->SetIntInput(1, 3);
    ASSERT_EQ(array->update(), S_OK);
    // The preview only places proxies of the box, so the update creates no objects; real copies
    // appear at commit.
    EXPECT_TRUE(array->GetCreatedObjectVector().empty());
    EXPECT_TRUE(array->transformProxiesInUse);
    ASSERT_EQ(array->commit(), S_OK);
    std::vector<double> lows;
    for (const auto& object : Db()->GetObjects()) {
        BRep* brep = AsBRep(object.Get());
        ASSERT_NE(brep, nullptr);
        BoundingBox3d bounds;
        ASSERT_TRUE(brep->GetBoundingBox(&bounds));
        lows.push_back(bounds.min.x);
        // The original is recognised by its pointer, which shows that commit left the same object
        // in place and did not swap it for a copy.
        if (object.Get() == box) {
            EXPECT_NEAR(bounds.min.x, 0, 1e-9) << "the original stays";
        }
    }
    // Sorting frees the check from the order of the object list. With a step of 2 the three boxes
    // start at x = 0, 2 and 4.
    std::sort(lows.begin(), lows.end());
    ASSERT_EQ(lows.size(), 3u);
    EXPECT_NEAR(lows[1], 2, 1e-9);
    EXPECT_NEAR(lows[2], 4, 1e-9);
}

TEST_F(ArrayFactoriesTest, ArraysTooBigOrTooFineMakeNothingAndSayWhy) {
    Scene scene;
    scene.Add(CreatePointObject({0, 0, 0}));
    // A second object doubles the number of copies per position, so the cases below test the limit
    // on copies and not on positions.
    scene.Add(CreatePointObject({0, 0, 1}));
    struct Case {
        const char* what;
        // The lambdas capture the scene by reference and run only in the loop below, while the
        // scene is still alive.
        std::function<ComPtr<GeometryFactoryBase>()> make;
        const char* logged;
    };
    const Case cases[] = {
        {"a grid of a million cells",
         [&] {
             auto grid = MakeFactory<ArrayGridFactory>();
             grid->SetObjectListInput(9, scene.list.Get());
             grid->SetPointInput(1, {1, 1, 0});
             // A grid of 1000 by 1000 has 999,999 cells besides the original's, and two objects
             // bring that to 1,999,998 copies.
             grid->SetIntInput(6, 1000);
             grid->SetIntInput(7, 1000);
             return ComPtr<GeometryFactoryBase>(grid);
         },
         "copies in one update"},
        {"a grid cell below the tolerance",
         [&] {
             auto grid = MakeFactory<ArrayGridFactory>();
             grid->SetObjectListInput(9, scene.list.Get());
             grid->SetPointInput(1, {0.0001, 1, 0});
             grid->SetIntInput(6, 3);
             return ComPtr<GeometryFactoryBase>(grid);
         },
         "below the model tolerance"},
        {"a flat grid stacked in depth",
         [&] {
             auto grid = MakeFactory<ArrayGridFactory>();
             grid->SetObjectListInput(9, scene.list.Get());
             grid->SetPointInput(1, {1, 1, 0});
             // Neither the cell point nor input 4 gives any depth, so the three layers would
             // coincide.
             grid->SetIntInput(8, 3);
             return ComPtr<GeometryFactoryBase>(grid);
         },
         "below the model tolerance"},
        {"a direction array of two billion",
         [&] {
             auto array = MakeFactory<ArrayDirFactory>();
             array->SetObjectListInput(0, scene.list.Get());
             array->SetPointInput(2, {0, 0, 0});
             array->SetPointInput(3, {1, 0, 0});
             // Doubled for two objects, the number of copies would pass the range of a 32-bit
             // integer, so the limit has to hold without the product overflowing.
             array->SetIntInput(1, 2000000000);
             return ComPtr<GeometryFactoryBase>(array);
         },
         "copies in one update"},
        {"a direction step below the tolerance",
         [&] {
             auto array = MakeFactory<ArrayDirFactory>();
             array->SetObjectListInput(0, scene.list.Get());
             array->SetPointInput(2, {0, 0, 0});
             array->SetPointInput(3, {1e-5, 0, 0});
             array->SetIntInput(1, 3);
             return ComPtr<GeometryFactoryBase>(array);
         },
         "below the model tolerance"},
        {"a circular array of 50 001 items of two objects",
         [&] {
             auto array = MakeFactory<ArrayCircularFactory>();
             array->SetObjectListInput(0, scene.list.Get());
             array->SetCoordinateFrameInput(1, MakeWorldFrame());
             // These are 50,001 positions besides the original, so 100,002 copies, just over the
             // count that the last check of this test allows.
             array->SetIntInput(2, 50002);
             array->SetDoubleInput(3, 360);
             return ComPtr<GeometryFactoryBase>(array);
         },
         "copies in one update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<GeometryFactoryBase> factory = c.make();
        const std::size_t logBefore = core::ReadLog().size();
        // CopiedPoints also expects the update to return S_OK, so a refused array shows only as an
        // empty result and a log entry, not as an error code.
        EXPECT_TRUE(CopiedPoints(factory.Get()).empty());
        const std::string log = core::ReadLog();
        EXPECT_NE(log.find(c.logged, logBefore > 200 ? logBefore - 200 : 0), std::string::npos);
    }
    // Just within the bound: 50 000 positions of two objects.
    auto array = MakeFactory<ArrayDirFactory>();
    array->SetObjectListInput(0, scene.list.Get());
    array->SetPointInput(2, {0, 0, 0});
    // A step of 0.01 is above the tolerance, so only the number of copies is put to the test:
    // 50,001 items less the original, times two objects, makes 100,000.
    array->SetPointInput(3, {0.01, 0, 0});
    array->SetIntInput(1, 50001);
    EXPECT_EQ(CopiedPoints(array.Get()).size(), 100000u);
}

} // namespace
