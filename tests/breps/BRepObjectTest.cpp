// B-rep and face objects: primitives, sub-objects, edge lists, display meshes, copies and lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BRepRef = CComClassPtr<BRep>;

// The count starts at -1, so a get_length that fails without writing it can't pass for an empty
// list. The list is only read here; releasing it is left to the caller.
int ListLength(IVynObjectList* list) {
    std::int32_t n = -1;
    EXPECT_EQ(list->get_length(&n), S_OK);
    return n;
}

// The lengths of the script edge lists (all, joined, naked, seam).
template <class Object> std::array<int, 4> EdgeListLengths(Object* object) {
    // A table of member pointers lets one loop serve both BRep and Face, which offer the four
    // getters with the same signature. The order is relied on outside: tests pick single entries
    // by index, [1] for joined edges and [2] for naked ones.
    HRESULT(Object::*members[4])
    (IVynObjectList**) = {&Object::getEdges, &Object::getJoinedEdges, &Object::getNakedEdges,
                          &Object::getSeamEdges};
    std::array<int, 4> lengths{};
    for (int i = 0; i < 4; ++i) {
        // Each getter hands out a list whose reference belongs to the caller, so it is released in
        // the same pass, once its length has been taken.
        IVynObjectList* list = nullptr;
        EXPECT_EQ((object->*members[i])(&list), S_OK);
        lengths[i] = ListLength(list);
        list->Release();
    }
    return lengths;
}

struct BoxCounter : DisplayGeometryVisitor {
    int chunks = 0;
    bool VisitPoints(const Point3d*, std::size_t) override { return true; }
    bool VisitPolyline(const Point3d*, std::size_t) override { return true; }
    // Only chunks that hold vertices count, so a face that delivers just an empty chunk does not
    // help to reach the expected number.
    bool VisitFaceMesh(const DisplayMeshChunk& chunk) override {
        chunks += chunk.vertexCount > 0 ? 1 : 0;
        return true;
    }
};

// The sizes 1, 2 and 3 differ so that swapped axes would show in the bounds. Six faces with four
// edges each, every edge shared by two, give 6 * 4 / 2 = 12 edges, all joined.
TEST(BRepPrimitives, BoxHasTwelveJoinedEdgesAndSixMeshedFaces) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetKind(), GeomObject_BRep);
    ASSERT_EQ(box->GetEdgeCurves().size(), 12u);
    ASSERT_EQ(box->GetFaces().size(), 6u);
    EXPECT_EQ(EdgeListLengths(box.Get()), (std::array<int, 4>{12, 12, 0, 0}));
    for (Face* face : box->GetFaces()) {
        EXPECT_EQ(face->GetOwnerObject(), box.Get());
        EXPECT_TRUE(face->HasDisplayMeshes());
        EXPECT_EQ(EdgeListLengths(face), (std::array<int, 4>{4, 4, 0, 0}));
        // A face without holes has one loop. The size is asserted before loops[0] is read, since
        // an empty result would otherwise be indexed out of range.
        auto loops = face->GetLoopEdgeCurves();
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_EQ(loops[0].size(), 4u);
    }
    // Every edge curve lies between two distinct faces.
    for (size_t i = 0; i < box->GetEdgeCurves().size(); ++i) {
        Curve* curve = box->GetEdgeCurves()[i];
        // A fresh vector for each edge keeps the faces of one curve from being counted with those
        // of the next.
        std::vector<Face*> faces;
        CollectFacesOfEdgeCurve(curve, faces);
        ASSERT_EQ(faces.size(), 2u);
        // The order in which the two faces are collected is not fixed by this test: either may be
        // the curve's first face, as long as the pair is the same.
        EXPECT_TRUE((faces[0] == curve->GetFace1() && faces[1] == curve->GetFace2()) ||
                    (faces[1] == curve->GetFace1() && faces[0] == curve->GetFace2()));
        EXPECT_EQ(curve->GetOwnerBRep(), box.Get());
        // The stored edge index must equal the curve's position in GetEdgeCurves.
        EXPECT_EQ(curve->GetEdgeIndex(), static_cast<int>(i));
        ASSERT_TRUE(curve->GetFace1() && curve->GetFace2());
        EXPECT_NE(curve->GetFace1(), curve->GetFace2());
    }
    BoundingBox3d bounds;
    ASSERT_TRUE(box->GetBoundingBox(&bounds));
    EXPECT_NEAR(bounds.min.x, 0, 1e-9);
    EXPECT_NEAR(bounds.max.x, 1, 1e-9);
    EXPECT_NEAR(bounds.max.y, 2, 1e-9);
    EXPECT_NEAR(bounds.max.z, 3, 1e-9);
    BoxCounter counter;
    EXPECT_TRUE(box->VisitDisplayGeometry(counter));
    // This is a lower bound because a face's mesh may come in more than one chunk; six faces give
    // at least one filled chunk each.
    EXPECT_GE(counter.chunks, 6);
}

