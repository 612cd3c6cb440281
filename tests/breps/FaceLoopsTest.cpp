// Loops of faces: the outer boundary and the holes, as edge-curve lists and through the script list.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include "com/Variant.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Builds one planar face with a square hole and checks that its two loops are reported alike by
// the C++ edge-curve lists, the naked-edge list and the script list. The lists handed out through
// pointers are COM objects, which the test releases after reading their length.
TopoDS_Wire Square(double lo, double hi) {
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(lo, lo, 0), gp_Pnt(hi, lo, 0), gp_Pnt(hi, hi, 0),
                                       gp_Pnt(lo, hi, 0), true);
    return polygon.Wire();
}

// A 10 x 10 square with a 2 x 2 square hole.
CComClassPtr<BRep> SquareWithHole() {
    BRepBuilderAPI_MakeFace maker(Square(0, 10), true);
    // Square runs the same way round for both sizes, so the inner wire is reversed: a hole must
    // run against the outer boundary to cut material away. Reversed returns a general shape, hence
    // the cast back to a wire.
    maker.Add(TopoDS::Wire(Square(4, 6).Reversed()));
    IwBrep* brep = FromTopoDS(GetKernelContext(), maker.Face());
    return CComClassPtr<BRep>(CreateBRepObject(brep, nullptr, nullptr, false));
}

TEST(FaceLoops, FaceWithAHoleHasTwoLoops) {
    CComClassPtr<BRep> brep = SquareWithHole();
    ASSERT_TRUE(brep);
    ASSERT_EQ(brep->GetFaces().size(), 1u);
    Face* face = brep->GetFaces()[0];
    auto loops = face->GetLoopEdgeCurves();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].size(), 4u);
    EXPECT_EQ(loops[1].size(), 4u);
    EXPECT_TRUE(face->HasDisplayMeshes());
    // The hole's edges are naked too.
    std::int32_t naked = 0;
    IVynObjectList* list = nullptr;
    ASSERT_EQ(face->getNakedEdges(&list), S_OK);
    list->get_length(&naked);
    list->Release();
    // Four outer edges plus four around the hole.
    EXPECT_EQ(naked, 8);

    IVynList* scriptLoops = nullptr;
    ASSERT_EQ(face->getLoops(&scriptLoops), S_OK);
    std::int32_t count = 0;
    scriptLoops->get_length(&count);
    EXPECT_EQ(count, 2);
    scriptLoops->Release();
    // A missing output pointer is answered with an error code.
    EXPECT_EQ(face->getLoops(nullptr), E_POINTER);
}

} // namespace
