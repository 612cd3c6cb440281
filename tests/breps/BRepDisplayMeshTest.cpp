// Display meshes of B-rep objects: reuse by source id and geometric identity, moved copies of faces, and
// running out of memory.
#include <gtest/gtest.h>

#include "../brepalg/BRepAlgTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Face.h"
#include "geometry/KernelQueries.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"

// Allocation failure on demand: while armed, every allocation through operator new fails.
namespace {
std::atomic<bool> g_failAllocations{false};
}

void* operator new(std::size_t size) {
    if (g_failAllocations.load())
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using brepalg::BilinearSurface;
using BRepRef = CComClassPtr<BRep>;

// The faces a test offers as the document's.
std::vector<Face*> g_known;
Face* LookUpKnownFace(const GUID& id) {
    for (Face* face : g_known)
        if (face->GetId() == id)
            return face;
    return nullptr;
}

GUID MakeId(unsigned char n) {
    GUID id = GUID_NULL;
    reinterpret_cast<unsigned char*>(&id)[0] = n;
    return id;
}

TEST(BRepDisplayMeshes, FacesShareTheMeshOfAnIdenticalSourceFace) {
    IwBrep* kernel = MakeBRepFromSurfaces({BilinearSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}),
                                           BilinearSurface({1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0})});
    ASSERT_TRUE(kernel);
    BRepRef original(CreateBRepObject(kernel, nullptr, nullptr, false));
    ASSERT_TRUE(original);
    ASSERT_EQ(original->GetFaces().size(), 2u);
    for (size_t i = 0; i < original->GetFaces().size(); ++i) {
        original->GetFaces()[i]->SetId(MakeId(static_cast<unsigned char>(i + 1)));
        g_known.push_back(original->GetFaces()[i]);
    }
    SetFaceObjectLookup(LookUpKnownFace);
    // A kernel copy whose second face is lifted a little: the first still matches its source.
    IwBrep* copy = CopyBrep(original->GetIwBrep());
    auto* lifted = static_cast<IwBSplineSurface*>(copy->GetFace(1)->GetSurface());
    std::vector<Point3d> points;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const IwPoint3d p = lifted->GetControlPoint(i, j);
            points.emplace_back(p.x, p.y, p.z + 1e-3);
        }
    ASSERT_TRUE(SetSurfaceControlPointsFromList(lifted, points));
    BRepRef rebuilt(CreateBRepObject(copy, nullptr, nullptr, true));
    ASSERT_TRUE(rebuilt);
    for (size_t i = 0; i < rebuilt->GetFaces().size(); ++i)
        rebuilt->GetFaces()[i]->SetSourceId(original->GetFaces()[i]->GetId());
    rebuilt->BuildDisplayMeshes(nullptr);
    SetFaceObjectLookup(nullptr);
    g_known.clear();
    for (size_t i = 0; i < rebuilt->GetFaces().size(); ++i) {
        const bool shared =
            rebuilt->GetFaces()[i]->GetDisplayMeshes() == original->GetFaces()[i]->GetDisplayMeshes();
        EXPECT_EQ(shared, i == 0) << i;
        EXPECT_TRUE(rebuilt->GetFaces()[i]->HasDisplayMeshes()) << i;
    }
}

// A plate with a row of equal holes through it, a blind hole and a wider hole: the walls of the equal
// holes are moved copies of each other, which take the first one's mesh moved; the blind hole's wall (the
// same cylinder, other trims) and the wider one's are meshed themselves. A box's top is its bottom moved,
// on the other side. Every face shows the mesh its own meshing gives it, vertex for vertex, normals
// included.
TEST(BRepDisplayMeshes, MovedCopiesOfFacesShowTheMeshTheirOwnMeshingGives) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(60, 20, 5).Shape();
    const struct {
        double x, radius, bottom;
    } holes[] = {{8, 3, -1}, {20, 3, -1}, {32, 3, -1}, {44, 3, 2}, {54, 4, -1}};
    for (const auto& hole : holes)
        plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(
                                           gp_Ax2(gp_Pnt(hole.x, 10, hole.bottom), gp::DZ()), hole.radius, 7)
                                           .Shape())
                    .Shape();
    for (const TopoDS_Shape& shape : {plate, BRepPrimAPI_MakeBox(3, 2, 1).Shape()}) {
        BRepRef object(CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false));
        ASSERT_TRUE(object);
        EdgeSamplingMap map;
        BuildEdgeSamplingMap(object->GetIwBrep(), &map);
        for (Face* face : object->GetFaces()) {
            SCOPED_TRACE(face->GetFaceIndex());
            ASSERT_TRUE(face->HasDisplayMeshes());
            FaceMesh own;
            MeshFace(face->GetIwFace(), face->IsReversed(), &map, &own);
            uint32_t vertices = 0, indices = 0;
            for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes()) {
                for (uint32_t k = 0; k < chunk.vertexCount && vertices + k < own.vertexCount; ++k) {
                    const DisplayVertex& v = chunk.vertices[k];
                    const double* p = own.points + 3 * (vertices + k);
                    const double* n = own.normals + 3 * (vertices + k);
                    ASSERT_LT(std::abs(v.x - p[0]) + std::abs(v.y - p[1]) + std::abs(v.z - p[2]), 1e-5) << k;
                    ASSERT_LT(std::abs(v.nx - n[0]) + std::abs(v.ny - n[1]) + std::abs(v.nz - n[2]), 1e-5)
                        << k;
                }
                vertices += chunk.vertexCount;
                indices += chunk.indexCount;
            }
            EXPECT_EQ(vertices, own.vertexCount);
            EXPECT_EQ(indices, 3 * own.triangleCount);
        }
    }
}

