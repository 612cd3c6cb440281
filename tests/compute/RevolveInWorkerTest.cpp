// A revolve computed in the factory process (a real vyncompute child) comes back as the same faces of
// revolution the same revolve computed here gives.
#include <gtest/gtest.h>

#include <cmath>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "TestMain.h"
#include "WorkerFactoryFixture.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "kernel/occt/IwOcctConvert.h"
#include "platform/EventLoop.h"

namespace {

// Builds the same revolve twice, once computed here and once in the worker, and compares the
// volume, area and validity of the two previews. Each build adds its own copy of the profile to
// the document, so the second run does not depend on what the first did to its source. The first
// result is reduced to plain numbers and then cancelled; the second is committed, which shows that
// a reply from the worker can be kept.
class RevolveInWorkerTest : public WorkerFactoryFixture {
protected:
    // A wavy profile from the axis out and back up, turned 250 degrees about z with its ends capped.
    ComPtr<GeometryFactoryBase> MakeRevolve(bool async) {
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(CreateFactory(u"revolve", nullptr, &made), S_OK);
        AddActiveFactory(made.Get());
        ComPtr<GeometryFactoryBase> revolve(dynamic_cast<GeometryFactoryBase*>(made.Get()));
        revolve->asyncAllowed = async;
        // The profile starts and ends on the z axis, so the turned faces close there. A full turn
        // would enclose about 79.2, and 250 of 360 degrees leaves about 55.
        const Point3d points[] = {{0, 0, 0}, {3, 0, 0}, {2, 0, 1.5}, {3.5, 0, 3}, {0, 0, 4}};
        Curve* profile = CreatePolylineObject(points, 5);
        GetGeometryDatabase()->AddObject(profile);
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(profile));
        revolve->SetObjectListInput(0, list.Get());
        revolve->SetPointInput(1, {0, 0, 0});
        revolve->SetPointInput(2, {0, 0, 1});
        revolve->SetDoubleInput(3, 250);
        // A turn of less than 360 degrees leaves two open ends; without the caps there would be no
        // closed shell to measure.
        revolve->SetBoolInput(4, true);
        return revolve;
    }
    struct Measures {
        double volume = -1, area = -1;
        bool valid = false;
    };
    static Measures MeasuresOf(GeometryFactoryBase* factory) {
        Measures m;
        const GeomObjectVector& created = factory->GetCreatedObjectVector();
        BRep* brep = created.size() == 1 ? AsBRep(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
        if (!brep || !brep->GetIwBrep())
            return m;
        const TopoDS_Shape& shape = ToTopoDS(*brep->GetIwBrep()).m_sShape;
        // The OCCT calls add to what the properties object already holds, so volume and area each
        // need their own.
        GProp_GProps volume, surface;
        BRepGProp::VolumeProperties(shape, volume, 1e-9, Standard_True);
        BRepGProp::SurfaceProperties(shape, surface, 1e-9);
        m.volume = volume.Mass(), m.area = surface.Mass();
        // Stays false when the function returns early, and that is how a missing result shows up
        // in the test.
        m.valid = BRepCheck_Analyzer(shape).IsValid();
        return m;
    }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
};

TEST_F(RevolveInWorkerTest, TheWorkersRevolveEqualsTheOneComputedHere) {
    auto here = MakeRevolve(false);
    ASSERT_EQ(here->update(), S_OK);
    const Measures expected = MeasuresOf(here.Get());
    // The sign of the volume follows the orientation of the shape, so the size is tested. The
    // tolerance below uses the absolute value for the same reason, since a negative tolerance
    // could never be met.
    ASSERT_GT(std::abs(expected.volume), 0);
    EXPECT_TRUE(expected.valid);
    here->cancel();

    auto there = MakeRevolve(true);
    ASSERT_EQ(there->update(), S_OK);
    ASSERT_NE(there->asyncTransaction, 0u) << "the update went to the worker";
    ASSERT_TRUE(WaitFor([&] { return there->asyncTransaction == 0; }, 20000));
    const Measures got = MeasuresOf(there.Get());
    EXPECT_TRUE(got.valid);
    EXPECT_NEAR(got.volume, expected.volume, 1e-9 * std::abs(expected.volume));
    EXPECT_NEAR(got.area, expected.area, 1e-9 * expected.area);
    ASSERT_EQ(there->commit(), S_OK);
}

} // namespace
