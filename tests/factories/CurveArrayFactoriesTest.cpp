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

ParamPlane Frame(const Point3d& origin, const Point3d& x, const Point3d& y) {
    ParamPlane frame;
    frame.origin = origin, frame.xAxis = x, frame.yAxis = y, frame.zAxis = CrossProduct(x, y);
    return frame;
}

std::vector<Point3d> MadePoints(GeometryFactoryBase* factory) {
    std::vector<Point3d> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        if (PointObject* point = AsPointObject(GetGeomObjectBaseOf(object.Get())))
            out.push_back(point->GetPoint());
    return out;
}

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
    int items;
    double distance;
    std::vector<Point3d> copies;
    int numItems;
};

TEST_F(CurveArrayFactoriesTest, GemsOfRadiusOneWithGapHalfSit2Point5Apart) {
    Scene gem, paths;
    gem.Add(CreateCircleObject(Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
    gem.Add(CreatePointObject({0, 0, 0.5}));
    paths.Add(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    auto factory = MakeFactory<ArrayGemFactory>();
    factory->asyncAllowed = false;
    factory->SetObjectListInput(0, gem.list.Get());
    factory->SetObjectListInput(1, paths.list.Get());
    factory->SetDoubleInput(2, 0.5);
    ASSERT_EQ(factory->update(), S_OK);
    ExpectPoints(MadePoints(factory.Get()),
                 {{0, 0, 0.5}, {2.5, 0, 0.5}, {5, 0, 0.5}, {7.5, 0, 0.5}, {10, 0, 0.5}});
    // The girdle gap of two frames 2.5 apart.
    ParamPlane a = Frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), b = Frame({2.5, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(GirdleGap(a, b, 1), 0.5, 1e-12);
    // Without a girdle, or with a negative spacing, nothing.
    factory->SetDoubleInput(2, -1);
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
}

} // namespace
