// Vertex-uses, made when asked for: one per edge-use, at the vertex the use starts from, also after an
// edit moved that start.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <BRepPrimAPI_MakeBox.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Every edge-use has one vertex-use at its start vertex, and each vertex lists exactly the uses of the
// edge-uses starting there.
void ExpectVertexusesMatchStarts(const IwBrep& crBrep) {
    std::set<const IwVertexuse*> fromEdgeuses;
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        const IwEdge* pEdge = crBrep.GetEdge(i);
        for (size_t k = 0; k < pEdge->GetEdgeuseCount(); ++k) {
            const IwEdgeuse* pUse = pEdge->GetEdgeuse(k);
            IwVertexuse* pVertexuse = pUse->GetVertexuse();
            ASSERT_NE(pVertexuse, nullptr);
            EXPECT_EQ(pUse->GetVertexuse(), pVertexuse) << "made once";
            EXPECT_EQ(pVertexuse->GetVertex(), pUse->GetStartVertex());
            EXPECT_EQ(pVertexuse->GetEdgeuse(), pUse);
            fromEdgeuses.insert(pVertexuse);
        }
    }
    std::set<const IwVertexuse*> fromVertices;
    for (size_t i = 0; i < crBrep.GetVertexCount(); ++i) {
        const IwVertex* pVertex = crBrep.GetVertex(i);
        IwTArray<IwVertexuse*> uses;
        pVertex->GetVertexuses(uses);
        EXPECT_EQ(pVertex->GetPrimaryVertexuse(), uses.GetSize() ? uses[0] : nullptr);
        for (IwVertexuse* pUse : uses) {
            EXPECT_EQ(pUse->GetVertex(), pVertex);
            EXPECT_TRUE(fromVertices.insert(pUse).second) << "listed twice";
        }
    }
    EXPECT_EQ(fromVertices, fromEdgeuses);
}

TEST(TopoVertexuseTest, AskedFromVerticesFirst) {
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(1, 2, 3).Shape()));
    IwTArray<IwVertexuse*> uses;
    pBrep->GetVertex(0)->GetVertexuses(uses);
    EXPECT_EQ(uses.GetSize(), 6u); // three edges, two uses leaving the corner on each
    ExpectVertexusesMatchStarts(*pBrep);
}

TEST(TopoVertexuseTest, FollowStartsMovedBySplittingAnEdge) {
    std::unique_ptr<IwBrep> pBrep(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(1, 2, 3).Shape()));
    ExpectVertexusesMatchStarts(*pBrep); // made before the split
    IwEdge* pEdge = pBrep->GetEdge(0);
    IwVertex* pVertex = nullptr;
    IwEdge* pNewEdge = nullptr;
    ASSERT_EQ(pBrep->MakeVertexSplitEdge(pEdge, pEdge->GetInterval().GetMid(), pVertex, pNewEdge),
              IW_SUCCESS);
    ExpectVertexusesMatchStarts(*pBrep);
    IwTArray<IwVertexuse*> uses;
    pVertex->GetVertexuses(uses);
    EXPECT_EQ(uses.GetSize(), 4u); // the two halves, two uses leaving the new vertex on each
}

} // namespace
