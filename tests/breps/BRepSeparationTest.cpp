// Separation of kernel B-reps into solids and connected open pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"

namespace {

// Builds small kernel B-reps (boxes, square sheets and a three-face shell), hands them to the
// separation and face-copy functions, and checks the face counts, solids and owners of the pieces.
// The builders return raw pointers, so ownership passes along with the result: Merged deletes each
// part it has absorbed, and the table test deletes the returned pieces. Later tests cover plane
// detection on box faces, a sphere and a tilted NURBS plane, and copying faces picked from two
// B-rep objects.
IwAxis2Placement FrameAt(double x, double y, double z) {
    return IwAxis2Placement(IwPoint3d(x, y, z), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
}

// Failures are reported with EXPECT, because ASSERT does a bare return and won't compile in a
// function that returns a pointer.
IwBrep* Box(double x) {
    IwBrep* brep = new IwBrep(GetKernelContext(), 0.001);
    EXPECT_EQ(IwPrimitiveCreation(brep).CreateBox(FrameAt(x, 0, 0), 1, 1, 1), IW_SUCCESS);
    return brep;
}

IwBrep* Sheet(double x, double z) {
    return IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 0.001, 1, 1, FrameAt(x, 0, z));
}

// Merges every later B-rep into the first.
IwBrep* Merged(std::vector<IwBrep*> parts) {
    // The first part becomes the result and the others are deleted once merged, so callers must
    // not keep pointers to them. The list must not be empty, since parts[0] is read unchecked.
    for (size_t i = 1; i < parts.size(); ++i) {
        EXPECT_EQ(parts[0]->MergeBrep(parts[i]), IW_SUCCESS);
        delete parts[i];
    }
    return parts[0];
}

// Counts lamina edges, those bounding a single face. A closed box has none, so the table test
// demands zero before it counts a piece as a solid.
size_t NakedEdges(const IwBrep* brep) {
    size_t n = 0;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        n += brep->GetEdge(i)->IsLamina() ? 1 : 0;
    return n;
}

// Three square sheets sharing the edge from (0, 0, 0) to (1, 0, 0): along +y, along -y and up along z.
IwBrep* ThreeFacesOnOneEdge() {
    BRep_Builder builder;
    auto vertex = [](double x, double y, double z) {
        return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Vertex();
    };
    TopoDS_Vertex a = vertex(0, 0, 0), b = vertex(1, 0, 0);
    // Built once and reused in all three wires, so the faces share one topological edge. An edge
    // made per face would merely coincide with the others in space.
    TopoDS_Edge common = BRepBuilderAPI_MakeEdge(a, b).Edge();
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    const gp_Vec sides[3] = {gp_Vec(0, 1, 0), gp_Vec(0, -1, 0), gp_Vec(0, 0, 1)};
    for (const gp_Vec& side : sides) {
        // The far corners are b and a shifted by the side vector: for (0, 0, 1), c is (1, 0, 1)
        // and d is (0, 0, 1).
        TopoDS_Vertex c = vertex(1, side.Y(), side.Z()), d = vertex(0, side.Y(), side.Z());
        // The edges run a-b, b-c, c-d, d-a, each starting at the vertex where the last one ended,
        // which closes the wire.
        BRepBuilderAPI_MakeWire wire(common, BRepBuilderAPI_MakeEdge(b, c).Edge(),
                                     BRepBuilderAPI_MakeEdge(c, d).Edge(),
                                     BRepBuilderAPI_MakeEdge(d, a).Edge());
        builder.Add(shell, BRepBuilderAPI_MakeFace(wire.Wire(), true).Face());
    }
    IwBrep* brep = FromTopoDS(GetKernelContext(), shell);
    size_t shared = 0;
    // A failed conversion skips the loop, so shared stays 0 and the check below reports it instead
    // of a null pointer being followed.
    for (size_t i = 0; brep && i < brep->GetEdgeCount(); ++i) {
        IwTArray<IwFace*> faces;
        brep->GetEdge(i)->GetFaces(faces);
        // The nine outer edges bound one face each, so the common edge alone should count.
        shared += faces.GetSize() == 3 ? 1 : 0;
    }
    EXPECT_EQ(shared, 1u) << "one edge bounds all three faces";
    return brep;
}

// One row of the table. The plain function pointer takes lambdas without captures, and each input
// is built when its row runs.
struct SeparationCase {
    const char* name;
    IwBrep* (*make)();
    // Face counts of the pieces, sorted.
    std::vector<size_t> faces;
    size_t solids;
};

TEST(SeparateBRep, SplitsIntoSolidsAndConnectedSheets) {
    // Parts are placed 5 apart with sides of 1, so merged parts never touch. In the last row an
    // edge shared by three faces doesn't hold them together: three single sheets are expected.
    const SeparationCase cases[] = {
        {"box", [] { return Box(0); }, {6}, 1},
        {"two sheets",
         [] {
             return Merged({Sheet(0, 0), Sheet(5, 0)});
         },
         {1, 1},
         0},
        {"box and sheet",
         [] {
             return Merged({Box(0), Sheet(5, 0)});
         },
         {1, 6},
         1},
        {"two boxes",
         [] {
             return Merged({Box(0), Box(5)});
         },
         {6, 6},
         2},
        {"three faces on one edge", ThreeFacesOnOneEdge, {1, 1, 1}, 0},
    };
    for (const SeparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        IwBrep* input = c.make();
        ASSERT_TRUE(input);
        std::vector<IwBrep*> pieces;
        SeparateBRep(input, pieces);
        std::vector<size_t> faces;
        size_t solids = 0;
        for (IwBrep* piece : pieces) {
            faces.push_back(piece->GetFaceCount());
            // The && binds before the ?:, so a piece adds 1 when it is a manifold solid and also
            // has no naked edge.
            solids += piece->IsManifoldSolid() && NakedEdges(piece) == 0 ? 1 : 0;
        }
        // Sorting makes the comparison independent of the order of the pieces: "box and sheet"
        // merges 6 faces, then 1, but expects {1, 6}.
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(solids, c.solids);
        if (c.faces.size() == 1 && c.solids == 1) {
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_EQ(pieces[0], input) << "a single solid comes back itself";
        }
        // The input isn't deleted separately: for a single solid it is the piece itself, and a
        // second delete would free it twice.
        for (IwBrep* piece : pieces)
            delete piece;
    }
}

TEST(SeparateBRep, NullAppendsNothing) {
    std::vector<IwBrep*> pieces;
    // A null input must leave the list as it was, here empty.
    SeparateBRep(nullptr, pieces);
    EXPECT_TRUE(pieces.empty());
}

TEST(BRepBuilding, CopiedFacesKeepTheirSharedEdges) {
    IwBrep* box = Box(0);
    // Face 0 is listed twice on purpose; the copy must still hold two faces, not three.
    IwBrep* two = CopyFacesToNewBRep(box, {box->GetFace(0), box->GetFace(1), box->GetFace(0)});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->GetFaceCount(), 2u);
    EXPECT_DOUBLE_EQ(two->GetTolerance(), box->GetTolerance());
    std::vector<std::vector<IwFace*>> groups;
    CollectConnectedFaceGroups(two, groups);
    // Two faces of a box either share an edge (one group) or lie opposite (two groups).
    size_t shared = two->GetEdgeCount() < 8 ? 1 : 2;
    // Each square face has 4 edges, so two faces lying apart have 8 edges and two neighbours have
    // 7. The edge count therefore predicts the number of groups, whichever faces the box numbers 0
    // and 1.
    EXPECT_EQ(groups.size(), shared);
    delete two;
    delete box;
}

} // namespace

