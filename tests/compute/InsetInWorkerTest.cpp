// An inset of a picked face computed in vyncompute gives what the same inset gives computed here.
#include <gtest/gtest.h>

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
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/occt/IwOcctConvert.h"

namespace {

using InsetInWorkerTest = WorkerFactoryFixture;

// The volume of the one B-rep the inset of the face by 0.2 (raised with "Outwards") makes; -1 for none.
double InsetVolume(Face* top, bool outwards, bool inWorker) {
    ComPtr<IVynGeometryFactory> made;
    EXPECT_EQ(CreateFactory(u"inset", nullptr, &made), S_OK);
    AddActiveFactory(made.Get());
    ComPtr<GeometryFactoryBase> inset(dynamic_cast<GeometryFactoryBase*>(made.Get()));
    // The one difference between the two ways of computing; the inputs below are the same for
    // both.
    inset->asyncAllowed = inWorker;
    ComPtr<ObjectList> list = CreateObjectList();
    // The list holds the face itself, not its box, yet the result measured below is the whole
    // solid.
    list->Add(ToIVynGeomObject(top));
    inset->SetObjectListInput(0, list.Get());
    inset->SetDoubleInput(1, 0.2);
    EXPECT_EQ(inset->setInput(2, Variant::String(outwards ? u"Outwards" : u"")), S_OK);
    EXPECT_EQ(inset->update(), S_OK);
    if (inWorker) {
        // A transaction of 0 would let the wait end at once, so the job has to be seen pending
        // first.
        EXPECT_NE(inset->asyncTransaction, 0u) << "the inset is sent to the factory process";
        EXPECT_TRUE(WaitFor([&] { return inset->asyncTransaction == 0; }, 30000));
    }
    const auto& created = inset->GetCreatedObjectVector();
    BRep* result = created.size() == 1 ? AsBRep(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
    // No solid here can measure -1, so a missing result fails the caller's comparison with the
    // expected volume.
    double volume = -1;
    if (result) {
        const TopoDS_Shape& shape = ToTopoDS(*result->GetIwBrep()).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        GProp_GProps props;
        BRepGProp::VolumeProperties(shape, props, 1e-9, Standard_True);
        volume = props.Mass();
    }
    // Cancelling instead of committing leaves the box in place, so the caller can pass the same
    // face again for the next run.
    inset->cancel();
    return volume;
}

TEST_F(InsetInWorkerTest, ABoxTopInsetInTheWorkerEqualsTheSameInsetHere) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 2, 2, 2));
    ASSERT_TRUE(box);
    GetGeometryDatabase()->AddObject(box.Get());
    Face* top = nullptr;
    for (Face* face : box->GetFaces()) {
        Point3d p, n;
        // The normals of an upright box have a z of 1, 0 or -1, so 0.5 separates the top from the
        // rest. This needs normals that point outwards: if the bottom's pointed up it would match
        // as well, and the last match wins.
        if (face->GetPlaneNormal(&p, &n) && n.z > 0.5)
            top = face;
    }
    ASSERT_TRUE(top);
    for (bool outwards : {false, true}) {
        SCOPED_TRACE(outwards);
        const double here = InsetVolume(top, outwards, false);
        // Moving in 0.2 from both sides leaves a square of 2 - 0.4 = 1.6, which is sunk or raised
        // by 0.2. That is 0.512 taken from or added to 8: 7.488 inwards and 8.512 outwards.
        EXPECT_NEAR(here, 8 + (outwards ? 1 : -1) * 1.6 * 1.6 * 0.2, 1e-6);
        EXPECT_NEAR(InsetVolume(top, outwards, true), here, 1e-9 * here);
    }
}

} // namespace