// A B-rep whose faces have no display meshes yet (as read from a file) is boxed by its faces, not by its
// edges alone: a sphere's only edge is a half meridian.
TEST(BRepPrimitives, BoxWithoutMeshesHoldsTheFaces) {
    IwBrep* kernel = new IwBrep(GetKernelContext(), 1e-5);
    ASSERT_EQ(IwPrimitiveCreation(kernel).CreateSphere(15, 0, 360, IwAxis2Placement()), IW_SUCCESS);
    // One empty mesh list per face is passed in, which leaves the faces unmeshed, as the loop
    // below confirms before the bounds are asked for.
    std::vector<DisplayMeshList> none(kernel->GetFaceCount());
    CComClassPtr<BRep> sphere(CreateBRepObject(kernel, nullptr, &none, true));
    ASSERT_TRUE(sphere);
    for (Face* face : sphere->GetFaces())
        EXPECT_FALSE(face->HasDisplayMeshes());
    BoundingBox3d bounds;
    ASSERT_TRUE(sphere->GetBoundingBox(&bounds));
    // The upper corner is negated so that one set of checks serves both: (15, 15, 15) becomes
    // (-15, -15, -15). Bounds taken from the half meridian alone would fail, as that arc lies in a
    // plane through the axis and reaches only one side of it, giving extents of 30, 15 and 0
    // instead of 30 each way.
    for (const Point3d& corner : {bounds.min, bounds.max * -1.0}) {
        EXPECT_NEAR(corner.x, -15, 1e-3);
        EXPECT_NEAR(corner.y, -15, 1e-3);
        EXPECT_NEAR(corner.z, -15, 1e-3);
    }
}

// Signed sizes with the corners expected for them. Only x and y of the corners are compared below.
struct SizeCase {
    double w, h;
    Point3d min, max;
};

TEST(BRepPrimitives, PlaneWithNegativeSizesRunsBackAlongTheAxis) {
    const SizeCase cases[] = {
        {2, 3, {0, 0, 0}, {2, 3, 0}},
        {-2, 3, {-2, 0, 0}, {0, 3, 0}},
        {-2, -3, {-2, -3, 0}, {0, 0, 0}},
    };
    BaseParamPlane<double> frame;
    // A negative size must still give ordered bounds: a width of -2 spans x from -2 to 0, so the
    // minimum is the far end and the maximum stays at the frame's origin.
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        BRepRef plane(CreatePlaneObject(frame, c.w, c.h));
        ASSERT_TRUE(plane);
        ASSERT_EQ(plane->GetFaces().size(), 1u);
        // A lone rectangle has no neighbouring face, so all four edges are naked and none is
        // joined.
        EXPECT_EQ(EdgeListLengths(plane.Get()), (std::array<int, 4>{4, 0, 4, 0}));
        BoundingBox3d bounds;
        ASSERT_TRUE(plane->GetBoundingBox(&bounds));
        EXPECT_NEAR(bounds.min.x, c.min.x, 1e-9);
        EXPECT_NEAR(bounds.min.y, c.min.y, 1e-9);
        EXPECT_NEAR(bounds.max.x, c.max.x, 1e-9);
        EXPECT_NEAR(bounds.max.y, c.max.y, 1e-9);
    }
}

