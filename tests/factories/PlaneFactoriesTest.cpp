/*
 * Checks plane comparison and fitting on bare points, then the factories that build rectangular
 * planes, planar faces from closed curves, and caps on open boxes. Each factory test sets its
 * inputs by index, calls update, and reads the created objects back as BReps. Input that yields
 * nothing still updates with S_OK, so the tests look at the created objects as well as the result
 * code. Only the capping case goes on to commit, which is where the replaced input is deleted.
 */
#include <cmath>

#include "FactoryTestSupport.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/PlaneFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "kernel/topo/IwBrep.h"

namespace {

using PlaneFactoriesTest = FactoryTest;

template <class T> ComPtr<T> MakeFactory() {
    ComPtr<T> factory = MakeCom<T>();
    factory->Initialize(nullptr);
    return factory;
}

// Keeps one entry per created object, in the factory's order, so the size checks count objects and
// callers can index the result.
std::vector<BRep*> Created(GeometryFactoryBase* factory) {
    std::vector<BRep*> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
    return out;
}

TEST_F(PlaneFactoriesTest, PlaneArithmetic) {
    const Point3d origin(0, 0, 0), z(0, 0, 1);
    // Both planes pass through the origin, so the tilt alone decides: 0.9 degrees must still count
    // as the same plane and 1.1 must not.
    for (double degrees : {0.9, 1.1}) {
        const double a = degrees * M_PI / 180;
        EXPECT_EQ(PlanesFromPointNormals(origin, z, origin, {std::sin(a), 0, std::cos(a)}), degrees < 1)
            << degrees;
    }
    EXPECT_FALSE(PlanesFromPointNormals(origin, z, {0, 0, 0.001}, z)) << "parallel but apart";
    const Point3d collinear[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    Point3d centre, normal;
    EXPECT_FALSE(FitPlaneToPoints(collinear, 3, centre, normal));
    // The corners average to (1, 1, 5). The expected normal is +z, so a fit that returned -z would
    // fail although it describes the same plane.
    const Point3d square[] = {{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};
    ASSERT_TRUE(FitPlaneToPoints(square, 4, centre, normal));
    EXPECT_NEAR(PointDistance(centre, {1, 1, 5}), 0, 1e-12);
    EXPECT_NEAR(PointDistance(normal, {0, 0, 1}), 0, 1e-12);
}

TEST_F(PlaneFactoriesTest, RectangularPlanes) {
    auto plane = MakeFactory<PlaneFactory>();
    plane->SetCoordinateFrameInput(0, MakeWorldFrame());
    // The corner has x = 0, so the rectangle's extent shows in y and z, as 5 and 3.
    plane->SetPointInput(1, {0, 5, 3});
    ASSERT_EQ(plane->update(), S_OK);
    auto planes = Created(plane.Get());
    ASSERT_EQ(planes.size(), 1u);
    BoundingBox3d box;
    ASSERT_TRUE(planes[0]->GetBoundingBox(&box));
    EXPECT_NEAR(box.max.y - box.min.y, 5, 1e-9);
    EXPECT_NEAR(box.max.z - box.min.z, 3, 1e-9);

    auto three = MakeFactory<Plane3PtsFactory>();
    three->SetPointInput(0, {0, 0, 0});
    three->SetPointInput(1, {2, 0, 0});
    three->SetPointInput(2, {4, 0, 0});
    ASSERT_EQ(three->update(), S_OK);
    EXPECT_TRUE(three->GetCreatedObjectVector().empty()) << "collinear points fit no plane";
}

TEST_F(PlaneFactoriesTest, PlanarSurfacesFromCurvesAndCaps) {
    {
        SCOPED_TRACE("a circle inside a rectangle, and a separate square");
        ComPtr<ObjectList> list = CreateObjectList();
        std::vector<CComClassPtr<Curve>> curves;
        ParamPlane frame;
        curves.emplace_back(CreateRectangleObject(frame, 4, 3));
        frame.origin = {2, 1.5, 0};
        // The circle spans x 1 to 3 and y 0.5 to 2.5, wholly within the 4 by 3 rectangle.
        curves.emplace_back(CreateCircleObject(frame, 1, nullptr));
        frame.origin = {10, 0, 0};
        curves.emplace_back(CreateRectangleObject(frame, 1, 1));
        for (auto& curve : curves)
            list->Add(ToIVynGeomObject(curve.Get()));
        auto srf = MakeFactory<PlanarSrfFactory>();
        srf->SetObjectListInput(0, list.Get());
        ASSERT_EQ(srf->update(), S_OK);
        auto faces = Created(srf.Get());
        ASSERT_EQ(faces.size(), 2u);
        for (BRep* face : faces) {
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->GetFaces().size(), 1u);
            EXPECT_TRUE(IsValidShape(face));
        }
        // Relies on the rectangle's face coming first; its two loops are the outer boundary and
        // the circle.
        IwTArray<IwLoop*> loops;
        faces[0]->GetFaces()[0]->GetIwFace()->GetLoops(loops);
        EXPECT_EQ(loops.GetSize(), 2u) << "the circle is a hole";
        EXPECT_EQ(srf->GetRelations().size(), 2u);
    }
    {
        SCOPED_TRACE("an open box gets its top capped");
        CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 2, 3, 4));
        IwBrep* open = CopyBrep(box->GetIwBrep());
        open->DeleteFace(open->GetFace(0));
        CComClassPtr<BRep> openBox(CreateBRepObject(open, nullptr, nullptr, false));
        ASSERT_FALSE(openBox->IsManifoldSolid());
        // The box has to be in the database because its state there is checked after commit.
        GetGeometryDatabase()->AddObject(openBox.Get());
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(openBox.Get()));
        auto srf = MakeFactory<PlanarSrfFactory>();
        srf->SetObjectListInput(0, list.Get());
        ASSERT_EQ(srf->update(), S_OK);
        auto capped = Created(srf.Get());
        ASSERT_EQ(capped.size(), 1u);
        EXPECT_TRUE(capped[0]->IsManifoldSolid());
        EXPECT_TRUE(IsValidShape(capped[0]));
        // The capped box has its full volume again, 2 × 3 × 4 = 24, within one part in a million.
        EXPECT_NEAR(VolumeOf(capped[0]), 24, 24e-6);
        ASSERT_EQ(srf->GetOriginalObjectVector().size(), 1u);
        ASSERT_EQ(srf->commit(), S_OK);
        EXPECT_EQ(openBox->GetDatabaseState(), ObjectDatabaseState_Deleted);
    }
}

} // namespace