namespace {

TEST(SurfaceTests, PlanarFacesGiveTheirPlane) {
    IwBrep* box = Box(0);
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        IwVector3d point, normal;
        ASSERT_TRUE(IsPlanarFace(box->GetFace(i), &point, &normal));
        // A unit normal along one axis, through the face.
        double big = std::max({std::abs(normal.x), std::abs(normal.y), std::abs(normal.z)});
        // Both checks are needed: (1, 1, 0) has a largest component of 1 but a length of about
        // 1.41. Together they leave just the axis directions.
        EXPECT_NEAR(big, 1, 1e-9);
        EXPECT_NEAR(std::sqrt(normal.Dot(normal)), 1, 1e-9);
    }
    delete box;

    IwBrep* sphere = new IwBrep(GetKernelContext(), 0.001);
    ASSERT_EQ(IwPrimitiveCreation(sphere).CreateSphere(1, 0, 360, FrameAt(0, 0, 0)), IW_SUCCESS);
    for (size_t i = 0; i < sphere->GetFaceCount(); ++i)
        EXPECT_FALSE(IsPlanarFace(sphere->GetFace(i), nullptr, nullptr));
    delete sphere;
    EXPECT_FALSE(IsPlanarFace(nullptr, nullptr, nullptr));

    // A NURBS plane tilted about x: the normal is the cross product of the axes.
    IwBSplineSurface* nurbs =
        NewPlaneSurface(GetKernelContext(), {1, 2, 3}, {1, 0, 0}, {0, 0.6, 0.8}, 4, 2, IwExtent2d());
    ASSERT_TRUE(nurbs);
    IwVector3d point, normal;
    ASSERT_TRUE(IsPlanarBSplineSurface(nurbs, &point, &normal));
    // (1, 0, 0) x (0, 0.6, 0.8) is (0, -0.8, 0.6), already of unit length. The absolute value
    // accepts either sign of the normal.
    EXPECT_NEAR(std::abs(normal.Dot(IwVector3d(0, -0.8, 0.6))), 1, 1e-9);
    // The returned point may lie anywhere on the plane, so its offset from (1, 2, 3) is tested for
    // being perpendicular to the normal.
    EXPECT_NEAR((point - IwVector3d(1, 2, 3)).Dot(normal), 0, 1e-9);
    delete nurbs;
}

} // namespace

