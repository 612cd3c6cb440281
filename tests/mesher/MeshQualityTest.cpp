// The meshes keep to the normal angle, measured by dense sampling of the exact surfaces: on every face that
// the patch tree meshes, the surface normals at the three vertices of each triangle lie within the face's
// normal angle of each other, and no triangle strays from the surface further than the face's curvature
// allows over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "MeshQuality.h"
#include "MesherTestModels.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"

namespace {

using mesh_quality::Quality;
using mesh_quality::Triangle;

struct SettingsScope {
    MeshSettings saved = GetMeshSettings();
    explicit SettingsScope(double angle) { SetMeshSettings(angle, angle, false); }
    ~SettingsScope() { SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections); }
};

struct FaceQuality {
    Quality quality;
    double angleDegrees = 0; // the tessellator's normal angle for the face
};

// The faces the patch tree meshes (those it gives up on go another way and are left out here).
std::vector<FaceQuality> MeasurePatchTreeFaces(const TopoDS_Shape& shape, size_t& meshedFaces) {
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), shape));
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(brep.get(), &map);
    const IwOcctImage* image = brep->GetCachedImage();
    std::vector<FaceQuality> faces;
    meshedFaces = 0;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* face = brep->GetFace(i);
        FaceTessellator tessellator(&map);
        tessellator.SetReverse(IsFaceReversedInBrep(face));
        tessellator.ProcessFace(face);
        if (tessellator.HasFailed())
            continue;
        ++meshedFaces;
        FaceMesh mesh;
        tessellator.CopyToFaceMesh(&mesh);
        auto P = [&](int v) {
            return gp_Pnt(mesh.points[3 * v], mesh.points[3 * v + 1], mesh.points[3 * v + 2]);
        };
        std::vector<Triangle> triangles;
        for (uint32_t t = 0; t < mesh.triangleCount; ++t)
            triangles.push_back(
                {P(mesh.triangles[t].v[0]), P(mesh.triangles[t].v[1]), P(mesh.triangles[t].v[2])});
        const TopoDS_Face& exact = image->m_faces[i];
        FaceQuality q;
        q.quality = mesh_quality::Measure(exact, triangles, 2, mesh_quality::LargestCurvature(exact));
        q.angleDegrees = tessellator.GetNormalAngle() * 180 / M_PI;
        faces.push_back(q);
    }
    return faces;
}

} // namespace

TEST(MeshQuality, TrianglesKeepToTheNormalAngleOnTheExactSurface) {
    for (double angle : {10.0, 20.0}) {
        SettingsScope settings(angle);
        for (const auto& m : mesher_models::TableModels()) {
            size_t meshed = 0;
            std::vector<FaceQuality> faces = MeasurePatchTreeFaces(m.make(), meshed);
            double worstTurn = 0, worstShare = 0, deviation = 0;
            size_t beyond = 0, triangles = 0;
            for (const FaceQuality& f : faces) {
                worstTurn = std::max(worstTurn, f.quality.vertexTurn);
                worstShare = std::max(worstShare, f.quality.vertexTurn / f.angleDegrees);
                deviation = std::max(deviation, f.quality.deviation);
                beyond += f.quality.beyondCurvature;
                triangles += f.quality.triangles;
            }
            // Rounding and the surface's own evaluation aside, within the angle.
            EXPECT_LE(worstShare, 1.02) << m.name << " at " << angle << " degrees: turn " << worstTurn;
            EXPECT_EQ(beyond, 0u) << m.name << " at " << angle << " degrees";
            std::printf(
                "%-24s at %2.0f degrees: %zu faces by the patch tree, %zu triangles, normals turn up to "
                "%.2f degrees, deviation %.5f\n",
                m.name.c_str(), angle, meshed, triangles, worstTurn, deviation);
        }
    }
}