// One size that is too small is enough for a refusal, whether it comes first, as for the cone, or
// second, as for the cylinder. The results are compared as raw pointers because a refusal leaves
// nothing to release.
TEST(BRepPrimitives, TooSmallSizesGiveNothing) {
    BaseParamPlane<double> frame;
    EXPECT_EQ(CreateSphereObject(frame, 1e-13), nullptr);
    EXPECT_EQ(CreateCylinderObject(frame, 1, 1e-13), nullptr);
    EXPECT_EQ(CreateConeObject(frame, 1e-13, 1), nullptr);
    // NaN needs its own case: every ordered comparison with it is false, so a check written only
    // as "size below the minimum" would let it through.
    EXPECT_EQ(CreateSphereObject(frame, std::nan("")), nullptr);
    EXPECT_EQ(CreateBRepObject(nullptr, nullptr, nullptr, false), nullptr);
}

TEST(BRepPrimitives, RoundSolidsHaveMeshedFaces) {
    BaseParamPlane<double> frame;
    BRepRef solids[] = {BRepRef(CreateSphereObject(frame, 1)), BRepRef(CreateCylinderObject(frame, 1, 2)),
                        BRepRef(CreateConeObject(frame, 1, 2))};
    for (const BRepRef& solid : solids) {
        ASSERT_TRUE(solid);
        ASSERT_FALSE(solid->GetFaces().empty());
        for (Face* face : solid->GetFaces())
            EXPECT_TRUE(face->HasDisplayMeshes());
        // Index 2 is the naked list. Seams are not checked here, since round faces may close on
        // themselves.
        EXPECT_EQ(EdgeListLengths(solid.Get())[2], 0) << "a closed solid has no naked edge";
    }
}

TEST(BRepFaces, BoxFaceNormalsPointOutward) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 2, 2, 2));
    ASSERT_TRUE(box);
    const Point3d centre(1, 1, 1);
    for (Face* face : box->GetFaces()) {
        Point3d point, normal;
        ASSERT_TRUE(face->GetPlaneNormal(&point, &normal));
        // Being planar and having exactly one snap are established first, because the snap is read
        // by index afterwards.
        EXPECT_TRUE(face->IsPlanar());
        // The square's centre snap is the face's centre.
        ASSERT_EQ(face->GetLoopCentreSnaps().size(), 1u);
        BoundingBox3d faceBox;
        ASSERT_TRUE(face->GetBoundingBox(&faceBox));
        // For an axis-aligned square the middle of its bounding box is its centre, which gives a
        // reference value that does not depend on the snap code.
        const Point3d middle = (faceBox.min + faceBox.max) * 0.5;
        EXPECT_LT((face->GetLoopCentreSnaps()[0].point - middle).Length(), 1e-6);
        EXPECT_EQ(face->GetLoopCentreSnaps()[0].object, face->GetScriptInterface());
        // Each face of this cube lies at distance 1 from the centre. On the top, (x, y, 2) - (1,
        // 1, 1) dotted with (0, 0, 1) is 1 whatever x and y are, so any point of the plane will
        // do. An inward normal would give -1, and one that is not of unit length another value.
        EXPECT_NEAR((point - centre).Dot(normal), 1, 1e-9) << "the normal leaves the box";
    }
}

