// The arrays along curves: copies by count and by distance on open and closed paths, the rotation modes,
// the start kept in "Orientation", the drag members without a picker, and gems whose girdles keep their
// gap; unbounded distances make nothing.
#include <cmath>

#include "FactoryScene.h"
#include "com/Dispatch.h"
#include "factories/curves/CurveArrayFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"

namespace {

using CurveArrayFactoriesTest = FactoryTest;

// z is derived from x and y, so the frame is right-handed. Nothing is normalised here: x and y
// must come in as perpendicular unit vectors.
ParamPlane Frame(const Point3d& origin, const Point3d& x, const Point3d& y) {
    ParamPlane frame;
    frame.origin = origin, frame.xAxis = x, frame.yAxis = y, frame.zAxis = CrossProduct(x, y);
    return frame;
}

// Copies of other kinds are skipped, so a test can put a point among its objects and read the
// position of each copy from it. The points keep the order of creation.
std::vector<Point3d> MadePoints(GeometryFactoryBase* factory) {
    std::vector<Point3d> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (PointObject* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            out.push_back(point->GetPoint());
    return out;
}

// Compares by index, so the order of the copies counts. The size is asserted first, which keeps
// the loop from reading past the end of the shorter list.
void ExpectPoints(const std::vector<Point3d>& got, const std::vector<Point3d>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(PointDistance(got[i], expected[i]), 0, 1e-6)
            << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z;
}

struct PathCase {
    const char* what;
    std::vector<Point3d> path; // polyline corners
    const char16_t* mode;
    // Zero leaves the count input unset.
    int items;
    double distance;
    // Without the start, where the source object itself stands.
    std::vector<Point3d> copies;
    // The expected count includes the source; 0 means it is not checked.
    int numItems;
};

TEST_F(CurveArrayFactoriesTest, CopiesByCountAndByDistanceAlongOpenAndClosedPaths) {
    // An open path spreads 4 items over 3 gaps, 30 / 3 = 10, and the last lands on the end. A
    // closed path needs 4 gaps, 40 / 4 = 10, as a copy at its end would fall on the start. By
    // distance, 35 holds three whole steps of 10, which with the source makes 4 items. The capital
    // in "Distance" checks that the mode is read without regard to case.
    const PathCase cases[] = {
        {"4 items on an open path of 30",
         {{0, 0, 0}, {30, 0, 0}},
         u"count",
         4,
         0,
         {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}},
         0},
        {"4 items on a closed path of 40",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
         u"count",
         4,
         0,
         {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
         0},
        {"distance 10 on 35 stops at 30",
         {{0, 0, 0}, {35, 0, 0}},
         u"Distance",
         0,
         10,
         {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}},
         4},
        {"distance 10 on 30 takes the end",
         {{0, 0, 0}, {30, 0, 0}},
         u"distance",
         0,
         10,
         {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}},
         4},
        {"one item makes nothing", {{0, 0, 0}, {30, 0, 0}}, u"count", 1, 0, {}, 0},
        {"no distance makes nothing", {{0, 0, 0}, {30, 0, 0}}, u"distance", 0, 0, {}, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        // Two scenes, because the objects to copy and the path go into different inputs.
        Scene scene, pathScene;
        scene.Add(CreatePointObject({0, 0, 0}));
        Curve* path = AsCurve(pathScene.Add(CreatePolylineObject(c.path.data(), c.path.size())));
        ASSERT_NE(path, nullptr);
        auto factory = MakeFactory<ArrayCurveFactory>();
        factory->SetObjectListInput(0, scene.list.Get());
        ASSERT_EQ(factory->setInput(1, Variant::Dispatch(ToIVynGeomObject(path))), S_OK);
        ASSERT_EQ(factory->setInput(2, Variant::String(c.mode)), S_OK);
        if (c.items)
            factory->SetIntInput(3, c.items);
        factory->SetDoubleInput(4, c.distance);
        ASSERT_EQ(factory->setInput(5, Variant::String(u"None")), S_OK);
        ASSERT_EQ(factory->update(), S_OK);
        ExpectPoints(MadePoints(factory.Get()), c.copies);
        // The array adds copies and does not replace its source, so no originals are listed.
        EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
        if (c.numItems) {
            EXPECT_EQ(factory->numItems, c.numItems);
        }
        // In both count rows the distance was passed as 0, yet the property reads back the spacing
        // that came out of the count: 10.
        if (c.items == 4) {
            Variant distance;
            ASSERT_EQ(GetPropertyByName(factory.Get(), u"distance", &distance), S_OK);
            EXPECT_NEAR(distance.dblVal, 10, 1e-6);
        }
    }
}

TEST_F(CurveArrayFactoriesTest, TheStartIsKeptAndTheFlatModeKeepsCopiesUpright) {
    Scene scene, pathScene;
    // A vertical post at the start of a quarter circle of radius 10 about the origin.
    scene.Add(CreateLineObject({10, 0, 0}, {10, 0, 1}));
    ParamPlane frame = Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Curve* arc = AsCurve(pathScene.Add(CreateArcObject(frame, 10, 0, 90, nullptr)));
    ASSERT_NE(arc, nullptr);
    auto factory = MakeFactory<ArrayCurveFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->setInput(1, Variant::Dispatch(ToIVynGeomObject(arc))), S_OK);
    ASSERT_EQ(factory->setInput(2, Variant::String(u"count")), S_OK);
    // Three items on an open arc of 90 degrees stand 45 degrees apart, so two copies are made
    // beside the source.
    factory->SetIntInput(3, 3);
    ASSERT_EQ(factory->setInput(5, Variant::String(u"flat")), S_OK);
    ASSERT_EQ(factory->update(), S_OK);
    std::vector<CurveOrientationData> records;
    // The test never sets input 6: the update itself writes the start there, one record for the
    // one path, with the seam at the arc's beginning.
    ASSERT_TRUE(factory->GetOrientationListInput(6, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].seam, 0, 1e-9);
    const auto& made = factory->GetCreatedObjectVector();
    ASSERT_EQ(made.size(), 2u);
    // The arc runs from 0 to 90 degrees about the origin, so the first copy stands at about (7.07,
    // 7.07, 0) and the second at (0, 10, 0).
    const double angles[] = {M_PI / 4, M_PI / 2};
    for (std::size_t i = 0; i < made.size(); ++i) {
        Curve* post = AsCurve(GetGeomObjectBaseOf(made[i].Get()));
        ASSERT_NE(post, nullptr);
        EXPECT_NEAR(
            PointDistance(post->GetStartPoint(), {10 * std::cos(angles[i]), 10 * std::sin(angles[i]), 0}), 0,
            1e-6);
        // The post has length 1, so a z difference of 1 leaves no room for a tilt.
        const Point3d up = post->GetEndPoint() - post->GetStartPoint();
        EXPECT_NEAR(up.z, 1, 1e-9) << "upright";
    }
    // The drag members need the path and a picker.
    Variant result;
    EXPECT_EQ(InvokeByName(factory.Get(), u"dragOffsetFunc", DISPATCH_METHOD, nullptr, 0, &result), E_FAIL);
    // The factory above has its path and lacks only the picker; this one lacks both. Either way
    // the call fails with E_FAIL.
    auto fresh = MakeFactory<ArrayCurveFactory>();
    EXPECT_EQ(InvokeByName(fresh.Get(), u"snapFunc", DISPATCH_METHOD, nullptr, 0, &result), E_FAIL);
}

