// Every face of sample STEP and IGES files gets a mesh, and the faces of an edge carry its samples alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"

namespace {

// The reader is chosen by a case-sensitive search of the whole path for ".igs" or ".iges";
// anything else is read as STEP. A failed read or a transfer of no roots leaves the shape null,
// which the caller has to check.
TopoDS_Shape ReadShape(const std::string& path) {
    TopoDS_Shape shape;
    if (path.find(".igs") != std::string::npos || path.find(".iges") != std::string::npos) {
        IGESControl_Reader r;
        if (r.ReadFile(path.c_str()) == IFSelect_RetDone && r.TransferRoots())
            shape = r.OneShape();
    } else {
        STEPControl_Reader r;
        if (r.ReadFile(path.c_str()) == IFSelect_RetDone && r.TransferRoots())
            shape = r.OneShape();
    }
    return shape;
}

TEST(SampleFilesMesh, EveryFaceMeshedAndEdgesShared) {
    std::filesystem::path data = VYN_SHARED_DATA;
    if (!std::filesystem::exists(data))
        GTEST_SKIP() << "no sample data";
    MeshSettings saved = GetMeshSettings();
    SetMeshSettings(10, 10, false);
    // A periodic band with a hole, trims beyond their surface's domain, many small planar faces, a tool.
    for (const char* name : {"step/trj8_k1-md-214.stp", "step/bug27453_165-174_piattello.stp",
                             "step/as1_pe_203.stp", "iges/hammer.iges"}) {
        std::filesystem::path file = data / name;
        if (!std::filesystem::exists(file))
            continue;
        TopoDS_Shape shape = ReadShape(file.string());
        ASSERT_FALSE(shape.IsNull()) << name;
        std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), shape));
        ASSERT_NE(brep, nullptr) << name;
        // One map serves all faces of the brep and must be built before the first is meshed:
        // MeshFace gets it for each face, and the loop over the edges below reads the vertex
        // numbers from it.
        EdgeSamplingMap map;
        BuildEdgeSamplingMap(brep.get(), &map);
        // Meshes are kept in the brep's face order, so that a face's index also finds its mesh in
        // the edge check.
        std::vector<FaceMesh> meshes(brep->GetFaceCount());
        for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
            IwFace* f = brep->GetFace(i);
            MeshFace(f, IsFaceReversedInBrep(f), &map, &meshes[i]);
            EXPECT_GT(meshes[i].triangleCount, 0u) << name << " face " << i;
        }
        // Samples numbered by a face are that face's vertices, bitwise.
        for (size_t e = 0; e < brep->GetEdgeCount(); ++e) {
            EdgeSamplingRecord* r = map.Find(brep->GetEdge(e));
            ASSERT_NE(r, nullptr);
            // At most two uses of an edge are compared: a useCounter of 1 checks slot 0 only, a
            // useCounter of 3 checks slots 0 and 1.
            for (int s = 0; s < std::min(2, int(r->useCounter)); ++s) {
                size_t fi = 0;
                // If no face matches, fi ends at the face count and the assertion below stops the
                // test before meshes is indexed.
                while (fi < brep->GetFaceCount() && brep->GetFace(fi) != r->faces[s])
                    ++fi;
                ASSERT_LT(fi, brep->GetFaceCount());
                const FaceMesh& m = meshes[fi];
                for (size_t k = 0; k < r->vertexNumbers[s].size() && k < r->samples.points.size(); ++k) {
                    int n = r->vertexNumbers[s][k];
                    // A negative number means the sample has no vertex to compare in this face.
                    // Skipping it here also keeps the unsigned cast below meaningful.
                    if (n < 0 || !r->sampled)
                        continue;
                    ASSERT_LT(uint32_t(n), m.vertexCount) << name;
                    // Coordinates lie flat, three per vertex: n = 4 reads entries 12, 13 and 14.
                    // The comparison is exact, so two faces that both number a sample hold
                    // identical coordinates there.
                    EXPECT_EQ(m.points[3 * n], r->samples.points[k].x) << name << " edge " << e;
                    EXPECT_EQ(m.points[3 * n + 1], r->samples.points[k].y) << name << " edge " << e;
                    EXPECT_EQ(m.points[3 * n + 2], r->samples.points[k].z) << name << " edge " << e;
                }
            }
        }
    }
    SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections);
}

} // namespace