TEST(BRepSubObjects, WalkVisitsEdgeCurvesWithTheirSegmentsThenFaces) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1));
    ASSERT_TRUE(box);
    std::vector<GeomObjectBase*> order;
    // The walk is stateless for the caller: each object leads to the next until null. The limit of
    // 1000 ends a walk that runs in a circle, which then fails the uniqueness check below instead
    // of hanging the test.
    for (GeomObjectBase* o = box->GetFirstSubObject(); o && order.size() < 1000; o = box->GetNextSubObject(o))
        order.push_back(o);
    std::set<GeomObjectBase*> unique(order.begin(), order.end());
    EXPECT_EQ(unique.size(), order.size());
    size_t curves = 0, faces = 0;
    bool faceSeen = false;
    for (GeomObjectBase* o : order) {
        if (o->GetKind() == GeomObject_Face) {
            faceSeen = true;
            ++faces;
        } else {
            EXPECT_FALSE(faceSeen) << "edge curves and segments come before the faces";
            // The comparison adds 1 for a curve and 0 for a segment, so segments are checked for
            // their place in the order but not counted.
            curves += o->GetKind() == GeomObject_Curve;
        }
    }
    EXPECT_EQ(curves, 12u);
    EXPECT_EQ(faces, 6u);
    EXPECT_EQ(AsFace(order.back()), box->GetFaces().back());
    EXPECT_EQ(AsBRep(box.Get()), box.Get());
    EXPECT_EQ(AsFace(box.Get()), nullptr);
    EXPECT_EQ(QueryBRep(box->GetScriptInterface()), box.Get());
    EXPECT_EQ(GetFaceOwnerBRep(box->GetFaces()[0]), box.Get());

    // Hit testing and the selection lock reach every edge curve and face through the walk.
    EXPECT_EQ(box->setHitTest(VARIANT_FALSE), S_OK);
    // Both settings are made on the box alone and then read back from the objects gathered above.
    // Curve segments are left out of that check.
    box->SetSelectionLocked(true);
    for (GeomObjectBase* o : order)
        if (o->GetKind() != GeomObject_CurveSegment) {
            EXPECT_FALSE(o->IsHitTestOn());
            EXPECT_TRUE(o->TestFlag(GeomObjectFlag_SelectionLock));
        }
}

TEST(BRepCopies, CloneSharesNoKernelDataAndKeepsMeshes) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1));
    ASSERT_TRUE(box);
    box->SetName(u"crate");
    IVynGeomObject* copy = nullptr;
    ASSERT_EQ(box->clone(&copy), S_OK);
    // The pointer is used only while copy holds its reference, so every check on the clone comes
    // before the Release below.
    BRep* clone = QueryBRep(copy);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->GetIwBrep(), box->GetIwBrep());
    EXPECT_EQ(clone->GetName(), u"crate");
    // The name is carried over, but the clone has the null id and so does not pass for an object
    // already identified.
    EXPECT_EQ(clone->GetId(), GUID_NULL);
    ASSERT_EQ(clone->GetFaces().size(), 6u);
    for (Face* face : clone->GetFaces())
        EXPECT_TRUE(face->HasDisplayMeshes());
    copy->Release();
    // A null out pointer is answered with an error code, not dereferenced.
    EXPECT_EQ(box->clone(nullptr), E_POINTER);
}

TEST(BRepCopies, TransformedCopyMovesGeometryAndMeshes) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1));
    ASSERT_TRUE(box);
    Matrix4d move = Matrix4d::Translation(Point3d(10, 0, 0));
    CComClassPtr<GeomObjectBase> out;
    box->CreateTransformedCopy(move, move, &out);
    BRep* moved = AsBRep(out.Get());
    ASSERT_TRUE(moved);
    BoundingBox3d bounds;
    ASSERT_TRUE(moved->GetBoundingBox(&bounds));
    EXPECT_NEAR(bounds.min.x, 10, 1e-6);
    EXPECT_NEAR(bounds.max.x, 11, 1e-6);
    // The faces are checked one by one as well as the whole: a face whose bounds were left at the
    // old place would start at x = 0 and fail.
    for (Face* face : moved->GetFaces()) {
        ASSERT_TRUE(face->GetBoundingBox(&bounds));
        EXPECT_GE(bounds.min.x, 10 - 1e-4);
    }
}

