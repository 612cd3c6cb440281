// Display meshes of B-rep objects: reuse by source id and geometric identity, and running out of memory.
#include <gtest/gtest.h>

#include "../brepalg/BRepAlgTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"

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