// A step of 1e-4 on a length of 1000 asks for ten million copies. The update still returns S_OK,
// so a caller learns of the refusal only from the empty result.
TEST_F(CurveArrayFactoriesTest, TooManyCopiesMakeNothing) {
    Scene scene, pathScene;
    scene.Add(CreatePointObject({0, 0, 0}));
    Curve* line = AsCurve(pathScene.Add(CreateLineObject({0, 0, 0}, {1000, 0, 0})));
    auto factory = MakeFactory<ArrayCurveFactory>();
    factory->SetObjectListInput(0, scene.list.Get());
    ASSERT_EQ(factory->setInput(1, Variant::Dispatch(ToIVynGeomObject(line))), S_OK);
    ASSERT_EQ(factory->setInput(2, Variant::String(u"distance")), S_OK);
    factory->SetDoubleInput(4, 1e-4);
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
}

// Two radii and the gap give the step: 2 × 1 + 0.5 = 2.5. The line of 10 holds four steps, so five
// gems, and unlike the curve array the one at the start is among the created objects.
TEST_F(CurveArrayFactoriesTest, GemsOfRadiusOneWithGapHalfSit2Point5Apart) {
    Scene gem, paths;
    gem.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
    // Marks each copy for MadePoints, which passes over the circle. Its height of 0.5 must come
    // through unchanged.
    gem.Add(CreatePointObject({0, 0, 0.5}));
    paths.Add(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    auto factory = MakeFactory<ArrayGemFactory>();
    // Keeps the computation in this process, so the result is there when update() returns.
    factory->asyncAllowed = false;
    factory->SetObjectListInput(0, gem.list.Get());
    factory->SetObjectListInput(1, paths.list.Get());
    factory->SetDoubleInput(2, 0.5);
    ASSERT_EQ(factory->update(), S_OK);
    ExpectPoints(MadePoints(factory.Get()),
                 {{0, 0, 0.5}, {2.5, 0, 0.5}, {5, 0, 0.5}, {7.5, 0, 0.5}, {10, 0, 0.5}});
    // The girdle gap of two frames 2.5 apart.
    ParamPlane a = Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), b = Frame({2.5, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The centres are 2.5 apart and each radius of 1 takes its share: 2.5 - 2 = 0.5.
    EXPECT_NEAR(GirdleGap(a, b, 1), 0.5, 1e-12);
    // Without a girdle, or with a negative spacing, nothing.
    factory->SetDoubleInput(2, -1);
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
}

} // namespace