TEST(BRepCopies, MirroredCopiesKeepOutwardNormals) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 2, 2, 2));
    ASSERT_TRUE(box);
    CComClassPtr<GeomObjectBase> out;
    // The mirror plane is x = 5, so x becomes 10 - x: the box from 0 to 2 lands on 8 to 10, and
    // its centre (1, 1, 1) on (9, 1, 1).
    box->CreateMirroredCopy(Point3d(5, 0, 0), Point3d(1, 0, 0), &out);
    BRep* mirrored = AsBRep(out.Get());
    ASSERT_TRUE(mirrored);
    BoundingBox3d bounds;
    ASSERT_TRUE(mirrored->GetBoundingBox(&bounds));
    EXPECT_NEAR(bounds.min.x, 8, 1e-6);
    EXPECT_NEAR(bounds.max.x, 10, 1e-6);
    const Point3d centre(9, 1, 1);
    ASSERT_EQ(mirrored->GetFaces().size(), 6u);
    for (Face* face : mirrored->GetFaces()) {
        Point3d point, normal;
        ASSERT_TRUE(face->GetPlaneNormal(&point, &normal));
        // A reflection reverses handedness, so mirroring the surfaces without correcting their
        // orientation would turn the normals inward. The face at x = 2 with normal +x must end at
        // x = 8 with normal -x: (8 - 9) * -1 = 1.
        EXPECT_NEAR((point - centre).Dot(normal), 1, 1e-6) << "the normal leaves the box";
    }
}

TEST(BRepCopies, MirroredSheetKeepsItsEdgesAndMeshes) {
    BRepRef sheet(CreatePlaneObject(BaseParamPlane<double>(), 2, 3));
    ASSERT_TRUE(sheet);
    CComClassPtr<GeomObjectBase> out;
    // Mirroring at x = 0 moves the sheet from 0..2 to -2..0. An open sheet has no inside to orient
    // it by, so its normal is compared directly with that of the source.
    sheet->CreateMirroredCopy(Point3d(0, 0, 0), Point3d(1, 0, 0), &out);
    BRep* mirrored = AsBRep(out.Get());
    ASSERT_TRUE(mirrored);
    ASSERT_EQ(mirrored->GetFaces().size(), 1u);
    EXPECT_TRUE(mirrored->GetFaces()[0]->HasDisplayMeshes());
    EXPECT_EQ(EdgeListLengths(mirrored), (std::array<int, 4>{4, 0, 4, 0}));
    BoundingBox3d bounds;
    ASSERT_TRUE(mirrored->GetBoundingBox(&bounds));
    EXPECT_NEAR(bounds.min.x, -2, 1e-6);
    EXPECT_NEAR(bounds.max.x, 0, 1e-6);
    // The mirror image of a normal along +z is along +z: the turned surface shows its other side.
    Point3d point, normal;
    ASSERT_TRUE(mirrored->GetFaces()[0]->GetPlaneNormal(&point, &normal));
    EXPECT_NEAR(normal.z, 1, 1e-9);
    ASSERT_TRUE(sheet->GetFaces()[0]->GetPlaneNormal(&point, &normal));
    EXPECT_NEAR(normal.z, 1, 1e-9);
    // The mesh carries normals of its own, so they are checked apart from the plane's normal; the
    // two must agree on the side that is shown.
    for (const DisplayMeshChunk& chunk : *mirrored->GetFaces()[0]->GetDisplayMeshes())
        for (uint32_t i = 0; i < chunk.vertexCount; ++i)
            EXPECT_NEAR(chunk.vertices[i].nz, 1, 1e-6);
}

TEST(BRepLifetime, FaceHeldByScriptOutlivesItsOwner) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1));
    ASSERT_TRUE(box);
    // The face and the edge curve get references of their own before the box is let go; the plain
    // pointers in the box's lists would not keep them alive.
    CComClassPtr<Face> face(box->GetFaces()[0]);
    CComClassPtr<Curve> edge(box->GetEdgeCurves()[0]);
    // Assigning an empty reference drops the test's hold on the box. From here on the parts must
    // answer without an owner: null for it, and Deleted as the face's reported state.
    box = BRepRef();
    EXPECT_EQ(face->GetOwnerObject(), nullptr);
    EXPECT_EQ(face->GetReportedDatabaseState(), ObjectDatabaseState_Deleted);
    EXPECT_EQ(edge->GetOwnerBRep(), nullptr);
    std::vector<Face*> faces;
    CollectFacesOfEdgeCurve(edge.Get(), faces);
    EXPECT_TRUE(faces.empty()) << "an edge curve without owner has no faces";
    // The kernel face stays valid through the shared holder.
    ASSERT_TRUE(face->GetIwFace());
    EXPECT_EQ(face->GetLoopEdgeCurves().size(), 1u);
    // Index 1 is the joined list. Inside the box all four edges of this face were joined; that
    // answer depends on the owner, so it falls to 0 although the loop can still be read.
    EXPECT_EQ(EdgeListLengths(face.Get())[1], 0) << "edges of an ownerless face are not joined";
}

} // namespace

