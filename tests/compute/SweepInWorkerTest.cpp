// A sweep computed in the factory process (a real vyncompute child) gives what the same sweep computed
// here gives.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "TestMain.h"
#include "WorkerFactoryFixture.h"
#include "core/Log.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "kernel/occt/IwOcctConvert.h"
#include "platform/EventLoop.h"

#include <iostream>

namespace {

// Both sweeps run on one thread against the clock below. The clock is declared before the loop
// because the loop is built from it, so it is constructed first and destroyed last.
class SweepInWorkerTest : public WorkerFactoryFixture {
protected:
    // A sweep of a circle along an L polyline; asynchronous or computed here.
    ComPtr<GeometryFactoryBase> MakeSweep(bool async) {
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(CreateFactory(u"sweep", nullptr, &made), S_OK);
        AddActiveFactory(made.Get());
        ComPtr<GeometryFactoryBase> sweep(dynamic_cast<GeometryFactoryBase*>(made.Get()));
        // Set before the inputs, and the only thing in which the two sweeps differ; the rest is
        // built afresh with the same numbers on each call.
        sweep->asyncAllowed = async;
        const Point3d corner[] = {{0, 0, 0}, {10, 0, 0}, {10, 8, 3}};
        Curve* rail = CreatePolylineObject(corner, 3);
        ParamPlane plane;
        // The normal lies along x, the direction of the rail's first leg, so the circle stands
        // square to the rail at its start.
        plane.SetOriginAndNormal({0, 0, 0}, {1, 0, 0});
        Curve* profile = CreateCircleObject(plane, 1, nullptr);
        GetGeometryDatabase()->AddObject(rail);
        GetGeometryDatabase()->AddObject(profile);
        ComPtr<ObjectList> rails = CreateObjectList(), profiles = CreateObjectList();
        rails->Add(ToIVynGeomObject(rail));
        profiles->Add(ToIVynGeomObject(profile));
        // Slot 0 takes the profile and slot 1 the rail, the reverse of the order in which they are
        // made above.
        sweep->SetObjectListInput(0, profiles.Get());
        sweep->SetObjectListInput(1, rails.Get());
        sweep->setInput(5, Variant::String(u"freeform"));
        sweep->SetBoolInput(7, true);
        return sweep;
    }
    // Gives -1 unless there is exactly one created object and it is a B-rep with a kernel shape,
    // so a failed sweep cannot pass for a real volume.
    static double Volume(GeometryFactoryBase* factory) {
        const GeomObjectVector& created = factory->GetCreatedObjectVector();
        BRep* brep = created.size() == 1 ? AsBRep(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
        if (!brep || !brep->GetIwBrep())
            return -1;
        GProp_GProps props;
        // The last argument counts closed shells only, so a sweep left open does not add a volume
        // of its own.
        BRepGProp::VolumeProperties(ToTopoDS(*brep->GetIwBrep()).m_sShape, props, 1e-9, Standard_True);
        return props.Mass();
    }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
};

TEST_F(SweepInWorkerTest, TheWorkersSweepEqualsTheOneComputedHere) {
    auto here = MakeSweep(false);
    ASSERT_EQ(here->update(), S_OK);
    const double expected = Volume(here.Get());
    ASSERT_GT(expected, 0);
    here->cancel();

    auto there = MakeSweep(true);
    ASSERT_EQ(there->update(), S_OK);
    // Without this check, a sweep quietly computed here would be compared with itself and pass.
    ASSERT_NE(there->asyncTransaction, 0u) << "the update went to the worker";
    ASSERT_TRUE(WaitFor([&] { return there->asyncTransaction == 0; }, 20000));
    // The allowance is relative: a volume of 50 may differ by 5e-8.
    EXPECT_NEAR(Volume(there.Get()), expected, 1e-9 * expected);
    ASSERT_EQ(there->commit(), S_OK);
}

} // namespace
