// The user's case across both processes: a rectangle extruded into a box here, a boolean difference of two
// boxes computed in vyncompute, its reply shown as the preview, and the commit leaving one valid solid in
// one undo step.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "TestMain.h"
#include "WorkerFactoryFixture.h"
#include "core/Log.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/UndoManager.h"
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
#include "platform/TimerQueue.h"

#include <iostream>

namespace {

// Drives factories as a command would: name a factory, set its inputs by slot, update to get a
// preview, then commit. Two boxes are extruded and committed first, so that the undo record opened
// afterwards holds nothing but the difference. The fixture's event loop takes the clock by
// reference in its initializer, so the clock has to be declared before it.
class ExtrudeBooleanEndToEndTest : public WorkerFactoryFixture {
protected:
    static ComPtr<GeometryFactoryBase> Make(const char16_t* name) {
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(CreateFactory(name, nullptr, &made), S_OK);
        AddActiveFactory(made.Get());
        return ComPtr<GeometryFactoryBase>(dynamic_cast<GeometryFactoryBase*>(made.Get()));
    }
    static ComPtr<ObjectList> ListOf(GeomObjectBase* object) {
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(object));
        return list;
    }
    // A w × h rectangle at the origin extruded by d, committed.
    static BRep* ExtrudedBox(const Point3d& origin, double w, double h, double d) {
        ParamPlane frame;
        frame.origin = origin;
        CComClassPtr<Curve> rectangle(CreateRectangleObject(frame, w, h));
        GetGeometryDatabase()->AddObject(rectangle.Get());
        ComPtr<GeometryFactoryBase> extrude = Make(u"extrude");
        extrude->SetObjectListInput(0, ListOf(rectangle.Get()).Get());
        extrude->SetDoubleInput(2, d);
        EXPECT_EQ(extrude->update(), S_OK);
        EXPECT_EQ(extrude->GetCreatedObjectVector().size(), 1u);
        // The expectation above records a failure but does not leave the function, so this check
        // keeps the indexing below from reaching into an empty vector.
        if (extrude->GetCreatedObjectVector().size() != 1)
            return nullptr;
        BRep* box = AsBRep(GetGeomObjectBaseOf(extrude->GetCreatedObjectVector()[0].Get()));
        EXPECT_EQ(extrude->commit(), S_OK);
        return box;
    }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
};

TEST_F(ExtrudeBooleanEndToEndTest, ABoxCutByABoxInTheWorkerCommitsOneValidSolidInOneUndoStep) {
    CComClassPtr<BRep> base(ExtrudedBox({0, 0, 0}, 10, 10, 10));
    CComClassPtr<BRep> cutter(ExtrudedBox({5, 5, 5}, 10, 10, 10));
    ASSERT_TRUE(base && cutter);
    ASSERT_TRUE(base->IsManifoldSolid());

    UndoManager& undo = GetUndoManager();
    // Counted after both extrusions are committed, so the one extra step expected at the end can
    // come only from the boolean.
    const std::size_t undoBefore = undo.GetUndoCount();
    undo.BeginCommandRecord();
    ComPtr<GeometryFactoryBase> difference = Make(u"booleandifference");
    ASSERT_TRUE(difference->asyncAllowed);
    difference->SetObjectListInput(0, ListOf(base.Get()).Get());
    difference->SetObjectListInput(1, ListOf(cutter.Get()).Get());
    ASSERT_EQ(difference->update(), S_OK);
    // Zero also means that no job is pending. Without this check the wait below would succeed at
    // once for a difference that was never sent.
    ASSERT_NE(difference->asyncTransaction, 0u) << "the difference is sent to the factory process";
    ASSERT_TRUE(WaitFor([&] { return difference->asyncTransaction == 0; }, 30000));
    ASSERT_EQ(difference->GetCreatedObjectVector().size(), 1u) << "the reply is the preview";
    EXPECT_TRUE(base->IsHidden());
    EXPECT_TRUE(cutter->IsHidden());

    ASSERT_EQ(difference->commit(), S_OK);
    undo.EndCommandRecord(u"Boolean difference");
    EXPECT_EQ(undo.GetUndoCount(), undoBefore + 1);

    std::vector<BRep*> solids;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (BRep* brep = AsBRep(object.Get()))
            solids.push_back(brep);
    // Hiding the operands is enough for the preview but not here: after the commit both must be
    // gone from the object list. The rectangles do not disturb the count because they are curves.
    ASSERT_EQ(solids.size(), 1u);
    const TopoDS_Shape& shape = ToTopoDS(*solids[0]->GetIwBrep()).m_sShape;
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    GProp_GProps props;
    // The last argument counts closed shells only, so a result with a gap would measure 0 instead
    // of an arbitrary volume.
    BRepGProp::VolumeProperties(shape, props, 1e-9, Standard_True);
    // The cubes span 0 to 10 and 5 to 15 on each axis and share a 5 × 5 × 5 corner: 1000 - 125 =
    // 875, checked to one part in a million.
    EXPECT_NEAR(props.Mass(), 875, 875e-6);
}

} // namespace