namespace {

// The mirrored copy's mesh lies mirrored, its normals point out of the box and its triangles wind
// counter-clockwise seen from outside.
TEST(BRepCopies, MirroredMeshesAreMirrored) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 2, 2, 2));
    ASSERT_TRUE(box);
    CComClassPtr<GeomObjectBase> out;
    box->CreateMirroredCopy(Point3d(5, 0, 0), Point3d(1, 0, 0), &out);
    BRep* mirrored = AsBRep(out.Get());
    ASSERT_TRUE(mirrored);
    const Point3d centre(9, 1, 1);
    size_t triangles = 0;
    for (const Face* face : mirrored->GetFaces()) {
        ASSERT_TRUE(face->HasDisplayMeshes());
        for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes()) {
            for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
                const DisplayVertex& v = chunk.vertices[i];
                EXPECT_GE(v.x, 8 - 1e-5);
                EXPECT_LE(v.x, 10 + 1e-5);
                // Each vertex lies on a face at distance 1 from the centre, so an outward unit
                // normal gives 1, for example (-1, y, z) dotted with (-1, 0, 0). The bound just
                // under 0.99 leaves room for rounding, while an inward normal gives -1.
                EXPECT_GT((Point3d(v.x, v.y, v.z) - centre).Dot(Point3d(v.nx, v.ny, v.nz)), 0.99 - 1e-5);
            }
            // Testing t + 2 keeps all three index reads within the chunk. The triangle count runs
            // on across chunks and faces.
            for (uint32_t t = 0; t + 2 < chunk.indexCount; t += 3, ++triangles) {
                const DisplayVertex& a = chunk.vertices[chunk.indices[t]];
                const DisplayVertex& b = chunk.vertices[chunk.indices[t + 1]];
                const DisplayVertex& c = chunk.vertices[chunk.indices[t + 2]];
                const Point3d n = CrossProduct(Point3d(b.x - a.x, b.y - a.y, b.z - a.z),
                                               Point3d(c.x - a.x, c.y - a.y, c.z - a.z));
                // The cross product of two sides points to where the corners run
                // counter-clockwise. Moving the vertices by a reflection without swapping two
                // indices of each triangle would make this negative; a triangle without area gives
                // 0 and fails too.
                EXPECT_GT(n.Dot(Point3d(a.nx, a.ny, a.nz)), 0);
            }
        }
    }
    // Six square faces need at least two triangles each. This also keeps the test from passing
    // when the loops above had nothing to check.
    EXPECT_GE(triangles, 12u);
}

// The database state reaches the edge curves; the faces report their owner's.
TEST(BRepSubObjects, DatabaseStateReachesEdgeCurves) {
    BRepRef box(CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1));
    ASSERT_TRUE(box);
    // The edge curves are asked for their own stored state, so the box has to pass the change on
    // to them.
    box->SetDatabaseState(ObjectDatabaseState_Deleted);
    for (const Curve* curve : box->GetEdgeCurves())
        EXPECT_EQ(curve->GetDatabaseState(), ObjectDatabaseState_Deleted);
    EXPECT_EQ(box->GetFaces()[0]->GetReportedDatabaseState(), ObjectDatabaseState_Deleted);
    // The state is changed a second time to show that the curves follow every change, not just the
    // step to Deleted.
    box->SetDatabaseState(ObjectDatabaseState_Unattached);
    EXPECT_EQ(box->GetEdgeCurves()[0]->GetDatabaseState(), ObjectDatabaseState_Unattached);
}

} // namespace