// Edges that are moved copies of edges sampled before them (the rims of equal holes, on the plate's top and
// bottom) take those samples moved, which are the samples their own sampling gives: as many, at the same
// parameters, the same points to rounding, the vertices exactly.
TEST(BRepDisplayMeshes, MovedCopiesOfEdgesSampleAsTheirOwnSamplingDoes) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(60, 20, 5).Shape();
    for (double x : {8.0, 20.0, 32.0, 44.0})
        plate = BRepAlgoAPI_Cut(
                    plate,
                    BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 10, -1), gp::DZ()), x < 40 ? 3 : 4, 7).Shape())
                    .Shape();
    BRepRef object(CreateBRepObject(FromTopoDS(GetKernelContext(), plate), nullptr, nullptr, true));
    ASSERT_TRUE(object);
    std::vector<IwFace*> faces;
    for (Face* face : object->GetFaces())
        faces.push_back(face->GetIwFace());
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(faces, &map, &EdgeIsMovedCopy);
    const IwBrep* brep = object->GetIwBrep();
    int copies = 0;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        SCOPED_TRACE(i);
        IwEdge* edge = brep->GetEdge(i);
        IwVector3d offset;
        for (size_t j = 0; j < brep->GetEdgeCount(); ++j)
            if (EdgeIsMovedCopy(brep->GetEdge(j), edge, offset)) {
                ++copies;
                break;
            }
        const EdgeSamplingRecord* record = map.Find(edge);
        ASSERT_TRUE(record && record->sampled);
        EdgeSamples own;
        ASSERT_TRUE(SampleEdge(edge, map.GetCurveAngle(), own));
        ASSERT_EQ(record->samples.parameters, own.parameters);
        ASSERT_EQ(record->samples.points.size(), own.points.size());
        for (size_t k = 0; k < own.points.size(); ++k)
            EXPECT_LT((record->samples.points[k] - own.points[k]).Length(), 1e-12 * 60) << k;
        EXPECT_EQ(record->samples.points.front(), own.points.front());
        EXPECT_EQ(record->samples.points.back(), own.points.back());
    }
    // The three equal rims on top and bottom after the first, each with its seam.
    EXPECT_GE(copies, 4);
}

TEST(BRepDisplayMeshes, RunningOutOfMemoryWhileMeshingIsReported) {
    BRepRef box(CreateBRepObject(CopyBrep(BRepRef(CreateBoxObject(ParamPlane(), 1, 1, 1))->GetIwBrep()),
                                 nullptr, nullptr, true));
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->GetFaces()[0]->HasDisplayMeshes());
    IVynGeomObject* copy = nullptr;
    g_failAllocations = true;
    const bool built = box->EnsureDisplayMeshes();
    const HRESULT cloned = box->clone(&copy);
    g_failAllocations = false;
    EXPECT_FALSE(built);
    EXPECT_EQ(cloned, E_OUTOFMEMORY);
    EXPECT_EQ(copy, nullptr);
    for (const Face* face : box->GetFaces())
        EXPECT_FALSE(face->HasDisplayMeshes());
    // With memory again the meshes come.
    EXPECT_TRUE(box->EnsureDisplayMeshes());
    for (const Face* face : box->GetFaces())
        EXPECT_TRUE(face->HasDisplayMeshes());
}

} // namespace
