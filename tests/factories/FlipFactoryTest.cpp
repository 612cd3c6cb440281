// The flip factory: reversed free curves, open B-reps turned over (normals measured by OpenCASCADE),
// closed solids and edge curves left alone.
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "FactoryTestSupport.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/FlipFactory.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

using FlipFactoryTest = FactoryTest;

// The outward normal of each face at its parameter midpoint, in face order.
std::vector<Point3d> FaceNormals(BRep* brep) {
    // The explorer visits the faces in the shape's own order, so entry i of two results names the
    // same face only as long as the flip keeps that order.
    std::vector<Point3d> normals;
    for (TopExp_Explorer x(ShapeOf(brep), TopAbs_FACE); x.More(); x.Next()) {
        const TopoDS_Face& face = TopoDS::Face(x.Current());
        double u0, u1, v0, v1;
        // UVBounds gives the parameter rectangle of the trimmed face. The faces measured here are
        // box rectangles, so the middle of that rectangle lies inside the face.
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        gp_Pnt p;
        gp_Vec n;
        // BRepGProp_Face takes the face's orientation into account, so a face that is merely
        // marked reversed gives the opposite normal although its surface is unchanged. The
        // vector's length is the local area element, hence the Normalize below.
        BRepGProp_Face(face).Normal((u0 + u1) / 2, (v0 + v1) / 2, p, n);
        n.Normalize();
        normals.emplace_back(n.X(), n.Y(), n.Z());
    }
    return normals;
}

// Whether each face counts as reversed for the display (the shell's connectivity reading), in face order.
std::vector<bool> DisplayReversed(BRep* brep) {
    const IwBrep* kernel = brep->GetIwBrep();
    // The result is searched by face. A face with no entry counts as not reversed, which gives
    // exactly one flag for each kernel face and lets two B-reps be compared index by index.
    const auto reversed = CollectTwoSidedFaces(kernel);
    std::vector<bool> out;
    for (std::size_t i = 0; i < kernel->GetFaceCount(); ++i) {
        const auto found = reversed.find(kernel->GetFace(i));
        out.push_back(found != reversed.end() && found->second);
    }
    return out;
}

// Runs flip on the objects and commits; the created objects.
std::vector<GeomObjectBase*> Flip(const std::vector<GeomObjectBase*>& objects) {
    ComPtr<FlipFactory> flip = MakeCom<FlipFactory>();
    flip->Initialize(nullptr);
    ComPtr<ObjectList> list = CreateObjectList();
    for (GeomObjectBase* object : objects)
        list->Add(ToIVynGeomObject(object));
    flip->SetObjectListInput(0, list.Get());
    EXPECT_EQ(flip->update(), S_OK);
    // The created objects are read between update and commit.
    std::vector<GeomObjectBase*> made;
    for (const auto& object : flip->GetCreatedObjectVector())
        made.push_back(GetGeomObjectBaseOf(object.Get()));
    // Created and original objects must pair up one to one. For input that is left alone both
    // lists have to be empty, so this holds in those cases too.
    EXPECT_EQ(flip->GetOriginalObjectVector().size(), made.size());
    EXPECT_EQ(flip->commit(), S_OK);
    return made;
}

// Wraps an OpenCASCADE shape as a document object. It has to be in the database, since Flip
// commits and the result takes the source's place there.
BRep* AddBRep(const TopoDS_Shape& shape) {
    BRep* brep = CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false);
    GetGeometryDatabase()->AddObject(brep);
    return brep;
}