namespace {

// A surface folded along an interior knot becomes two faces joined along the fold.
TEST(BRepPrimitives, SurfacesKinkedAlongAKnotSplitIntoFaces) {
    auto* surface = new IwBSplineSurface(GetKernelContext());
    // With degree 1, the number of knots less two is the number of control points: 5 - 2 = 3 along
    // u and 4 - 2 = 2 along v. The single interior knot at 0.5 makes the surface merely continuous
    // there, which allows the fold.
    const double uKnots[5] = {0, 0, 0.5, 1, 1};
    const double vKnots[4] = {0, 0, 1, 1};
    // Three columns in u: a fold of 90 degrees at the middle one.
    const double net[18] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1};
    // The net runs along u first: three points of 3 doubles make a row of 9, and two rows make 18.
    // The first row goes from (0, 0, 0) to (1, 0, 0) and up to (1, 0, 1), so the turn lies at the
    // middle column.
    ASSERT_EQ(surface->SetExpert(1, 1, 0, 0, 5, uKnots, 4, vKnots, false, 3, 9, net), IW_SUCCESS);
    BRepRef folded(CreateBRepObjectFromSurface(surface));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->GetFaces().size(), 2u);
    EXPECT_EQ(EdgeListLengths(folded.Get())[1], 1) << "one joined edge along the fold";

    // A smooth surface stays one face.
    BRepRef plane(CreatePlaneObject(BaseParamPlane<double>(), 1, 1));
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->GetFaces().size(), 1u);
}

} // namespace

namespace {

// The argument is ignored on purpose: whatever comes in, a box with six faces goes out, so a
// replaced object is recognised by its face count.
BRep* CapWithABox(BRep*) {
    return CreateBoxObject(BaseParamPlane<double>(), 1, 1, 1);
}

TEST(BRepPrimitives, CappedObjectsComeMeshedOrReplaced) {
    struct Case {
        const char* name;
        bool planar, capper;
        size_t faces;
    } cases[] = {
        {"planar face, capper installed", true, true, 1},
        {"three faces, no capper", false, false, 3},
        {"three faces, capper installed", false, true, 6},
    };
    // The expected counts tell the paths apart: the single planar face stays 1 even with a capper
    // installed, the cylinder keeps its 3 faces without one, and 6 shows that the capper's box
    // took its place.
    for (const Case& c : cases) {
        SetPlanarHoleCapper(c.capper ? CapWithABox : nullptr);
        BRepRef source(c.planar ? CreatePlaneObject(BaseParamPlane<double>(), 1, 1)
                                : CreateCylinderObject(BaseParamPlane<double>(), 1, 2));
        ASSERT_TRUE(source) << c.name;
        CComClassPtr<GeomObjectBase> out;
        // A copy of the kernel B-rep is handed over, so the source keeps its own and the two
        // objects do not share one.
        CreateBRepObjectRef(&out, CopyBrep(source->GetIwBrep()), true);
        // The capper is a global setting, so it is taken out right after the creation it is meant
        // for and before the checks, some of which can end the test early.
        SetPlanarHoleCapper(nullptr);
        BRep* made = AsBRep(out.Get());
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->GetFaces().size(), c.faces) << c.name;
        for (const Face* face : made->GetFaces())
            EXPECT_TRUE(face->HasDisplayMeshes()) << c.name;
    }
}

} // namespace

namespace {

// Kind casts and the edge and shape tests on real objects: a closed box (solid, joined edges), a single
// rectangle (open, naked edges), a cylinder (its side has a seam), a free curve, and null.
TEST(BRepKinds, CastsEdgeAndShapeTests) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    CComClassPtr<BRep> sheet(CreatePlaneObject(ParamPlane(), 2, 3));
    CComClassPtr<BRep> cylinder(CreateCylinderObject(ParamPlane(), 1, 2));
    ASSERT_TRUE(box && sheet && cylinder);
    Curve* boxEdge = box->GetEdgeCurves().front();
    Curve* sheetEdge = sheet->GetEdgeCurves().front();
    CComClassPtr<Curve> free(CreateLineObject({0, 0, 0}, {1, 0, 0}));

