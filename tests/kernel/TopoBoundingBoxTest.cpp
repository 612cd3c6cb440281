// The box of a B-rep, kept between edits: it follows an edit of a vertex, stays through a tolerance edit,
// and a copy starts with the same box and goes on by itself.
#include <gtest/gtest.h>

#include <memory>

#include <BRepPrimAPI_MakeBox.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

IwExtent3d BoxOf(const IwBrep& crBrep) {
    IwExtent3d box;
    EXPECT_EQ(crBrep.CalculateBoundingBox(box), IW_SUCCESS);
    return box;
}

void ExpectBox(const IwExtent3d& crBox, const IwPoint3d& crMin, const IwPoint3d& crMax) {
    EXPECT_NEAR(crBox.GetMin().x, crMin.x, 1e-12);
    EXPECT_NEAR(crBox.GetMin().y, crMin.y, 1e-12);
    EXPECT_NEAR(crBox.GetMin().z, crMin.z, 1e-12);
    EXPECT_NEAR(crBox.GetMax().x, crMax.x, 1e-12);
    EXPECT_NEAR(crBox.GetMax().y, crMax.y, 1e-12);
    EXPECT_NEAR(crBox.GetMax().z, crMax.z, 1e-12);
}

} // namespace

TEST(TopoBoundingBox, KeptUntilTheNextEdit) {
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(10, 20, 30).Shape()));
    ASSERT_TRUE(brep);
    ExpectBox(BoxOf(*brep), {0, 0, 0}, {10, 20, 30});

    // A copy has the same points, so the same box, and goes on by itself.
    std::unique_ptr<IwBrep> copy(brep->Copy(GetKernelContext()));
    ExpectBox(BoxOf(*copy), {0, 0, 0}, {10, 20, 30});

    // Tolerances do not enter the box.
    KeepImageThroughToleranceEdit(*brep, [&] {
        for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
            brep->GetEdge(i)->SetTolerance(0.01);
    });
    ExpectBox(BoxOf(*brep), {0, 0, 0}, {10, 20, 30});

    // A vertex moved out: the box takes it in (the edges' curves stay where they were).
    IwVertex* far = nullptr;
    for (size_t i = 0; i < brep->GetVertexCount(); ++i)
        if (brep->GetVertex(i)->GetPoint().x > 5 && brep->GetVertex(i)->GetPoint().y > 10 &&
            brep->GetVertex(i)->GetPoint().z > 15)
            far = brep->GetVertex(i);
    ASSERT_TRUE(far);
    far->SetPoint({12, 20, 30});
    ExpectBox(BoxOf(*brep), {0, 0, 0}, {12, 20, 30});
    // The copy made before keeps its own.
    ExpectBox(BoxOf(*copy), {0, 0, 0}, {10, 20, 30});
}
