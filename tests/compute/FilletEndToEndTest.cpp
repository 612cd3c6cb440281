// A fillet computed in vyncompute gives what the same fillet gives computed here.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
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
#include "geometry/ObjectKinds.h"
#include "kernel/occt/IwOcctConvert.h"
#include "platform/EventLoop.h"
#include "platform/TimerQueue.h"

#include <iostream>

namespace {

// Runs one fillet twice on the same box, first in this process and then in the worker, and
// compares volume and face count. Both runs go through one helper that differs only in whether the
// factory may work asynchronously, so a mismatch points at the trip through the worker. The helper
// cancels after measuring, which leaves the box uncommitted to either result and usable for the
// next run.
class FilletEndToEndTest : public WorkerFactoryFixture {
protected:
    // The fillet of every edge of the box by radius 1.5: its volume and face count.
    static bool Fillet(BRep* box, bool inWorker, double& volume, size_t& faces) {
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(CreateFactory(u"fillet", nullptr, &made), S_OK);
        AddActiveFactory(made.Get());
        ComPtr<GeometryFactoryBase> fillet(dynamic_cast<GeometryFactoryBase*>(made.Get()));
        fillet->asyncAllowed = inWorker;
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(box));
        fillet->SetObjectListInput(0, list.Get());
        fillet->SetDoubleInput(3, 1.5);
        EXPECT_EQ(fillet->update(), S_OK);
        if (inWorker) {
            // Proves that a job is really pending; otherwise the second run could be computed here
            // and the comparison would show nothing.
            EXPECT_NE(fillet->asyncTransaction, 0u) << "the fillet is sent to the factory process";
            EXPECT_TRUE(WaitFor([&] { return fillet->asyncTransaction == 0; }, 30000));
        }
        // The result is read from the preview, so this has to come after the wait and before the
        // cancel.
        const auto& created = fillet->GetCreatedObjectVector();
        BRep* result = created.size() == 1 ? AsBRep(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
        if (!result)
            return false;
        const TopoDS_Shape& shape = ToTopoDS(*result->GetIwBrep()).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        GProp_GProps props;
        BRepGProp::VolumeProperties(shape, props, 1e-9, Standard_True);
        volume = props.Mass();
        faces = result->GetFaces().size();
        fillet->cancel();
        return true;
    }
};

TEST_F(FilletEndToEndTest, ABoxFilletedInTheWorkerEqualsTheSameFilletedHere) {
    ParamPlane frame;
    CComClassPtr<BRep> box(CreateBoxObject(frame, 10, 10, 10));
    ASSERT_TRUE(box);
    GetGeometryDatabase()->AddObject(box.Get());
    double here = 0, there = 0;
    size_t facesHere = 0, facesThere = 0;
    ASSERT_TRUE(Fillet(box.Get(), false, here, facesHere));
    ASSERT_TRUE(Fillet(box.Get(), true, there, facesThere));
    EXPECT_NEAR(there, here, 1e-9 * here);
    EXPECT_EQ(facesThere, facesHere);
    // A box with every edge rounded has its 6 flat faces, 12 edge strips and 8 corner patches: 26.
    EXPECT_EQ(facesHere, 26u);
    // Rounding convex edges removes material. With spherical corners the volume is about 946.6, so
    // a result of 1000 would mean the box came back unchanged.
    EXPECT_LT(here, 1000);
}

} // namespace
