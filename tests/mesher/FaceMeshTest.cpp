// End to end: B-reps meshed face by face, checked against OpenCASCADE's own view of the faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>

#include "MesherTestModels.h"
#include "core/TlsData.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"

namespace {

struct SettingsScope {
    // Initialized before the constructor's body runs, so it holds the settings from before the
    // change. The destructor puts them back even when an ASSERT leaves the test early, which keeps
    // one test's angle out of the next.
    MeshSettings saved = GetMeshSettings();
    SettingsScope(double angle) { SetMeshSettings(angle, angle, false); }
    ~SettingsScope() { SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections); }
};

// Owns the brep through a plain pointer, so it must not be copied: both copies would delete it.
struct MeshedBrep {
    IwBrep* brep = nullptr;
    EdgeSamplingMap map;
    std::vector<FaceMesh> meshes;
    ~MeshedBrep() { delete brep; }
};

void MeshAll(MeshedBrep& m, int threads) {
    // Built before any thread starts, as all of them work from this one map.
    BuildEdgeSamplingMap(m.brep, &m.map);
    m.meshes.clear();
    // Sized up front so that threads write to separate elements of a vector that no longer moves.
    m.meshes.resize(m.brep->GetFaceCount());
    auto work = [&](int t) {
        // Thread t takes every face whose index is t modulo the thread count: of 10 faces on 4
        // threads, thread 1 meshes 1, 5 and 9. No face is taken twice, so no lock is needed here.
        for (size_t i = t; i < m.brep->GetFaceCount(); i += threads) {
            IwFace* f = m.brep->GetFace(i);
            MeshFace(f, IsFaceReversedInBrep(f), &m.map, &m.meshes[i]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back([&work, t] {
            // t is captured by value because the loop goes on changing it; work can be a reference
            // since the threads are joined before it goes out of scope.
            work(t);
            // The mesher keeps a workspace per thread, which has to be released on the thread that
            // made it, before that thread ends.
            core::ClearTlsData();
        });
    // The calling thread does share 0 itself, so a count of 1 starts no thread at all.
    work(0);
    for (auto& th : pool)
        th.join();
}

gp_Pnt P(const FaceMesh& m, int v) {
    return gp_Pnt(m.points[3 * v], m.points[3 * v + 1], m.points[3 * v + 2]);
}

class FaceMeshModels : public ::testing::TestWithParam<mesher_models::Model> {};

TEST_P(FaceMeshModels, NormalsTrimsAreaAndSharedEdges) {
    SettingsScope settings(5);
    TopoDS_Shape shape = GetParam().make();
    ASSERT_FALSE(shape.IsNull());
    MeshedBrep m;
    m.brep = FromTopoDS(GetKernelContext(), shape);
    ASSERT_NE(m.brep, nullptr);
    MeshAll(m, 1);
    const IwOcctImage* image = m.brep->GetCachedImage();
    ASSERT_NE(image, nullptr);
    // Exact face i is compared with mesh i below, which relies on both lists having the same
    // length and order.
    ASSERT_EQ(image->m_faces.size(), m.brep->GetFaceCount());

    double meshArea = 0, exactArea = 0;
    for (size_t i = 0; i < m.brep->GetFaceCount(); ++i) {
        const FaceMesh& mesh = m.meshes[i];
        const TopoDS_Face& F = image->m_faces[i];
        GProp_GProps props;
        BRepGProp::SurfaceProperties(F, props);
        exactArea += props.Mass();
        ASSERT_GT(mesh.triangleCount, 0u) << "face " << i;
        Handle(Geom_Surface) S = BRep_Tool::Surface(F);
        GeomAPI_ProjectPointOnSurf projector;
        BRepClass_FaceClassifier classifier;
        int outside = 0, wrong = 0;
        for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
            gp_Pnt a = P(mesh, mesh.triangles[t].v[0]), b = P(mesh, mesh.triangles[t].v[1]),
                   c = P(mesh, mesh.triangles[t].v[2]);
            gp_Vec n = gp_Vec(a, b).Crossed(gp_Vec(a, c));
            double area2 = n.Magnitude();
            // Added before the needle check, so skipped triangles still count towards the area.
            meshArea += area2 / 2;
            // Needles (height below 5% of the longest side) lie along a trim; their facing carries no
            // meaning.
            double longest = std::max({a.SquareDistance(b), b.SquareDistance(c), c.SquareDistance(a)});
            // area2 is longest side times height and longest is a squared length, so the test
            // compares height with side. With a side of 10 and a height of 0.4, 4 is below 0.05 *
            // 100 = 5 and the triangle is skipped.
            if (area2 < 1e-9 || area2 < 0.05 * longest)
                continue;
            gp_Pnt centre((a.XYZ() + b.XYZ() + c.XYZ()) / 3);
            projector.Init(centre, S);
            if (!projector.IsDone() || projector.NbPoints() == 0)
                continue;
            double u, v;
            projector.LowerDistanceParameters(u, v);
            gp_Pnt p;
            gp_Vec du, dv;
            S->D1(u, v, p, du, dv);
            gp_Vec sn = du.Crossed(dv);
            // The cross product of the derivatives follows the surface, not the face; on a
            // reversed face the outward side is the opposite one.
            if (F.Orientation() == TopAbs_REVERSED)
                sn.Reverse();
            // Where the derivatives' cross product vanishes, as at a pole, there is no direction
            // to compare with.
            if (sn.Magnitude() > 1e-12 && n.Dot(sn) <= 0)
                ++wrong;
            classifier.Perform(F, gp_Pnt2d(u, v), 1e-6);
            // Only a centre clearly outside the trims counts; one classified as on the boundary
            // passes.
            if (classifier.State() == TopAbs_OUT)
                ++outside;
            // The stored vertex normals agree with the triangle.
            for (int k = 0; k < 3; ++k) {
                int vi = mesh.triangles[t].v[k];
                gp_Vec vn(mesh.normals[3 * vi], mesh.normals[3 * vi + 1], mesh.normals[3 * vi + 2]);
                if (vn.Dot(n) <= 0)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << GetParam().name << " face " << i;
        EXPECT_EQ(outside, 0) << GetParam().name << " face " << i;
    }
    // Chords across 5 degree arcs fall short of a disc's area by about a^2 / 6, or 0.13%, which
    // leaves room within the 0.5%.
    EXPECT_NEAR(meshArea, exactArea, 0.005 * exactArea) << GetParam().name;

    // Every edge between two faces carries bitwise the same vertices in both meshes.
    for (size_t e = 0; e < m.brep->GetEdgeCount(); ++e) {
        EdgeSamplingRecord* r = m.map.Find(m.brep->GetEdge(e));
        ASSERT_NE(r, nullptr);
        if (r->useCounter != 2)
            continue;
        size_t fa = 0, fb = 0;
        for (size_t i = 0; i < m.brep->GetFaceCount(); ++i) {
            if (m.brep->GetFace(i) == r->faces[0])
                fa = i;
            if (m.brep->GetFace(i) == r->faces[1])
                fb = i;
        }
        // Each side holds one vertex number per sample, so the same k can index both below.
        ASSERT_EQ(r->vertexNumbers[0].size(), r->samples.points.size());
        ASSERT_EQ(r->vertexNumbers[1].size(), r->samples.points.size());
        // Compares with == on purpose: a nearly equal point would still leave a crack between the
        // two faces.
        auto contains = [&](const FaceMesh& mesh, const BasePoint3D<double>& p) {
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                if (mesh.points[3 * v] == p.x && mesh.points[3 * v + 1] == p.y &&
                    mesh.points[3 * v + 2] == p.z)
                    return true;
            return false;
        };
        for (size_t k = 0; k < r->samples.points.size(); ++k) {
            const BasePoint3D<double>& p = r->samples.points[k];
            for (int s = 0; s < 2; ++s) {
                const FaceMesh& mesh = m.meshes[s == 0 ? fa : fb];
                // The index of sample k in the mesh of the face on side s. A negative value names
                // no vertex, so the point is looked up by its coordinates instead.
                int n = r->vertexNumbers[s][k];
                if (n >= 0) {
                    EXPECT_TRUE(P(mesh, n).IsEqual(gp_Pnt(p.x, p.y, p.z), 0.0))
                        << GetParam().name << " edge " << e << " sample " << k;
                } else {
                    EXPECT_TRUE(contains(mesh, p)) << GetParam().name << " edge " << e << " sample " << k;
                }
            }
        }
    }
}

std::string ModelTestName(const ::testing::TestParamInfo<mesher_models::Model>& info) {
    std::string s = info.param.name;
    // GoogleTest accepts only letters, digits and underscores in these names, so a model name may
    // contain spaces but no other punctuation.
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return s;
}

// Scaled about the origin.
TopoDS_Shape Scaled(const TopoDS_Shape& shape, double factor) {
    gp_Trsf scale;
    scale.SetScale(gp_Pnt(0, 0, 0), factor);
    // The last argument has the geometry itself copied and scaled, rather than the shape merely
    // placed elsewhere.
    return BRepBuilderAPI_Transform(shape, scale, true).Shape();
}

INSTANTIATE_TEST_SUITE_P(Table, FaceMeshModels, ::testing::ValuesIn(mesher_models::TableModels()),
                         ModelTestName);

// Faces smaller than a unit sample their trims with a tolerance scaled to their size.
INSTANTIATE_TEST_SUITE_P(
    Small, FaceMeshModels,
    ::testing::Values(mesher_models::Model{"filleted box at a fiftieth",
                                           [] { return Scaled(mesher_models::FilletedBox(), 0.02); }},
                      mesher_models::Model{"plate with holes at a hundredth",
                                           [] { return Scaled(mesher_models::PlateWithHoles(2, 1), 0.01); }}),
    ModelTestName);

TEST(FaceMesh, SeveralThreadsGiveTheSameMeshAsOne) {
    SettingsScope settings(8);
    TopoDS_Shape shape = mesher_models::FilletedBox();
    MeshedBrep one, four;
    // Each run gets a B-rep of its own from the same shape, so the second cannot reuse anything
    // the first left on faces or edges.
    one.brep = FromTopoDS(GetKernelContext(), shape);
    four.brep = FromTopoDS(GetKernelContext(), shape);
    MeshAll(one, 1);
    MeshAll(four, 4);
    ASSERT_EQ(one.meshes.size(), four.meshes.size());
    for (size_t i = 0; i < one.meshes.size(); ++i) {
        const FaceMesh& a = one.meshes[i];
        const FaceMesh& b = four.meshes[i];
        // The counts must match first, because the comparisons below read as many elements from b
        // as a has.
        ASSERT_EQ(a.vertexCount, b.vertexCount) << i;
        ASSERT_EQ(a.triangleCount, b.triangleCount) << i;
        // A bytewise comparison also fixes the order of vertices and triangles, so the result may
        // not depend on which thread gets to a face first.
        EXPECT_EQ(0, std::memcmp(a.points, b.points, sizeof(double) * 3 * a.vertexCount)) << i;
        EXPECT_EQ(0, std::memcmp(a.normals, b.normals, sizeof(double) * 3 * a.vertexCount)) << i;
        EXPECT_EQ(0, std::memcmp(a.triangles, b.triangles, sizeof(MeshTriangle) * a.triangleCount)) << i;
    }
}

TEST(FaceMesh, ReverseTurnsEveryTriangleAndNormal) {
    TopoDS_Shape shape = BRepPrimAPI_MakeCylinder(5, 10).Shape();
    MeshedBrep m;
    m.brep = FromTopoDS(GetKernelContext(), shape);
    BuildEdgeSamplingMap(m.brep, &m.map);
    IwFace* face = m.brep->GetFace(0);
    FaceMesh forward, backward;
    // Both calls get the same empty map, which leaves the reverse flag as the only difference
    // between them.
    EdgeSamplingMap empty;
    MeshFace(face, false, &empty, &forward);
    MeshFace(face, true, &empty, &backward);
    ASSERT_GT(forward.triangleCount, 0u);
    ASSERT_EQ(forward.triangleCount, backward.triangleCount);
    for (uint32_t t = 0; t < forward.triangleCount; ++t) {
        // Reversing swaps the first and third corners and keeps the middle one: (a, b, c) becomes
        // (c, b, a). The vertex numbering itself stays the same.
        EXPECT_EQ(forward.triangles[t].v[0], backward.triangles[t].v[2]);
        EXPECT_EQ(forward.triangles[t].v[1], backward.triangles[t].v[1]);
        EXPECT_EQ(forward.triangles[t].v[2], backward.triangles[t].v[0]);
    }
    // Runs over single coordinates, three per vertex. Negation is exact in floating point, so no
    // tolerance is needed.
    for (uint32_t v = 0; v < 3 * forward.vertexCount; ++v)
        EXPECT_EQ(forward.normals[v], -backward.normals[v]);
}

TEST(FaceMesh, EmptySharedMapGivesTheSameMesh) {
    TopoDS_Shape shape = mesher_models::PlateWithHoles(2, 1);
    MeshedBrep m;
    m.brep = FromTopoDS(GetKernelContext(), shape);
    MeshAll(m, 1);
    EdgeSamplingMap empty;
    for (size_t i = 0; i < m.brep->GetFaceCount(); ++i) {
        FaceMesh alone;
        IwFace* f = m.brep->GetFace(i);
        // With nothing in the map, the face has to come up with its own edge samples, and they
        // must equal the shared ones bit for bit.
        MeshFace(f, IsFaceReversedInBrep(f), &empty, &alone);
        ASSERT_EQ(alone.vertexCount, m.meshes[i].vertexCount);
        EXPECT_EQ(0, std::memcmp(alone.points, m.meshes[i].points, sizeof(double) * 3 * alone.vertexCount));
    }
    // Meshing a face must not add records to the map it was handed.
    EXPECT_EQ(empty.GetCount(), 0u);
}

} // namespace

namespace {

TEST(MeshWorkspaceSlot, MadeByTheFirstFaceAndFreedWithThePerThreadData) {
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    // The worker only records what it saw; the checks run on the test's thread after the join,
    // which makes reading these flags free of races.
    bool noneBefore = false, madeOnce = false, keptForSecond = false, freed = false;
    // A fresh thread starts without per-thread data, whereas the test's own thread may still hold
    // a workspace from earlier tests.
    std::thread worker([&] {
        noneBefore = PeekMeshWorkspace() == nullptr;
        FaceMesh a, b;
        MeshFace(brep->GetFace(0), false, nullptr, &a);
        MeshWorkspace* first = PeekMeshWorkspace();
        // A flat square with four corners splits into exactly two triangles, which shows that the
        // face really was meshed. A null map is accepted here.
        madeOnce = first != nullptr && a.triangleCount == 2;
        MeshFace(brep->GetFace(1), false, nullptr, &b);
        // The same address means the second face reused the workspace. It has to be compared
        // before the clearing below, which frees what first points to.
        keptForSecond = PeekMeshWorkspace() == first;
        core::ClearTlsData();
        freed = PeekMeshWorkspace() == nullptr;
    });
    worker.join();
    EXPECT_TRUE(noneBefore);
    EXPECT_TRUE(madeOnce);
    EXPECT_TRUE(keptForSecond);
    EXPECT_TRUE(freed);
}

} // namespace