    EXPECT_EQ(AsCurve(boxEdge), boxEdge);
    EXPECT_EQ(AsCurve(box.Get()), nullptr);
    // The As functions start from an object and the Query functions from its script interface;
    // both give null for an object of another kind.
    EXPECT_EQ(QueryCurve(ToIVynGeomObject(free.Get())), free.Get());
    EXPECT_EQ(QueryCurve(ToIVynGeomObject(box.Get())), nullptr);
    CurveSegment* segment = free->GetSegments().front().Get();
    EXPECT_EQ(AsCurveSegment(segment), segment);
    EXPECT_EQ(AsCurveSegment(free.Get()), nullptr);
    EXPECT_EQ(QueryCurveSegment(ToIVynGeomObject(segment)), segment);

    EXPECT_EQ(GetFirstFaceOf(box.Get()), box->GetFaces().front());
    EXPECT_EQ(GetFirstFaceOfInterface(ToIVynGeomObject(sheet.Get())), sheet->GetFaces().front());
    EXPECT_EQ(GetFirstFaceOf(free.Get()), nullptr);

    EXPECT_FALSE(IsEdgeLamina(boxEdge));
    EXPECT_TRUE(IsJoinedEdgeCurve(boxEdge));
    EXPECT_TRUE(IsEdgeLamina(sheetEdge));
    EXPECT_FALSE(IsJoinedEdgeCurve(sheetEdge));
    // Naked and joined are not opposites: a free curve belongs to no B-rep and is neither.
    EXPECT_FALSE(IsEdgeLamina(free.Get()));
    EXPECT_FALSE(IsJoinedEdgeCurve(free.Get()));
    // The side of a cylinder closes on itself, and the one edge where it meets itself is the seam.
    // The rims lie between the side and a cap, so they do not count.
    size_t seams = 0;
    for (Curve* edge : cylinder->GetEdgeCurves())
        seams += IsEdgeSeam(edge);
    EXPECT_EQ(seams, 1u);
    for (Curve* edge : box->GetEdgeCurves())
        EXPECT_FALSE(IsEdgeSeam(edge));

    EXPECT_TRUE(IsSolidObject(box.Get()));
    EXPECT_TRUE(IsSolidInterface(ToIVynGeomObject(box.Get())));
    EXPECT_FALSE(IsOpenBRepObject(box.Get()));
    EXPECT_TRUE(IsOpenBRepObject(sheet.Get()));
    EXPECT_TRUE(IsOpenBRepInterface(ToIVynGeomObject(sheet.Get())));
    EXPECT_TRUE(IsSingleFaceBRepObject(sheet.Get()));
    EXPECT_TRUE(IsSingleFaceBRepInterface(ToIVynGeomObject(sheet.Get())));
    EXPECT_FALSE(IsSingleFaceBRepObject(box.Get()));
    // An object that is no B-rep gets a plain false from the shape tests, so callers need not
    // check the kind first.
    EXPECT_FALSE(IsSingleFaceBRepInterface(ToIVynGeomObject(free.Get())));
    EXPECT_FALSE(IsSolidObject(free.Get()));

    // Null everywhere.
    EXPECT_EQ(AsCurve(nullptr), nullptr);
    EXPECT_EQ(QueryCurveSegment(nullptr), nullptr);
    EXPECT_EQ(GetFirstFace(nullptr), nullptr);
    EXPECT_EQ(GetFirstFaceOfInterface(nullptr), nullptr);
    // Joined with ||, the line passes only if every one of the tests returns false for null; a
    // failure does not tell which one it was.
    EXPECT_FALSE(IsEdgeLamina(nullptr) || IsEdgeSeam(nullptr) || IsJoinedEdgeCurve(nullptr));
    EXPECT_FALSE(IsManifoldSolidBRep(nullptr) || IsOpenBRep(nullptr) || IsSingleFaceBRep(nullptr));
    EXPECT_FALSE(IsSolidInterface(nullptr) || IsOpenBRepInterface(nullptr) ||
                 IsSingleFaceBRepInterface(nullptr));
}

} // namespace