namespace {

// Faces picked from two B-rep objects come back as the pieces of each owner, the first owner's first.
TEST(SeparateBRep, PickedFacesAreCopiedPerOwner) {
    CComClassPtr<BRep> near(CreateBRepObject(Box(0), nullptr, nullptr, true));
    CComClassPtr<BRep> far(CreateBRepObject(Box(10), nullptr, nullptr, true));
    ASSERT_TRUE(near && far);
    // Two faces of the near box that share no edge, one of the far box.
    Face* a = near->GetFaces()[0];
    Face* b = nullptr;
    // A candidate touches a when one of its edge curves has a on either side. On a box this rules
    // out a itself and its four neighbours, leaving the opposite face.
    for (Face* candidate : near->GetFaces()) {
        bool touches = candidate == a;
        for (Curve* curve : candidate->GetEdgeCurves())
            touches = touches || curve->GetFace1() == a || curve->GetFace2() == a;
        if (!touches)
            b = candidate;
    }
    ASSERT_TRUE(b);
    std::vector<IwBrep*> pieces;
    // The picks alternate between owners and end with a null, so the result shows both the
    // grouping by owner and the skipping of null. Since a and b share no edge, they give two
    // pieces despite their common owner.
    CopyFacesToSeparateBReps({a, far->GetFaces()[2], b, nullptr}, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i]->GetFaceCount(), 1u) << i;
        IwExtent3d box;
        ASSERT_EQ(pieces[i]->CalculateBoundingBox(box), IW_SUCCESS);
        // Only the far box, placed at x = 10, reaches past 9, so the third piece alone may pass
        // this test.
        EXPECT_EQ(box.GetMin().x >= 9, i == 2) << i;
        delete pieces[i];
    }
    // The sources keep their faces.
    EXPECT_EQ(near->GetIwBrep()->GetFaceCount(), 6u);
}

} // namespace