// Flips an open shell and a lone face once and then again: one flip must negate each normal, two
// must restore it. A closed solid and its edge curves must come back with nothing made.
TEST_F(FlipFactoryTest, OpenBRepsTurnOverAndBackWhileClosedSolidsStay) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    BRepBuilderAPI_Sewing sewing;
    int faces = 0;
    // Stops after five of the box's six faces, so the sewn shell keeps a hole and is no closed
    // solid.
    for (TopExp_Explorer x(box, TopAbs_FACE); x.More() && faces < 5; x.Next(), ++faces)
        sewing.Add(x.Current());
    sewing.Perform();
    TopoDS_Face single;
    // Each pass overwrites the last, which leaves the final face of the box: a B-rep without any
    // neighbouring face to take an orientation from.
    for (TopExp_Explorer x(box, TopAbs_FACE); x.More(); x.Next())
        single = TopoDS::Face(x.Current());
    for (const TopoDS_Shape& shape : {sewing.SewedShape(), TopoDS_Shape(single)}) {
        Db()->BeginNewDocument();
        BRep* open = AddBRep(shape);
        // Closed solids are left alone, so a closed shape here would void the rest of the loop.
        ASSERT_FALSE(open->IsManifoldSolid());
        const std::vector<Point3d> before = FaceNormals(open);
        const std::vector<bool> shownBefore = DisplayReversed(open);
        std::vector<GeomObjectBase*> once = Flip({open});
        ASSERT_EQ(once.size(), 1u);
        BRep* flipped = AsBRep(once[0]);
        ASSERT_NE(flipped, nullptr);
        const std::vector<Point3d> after = FaceNormals(flipped);
        ASSERT_EQ(after.size(), before.size());
        // Unit normals are compared, so a face that failed to turn would be off by a distance of
        // 2, far beyond the 1e-9 allowed.
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(PointDistance(after[i], -before[i]), 0, 1e-9)
                << i << ": " << before[i].x << " " << before[i].y << " " << before[i].z << " / " << after[i].x
                << " " << after[i].y << " " << after[i].z;
        // The display turns every face round too.
        const std::vector<bool> shownAfter = DisplayReversed(flipped);
        ASSERT_EQ(shownAfter.size(), shownBefore.size());
        for (std::size_t i = 0; i < shownBefore.size(); ++i)
            EXPECT_NE(shownAfter[i], shownBefore[i]) << i;
        // The second flip takes the committed result of the first.
        std::vector<GeomObjectBase*> twice = Flip({flipped});
        ASSERT_EQ(twice.size(), 1u);
        const std::vector<Point3d> back = FaceNormals(AsBRep(twice[0]));
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(PointDistance(back[i], before[i]), 0, 1e-9) << i;
    }
    Db()->BeginNewDocument();
    BRep* solid = AddBRep(box);
    EXPECT_TRUE(Flip({solid}).empty());
    // Its edge curves, picked as sub-objects, are not flipped either.
    std::vector<GeomObjectBase*> edges(solid->GetEdgeCurves().begin(), solid->GetEdgeCurves().end());
    // An empty list would also make nothing, and the check below would then prove nothing.
    ASSERT_FALSE(edges.empty());
    EXPECT_TRUE(Flip(edges).empty());
}

TEST_F(FlipFactoryTest, AFreeCurveReversesSegmentBySegment) {
    // The sides measure 3, 4 and the square root of 10. Being unequal, they let a change in any
    // one of them show in the total length.
    const Point3d points[] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 1}};
    Curve* curve = CreatePolylineObject(points, 4);
    Db()->AddObject(curve);
    std::vector<GeomObjectBase*> made = Flip({curve});
    ASSERT_EQ(made.size(), 1u);
    Curve* reversed = AsCurve(made[0]);
    ASSERT_NE(reversed, nullptr);
    ASSERT_EQ(reversed->GetSegmentCount(), 3u);
    EXPECT_EQ(reversed->GetStartPoint(), Point3d(0, 4, 1));
    EXPECT_EQ(reversed->GetEndPoint(), Point3d(0, 0, 0));
    EXPECT_NEAR(reversed->GetLength(), curve->GetLength(), 1e-12);
    // The first segment is the old last one, reversed.
    const IwExtent1d first = reversed->GetSegment(0)->GetDomain();
    // The upper end of segment 0's domain, used as a parameter of the whole curve, is its first
    // inner corner. That was the third input point, (3, 4, 0).
    EXPECT_NEAR(PointDistance(reversed->EvaluatePoint(first.GetMax()), {3, 4, 0}), 0, 1e-12);
    // The flipped curve replaced the original in the document.
    bool kept = false;
    // Only addresses are compared: the original must no longer be among the document's objects
    // after the commit inside Flip.
    for (const auto& object : Db()->GetObjects())
        kept |= object.Get() == curve;
    EXPECT_FALSE(kept);
}

} // namespace
