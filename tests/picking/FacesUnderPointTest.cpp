// The faces under a snap location: a Cen snap on a hole's edge names the face the hole is cut into, and
// the surface normal straight snap needs exactly one face (or one selected face) under the base point.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GC_MakeCircle.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "PickerTestSupport.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/FacesUnderPoint.h"
#include "kernel/IwContext.h"
#include "kernel/exchange/HwShapeDelivery.h"

namespace {

using FacesUnderPointTest = PickerTest;

// A 10 x 10 square plate at z = 0 with a hole of radius 2 around (5, 5).
BRep* PlateWithHole() {
    BRepBuilderAPI_MakeWire outer(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)),
                                  BRepBuilderAPI_MakeEdge(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)),
                                  BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)),
                                  BRepBuilderAPI_MakeEdge(gp_Pnt(0, 10, 0), gp_Pnt(0, 0, 0)));
    BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), outer.Wire());
    gp_Circ hole(gp_Ax2(gp_Pnt(5, 5, 0), gp::DZ()), 2);
    TopoDS_Wire inner = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(hole)).Wire();
    inner.Reverse();
    face.Add(inner);
    return CreateBRepObject(HwBrepFromShape(GetKernelContext(), face.Face()), nullptr, nullptr, false);
}

TEST_F(FacesUnderPointTest, CentreOfAHoleNamesThePlate) {
    BRep* plate = Add(PlateWithHole());
    ASSERT_NE(plate, nullptr);
    ASSERT_EQ(plate->GetFaces().size(), 1u);
    Curve* circle = nullptr;
    for (Curve* edge : plate->GetEdgeCurves())
        if (!edge->GetCentreSnaps().empty() || edge->GetSegment(0)->GetShape() == CurveShape_Arc)
            circle = edge;
    ASSERT_NE(circle, nullptr);
    const ObjectSnapInfo cen(0, circle->GetSegment(0)->GetScriptInterface(), kSnapParameterNotComputed,
                             ObjectSnap_Cen, {5, 5, 0});
    const std::vector<FaceUnderPoint> faces = CollectFacesUnderPoint({cen});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].face, plate->GetFaces()[0]);
    EXPECT_TRUE(faces[0].hasUV);
}

TEST_F(FacesUnderPointTest, NormalStraightSnapNeedsOneFace) {
    BRep* box = Add(CreateBoxObject(ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 4, 4, 4));
    ASSERT_NE(box, nullptr);
    // The edge along x at y = 0, z = 4: between the top and the front face.
    Curve* edge = nullptr;
    for (Curve* e : box->GetEdgeCurves()) {
        const Point3d a = e->GetStartPoint(), b = e->GetEndPoint();
        if (std::fabs(a.y) < 1e-9 && std::fabs(b.y) < 1e-9 && std::fabs(a.z - 4) < 1e-9 &&
            std::fabs(b.z - 4) < 1e-9)
            edge = e;
    }
    ASSERT_NE(edge, nullptr);
    const ObjectSnapInfo mid(0, edge->GetSegment(0)->GetScriptInterface(), kSnapParameterNotComputed,
                             ObjectSnap_Mid, {2, 0, 4});
    EXPECT_EQ(CollectFacesUnderPoint({mid}).size(), 2u);

    Point3d normal;
    EXPECT_FALSE(SurfaceNormalUnderPoint({mid}, {2, 0, 4}, &normal)) << "two faces, neither selected";
    for (Face* face : box->GetFaces()) {
        Point3d p, n;
        if (face->GetPlaneNormal(&p, &n) && std::fabs(std::fabs(n.z) - 1) < 1e-9 && std::fabs(p.z - 4) < 1e-9)
            face->SetFlag(GeomObjectFlag_Selected, true);
    }
    ASSERT_TRUE(SurfaceNormalUnderPoint({mid}, {2, 0, 4}, &normal)) << "the selected top face";
    normal.Normalize();
    ExpectNear(normal, {0, 0, 1}, 1e-9);
}

} // namespace
