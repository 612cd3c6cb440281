/*
 * Removes faces, control points and trimming edges from objects through DeleteFactory and checks
 * what is left. Each test builds a source in a new document, hands the picked parts to DeleteOf,
 * and then drives the factory in two steps: update() computes the remaining pieces and their
 * relation to the source, and commit() puts them into the database in place of the source. Created
 * objects and relations are therefore read between the two calls, and database states after the
 * second. Areas come from OpenCASCADE's surface properties.
 */
#include <algorithm>
#include <cmath>

#include "FactoryTestSupport.h"
#include "SolidTestSupport.h"
#include "factories/solids/DeleteFactory.h"
#include "factories/solids/PlaneFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "kernel/topo/IwBrep.h"

namespace {

using DeleteFactoryTest = FactoryTest;

// Puts faces, edges or whole curves into the one list of input 0. It does not update, so the
// caller checks the results of update() and commit() itself.
ComPtr<DeleteFactory> DeleteOf(const std::vector<GeomObjectBase*>& items) {
    ComPtr<DeleteFactory> factory = MakeCom<DeleteFactory>();
    factory->Initialize(nullptr);
    ComPtr<ObjectList> list = CreateObjectList();
    for (GeomObjectBase* item : items)
        list->Add(ToIVynGeomObject(item));
    factory->SetObjectListInput(0, list.Get());
    return factory;
}

TEST_F(DeleteFactoryTest, FacesOutOfABox) {
    struct Case {
        const char* what;
        std::vector<int> faces; // by outward normal: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z
        // The face count of each remaining piece, in the order of creation; its length is the
        // number of pieces.
        std::vector<std::size_t> pieceFaces;
        Relation_Type kind;
    };
    // One or two opposite faces leave the rest joined, 5 or 4 faces in one piece, so the box is
    // replaced one for one. Without the ring of four, the two ends no longer touch and become two
    // pieces of one face. With every face gone nothing is created, and the relation kind of that
    // row is not checked.
    const Case cases[] = {
        {"one face", {5}, {5}, Relation_ReplacesOneForOne},
        {"two opposite faces", {4, 5}, {4}, Relation_ReplacesOneForOne},
        {"a ring of four", {0, 1, 2, 3}, {1, 1}, Relation_Replaces},
        {"every face", {0, 1, 2, 3, 4, 5}, {}, Relation_Replaces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
        Db()->AddObject(box.Get());
        std::vector<GeomObjectBase*> picked;
        for (Face* face : box->GetFaces()) {
            Point3d p, n;
            ASSERT_TRUE(face->GetPlaneNormal(&p, &n));
            // The faces lie along the axes, so one component of the normal is ±1 and the others
            // are 0: that component picks the axis and the sum gives its sign. (0, 0, 1) becomes 2
            // × 2 + 1 = 5 and (0, -1, 0) becomes 2.
            const int axis = std::abs(n.x) > 0.5 ? 0 : std::abs(n.y) > 0.5 ? 1 : 2;
            const int index = 2 * axis + ((n.x + n.y + n.z) > 0 ? 1 : 0);
            if (std::find(c.faces.begin(), c.faces.end(), index) != c.faces.end())
                picked.push_back(face);
        }
        // Makes sure that each wanted side was found before the deletion is judged.
        ASSERT_EQ(picked.size(), c.faces.size());
        auto factory = DeleteOf(picked);
        ASSERT_EQ(factory->update(), S_OK);
        const auto& created = factory->GetCreatedObjectVector();
        ASSERT_EQ(created.size(), c.pieceFaces.size());
        for (std::size_t i = 0; i < created.size(); ++i) {
            BRep* piece = AsBRep(Base(created[i]));
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->GetFaces().size(), c.pieceFaces[i]);
            // At least one face is missing, so no piece can still be closed.
            EXPECT_FALSE(piece->IsManifoldSolid());
        }
        if (!created.empty()) {
            // A single relation covers all pieces, also when the box falls into two.
            ASSERT_EQ(factory->GetRelations().size(), 1u);
            EXPECT_EQ(factory->GetRelations().front().kind, c.kind);
        }
        // Counted before the commit, because created refers to the factory's own vector and not to
        // a copy.
        const std::size_t pieces = created.size();
        ASSERT_EQ(factory->commit(), S_OK);
        // The source goes even when no piece takes its place. Its state can still be read because
        // box holds a reference.
        EXPECT_EQ(box->GetDatabaseState(), ObjectDatabaseState_Deleted);
        EXPECT_EQ(Db()->GetObjects().size(), pieces);
    }
}

TEST_F(DeleteFactoryTest, SelectedControlPointsLeaveTheirCurve) {
    const Point3d points[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
    struct Case {
        const char* what;
        std::vector<std::size_t> selected;
        bool wholeSelected;
        std::size_t remaining; // 0: the curve is deleted
    };
    // Two of five points leave a curve of three. In the last row the curve is selected as well as
    // a point, and the whole curve goes, not just the point.
    const Case cases[] = {
        {"two of five", {1, 3}, false, 3},
        {"all five", {0, 1, 2, 3, 4}, false, 0},
        {"the whole curve with a point", {2}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<Curve> curve(
            CreateCurveObjectFromIwCurve(CurveFromControlPoints(points, 5, 3), nullptr, false, true));
        ASSERT_TRUE(curve);
        Db()->AddObject(curve.Get());
        curve->SetShowPoints(true);
        for (std::size_t i : c.selected)
            ASSERT_TRUE(curve->SetControlPointSelected(i, true));
        if (c.wholeSelected)
            curve->SetSelected(true);
        // The curve itself is passed, not its points: which points to remove is known only from
        // the selection made on it above.
        auto factory = DeleteOf({curve.Get()});
        ASSERT_EQ(factory->update(), S_OK);
        ASSERT_EQ(factory->commit(), S_OK);
        // The curve is never edited in place. When points remain, a new curve stands in the
        // database instead.
        EXPECT_EQ(curve->GetDatabaseState(), ObjectDatabaseState_Deleted);
        const auto objects = Db()->GetObjects();
        if (c.remaining == 0) {
            EXPECT_TRUE(objects.empty());
            continue;
        }
        ASSERT_EQ(objects.size(), 1u);
        Curve* copy = AsCurve(objects[0].Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetControlPoints().size(), c.remaining);
        // The first point is not selected in the row that gets here, so the start has to be
        // exactly the same.
        EXPECT_EQ(copy->GetStartPoint(), points[0]);
    }
}

// A planar surface made from the curves (the first the outer boundary, the others holes), committed.
CComClassPtr<BRep> PlanarSurfaceOf(const std::vector<Curve*>& curves) {
    ComPtr<PlanarSrfFactory> factory = MakeCom<PlanarSrfFactory>();
    factory->Initialize(nullptr);
    ComPtr<ObjectList> list = CreateObjectList();
    for (Curve* curve : curves) {
        GetGeometryDatabase()->AddObject(curve);
        list->Add(ToIVynGeomObject(curve));
    }
    factory->SetObjectListInput(0, list.Get());
    EXPECT_EQ(factory->update(), S_OK);
    EXPECT_EQ(factory->GetCreatedObjectVector().size(), 1u);
    // The expectation above does not stop this function, so a null result is returned, and the
    // caller's ASSERT_TRUE ends the test.
    if (factory->GetCreatedObjectVector().size() != 1)
        return {};
    // Takes a reference before the commit, so the surface does not depend on the factory, which is
    // released on return.
    CComClassPtr<BRep> brep(AsBRep(GetGeomObjectBaseOf(factory->GetCreatedObjectVector()[0].Get())));
    EXPECT_EQ(factory->commit(), S_OK);
    return brep;
}

// For surface properties the mass is the area, with holes left out: the square with its hole gives
// 100 - 6 = 94.
double AreaOf(BRep* brep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ShapeOf(brep), props);
    return props.Mass();
}

TEST_F(DeleteFactoryTest, PickedTrimmingLoops) {
    // A 10 × 10 square with a 2 × 3 rectangular hole, and a disc of radius 2 (its plane spans the disc's
    // box): hole edges remove the hole, outer edges untrim the face, some hole edges change nothing.
    struct Case {
        const char* what;
        bool disc;
        int holeEdges; // of the rectangular hole's four (-1: the outer boundary)
        bool changed;
        double area;
    };
    // Without its hole the square has the full 10 × 10 = 100. The disc of radius 2 loses its round
    // border and grows to the 4 × 4 square around it, 16. With only two of the four hole edges
    // picked, the area stays 94.
    const Case cases[] = {
        {"all hole edges remove the hole", false, 4, true, 100},
        {"two hole edges change nothing", false, 2, false, 94},
        {"the outer edge untrims the disc", true, -1, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ParamPlane frame;
        CComClassPtr<BRep> surface;
        if (c.disc) {
            surface = PlanarSurfaceOf({CreateCircleObject(frame, 2, nullptr)});
        } else {
            ParamPlane hole;
            hole.origin = {4, 3, 0};
            surface =
                PlanarSurfaceOf({CreateRectangleObject(frame, 10, 10), CreateRectangleObject(hole, 2, 3)});
        }
        ASSERT_TRUE(surface);
        const double before = AreaOf(surface.Get());
        // The hole's edges lie inside the square's border; the disc's edge is its border.
        std::vector<GeomObjectBase*> picked;
        for (Curve* edge : surface->GetEdgeCurves()) {
            BoundingBox3d box;
            ASSERT_TRUE(edge->GetBoundingBox(&box));
            // The hole spans 4 to 6 and 3 to 6, so its edges pass. Each edge of the square lies at
            // 0 or 10 in one direction and fails.
            const bool inner = box.min.x > 1 && box.max.x < 9 && box.min.y > 1 && box.max.y < 9;
            // For -1 the inner test is skipped and the limit of 99 does not bind, so every edge of
            // the disc is taken. Otherwise picking stops at the wanted number of hole edges.
            if ((c.holeEdges < 0 || inner) &&
                int(picked.size()) < std::abs(c.holeEdges == -1 ? 99 : c.holeEdges))
                picked.push_back(edge);
        }
        auto factory = DeleteOf(picked);
        ASSERT_EQ(factory->update(), S_OK);
        const auto& created = factory->GetCreatedObjectVector();
        // Edges that change nothing are no error: the update succeeds and creates no object.
        ASSERT_EQ(created.size(), c.changed ? 1u : 0u);
        if (!c.changed) {
            EXPECT_NEAR(before, c.area, 1e-9 * c.area);
            continue;
        }
        BRep* result = AsBRep(Base(created[0]));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(IsValidShape(result));
        ASSERT_EQ(result->GetFaces().size(), 1u);
        // One loop is left in both changed rows: the square's border once the hole's loop is gone,
        // or the new border of the untrimmed disc.
        EXPECT_EQ(result->GetIwBrep()->GetFace(0)->GetLoopCount(), 1u);
        EXPECT_NEAR(AreaOf(result), c.area, 1e-6 * c.area);
        ASSERT_EQ(factory->GetRelations().size(), 1u);
        EXPECT_EQ(factory->GetRelations().front().kind, Relation_ReplacesOneForOne);
        ASSERT_EQ(factory->commit(), S_OK);
        EXPECT_EQ(surface->GetDatabaseState(), ObjectDatabaseState_Deleted);
    }
}

} // namespace
