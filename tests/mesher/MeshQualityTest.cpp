// The meshes keep to the normal angle, measured by dense sampling of the exact surfaces: on every face that
// the patch tree meshes, the surface normals at the three vertices of each triangle lie within the face's
// normal angle of each other, and no triangle strays from the surface further than the face's curvature
// allows over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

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

namespace {

double MeshArea(const TopoDS_Shape& shape) {
    std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), shape));
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(brep.get(), &map);
    double area = 0;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        FaceMesh mesh;
        MeshFace(brep->GetFace(i), IsFaceReversedInBrep(brep->GetFace(i)), &map, &mesh);
        for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
            auto P = [&](int k) {
                const int v = mesh.triangles[t].v[k];
                return gp_Pnt(mesh.points[3 * v], mesh.points[3 * v + 1], mesh.points[3 * v + 2]);
            };
            area += 0.5 * gp_Vec(P(0), P(1)).Crossed(gp_Vec(P(0), P(2))).Magnitude();
        }
    }
    return area;
}

// Rounded solids as fillets leave them: tori full and partial (bands, wedges, both), cylinder wedges, plates
// with rounded hole rims (tori, trimmed cylinders, a planar face with many holes).
std::vector<mesher_models::Model> RoundedModels(unsigned seed) {
    std::mt19937 random(seed);
    auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<mesher_models::Model> models;
    for (int k = 0; k < 3; ++k) {
        const double major = in(4, 12), minor = in(0.5, 0.9) * major * 0.5;
        const double sweep = in(0.3, 1.9) * M_PI;
        const double a0 = -in(0.2, 1.5), a1 = in(0.2, 1.5);
        models.push_back(
            {"torus " + std::to_string(k), [=] { return BRepPrimAPI_MakeTorus(major, minor).Shape(); }});
        models.push_back({"torus band " + std::to_string(k),
                          [=] { return BRepPrimAPI_MakeTorus(major, minor, a0, a1).Shape(); }});
        models.push_back({"torus wedge " + std::to_string(k),
                          [=] { return BRepPrimAPI_MakeTorus(major, minor, sweep).Shape(); }});
        models.push_back({"partial torus " + std::to_string(k),
                          [=] { return BRepPrimAPI_MakeTorus(major, minor, a0, a1, sweep).Shape(); }});
        const double radius = in(1, 6), height = in(2, 12), angle = in(0.4, 1.95) * M_PI;
        models.push_back({"cylinder wedge " + std::to_string(k),
                          [=] { return BRepPrimAPI_MakeCylinder(radius, height, angle).Shape(); }});
        const int holes = 2 + k;
        const double rounding = in(0.2, 0.8);
        models.push_back({"rounded hole rims " + std::to_string(k), [=] {
                              TopoDS_Shape plate = mesher_models::PlateWithHoles(holes, holes);
                              BRepFilletAPI_MakeFillet fillet(plate);
                              for (TopExp_Explorer x(plate, TopAbs_EDGE); x.More(); x.Next()) {
                                  const TopoDS_Edge& e = TopoDS::Edge(x.Current());
                                  BRepAdaptor_Curve c(e);
                                  gp_Pnt m = c.Value(0.5 * (c.FirstParameter() + c.LastParameter()));
                                  if (c.GetType() == GeomAbs_Circle && std::fabs(m.Z() - 2) < 1e-9)
                                      fillet.Add(rounding, e);
                              }
                              return fillet.Shape();
                          }});
    }
    return models;
}

} // namespace

// Every face of these goes through the patch tree (none falls back), keeps to the normal angle, strays no
// further than the curvature allows and covers the exact face (its area within the chords' shortfall).
TEST(MeshQuality, RoundedFacesMeshOnThePatchTreeWithinTheAngle) {
    for (double angle : {10.0, 20.0}) {
        SettingsScope settings(angle);
        for (const auto& m : RoundedModels(20261217)) {
            const TopoDS_Shape shape = m.make();
            size_t meshed = 0, faces = 0;
            for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next())
                ++faces;
            ASSERT_GT(faces, 0u) << m.name;
            std::vector<FaceQuality> measured = MeasurePatchTreeFaces(shape, meshed);
            EXPECT_EQ(meshed, faces) << m.name << " at " << angle << " degrees";
            for (const FaceQuality& f : measured) {
                EXPECT_LE(f.quality.vertexTurn, 1.02 * f.angleDegrees) << m.name << " at " << angle;
                EXPECT_EQ(f.quality.beyondCurvature, 0u) << m.name << " at " << angle;
            }
            GProp_GProps props;
            BRepGProp::SurfaceProperties(shape, props);
            const double exact = props.Mass(), area = MeshArea(shape);
            // A polygon inscribed in a circle with sides across arcs of the angle a falls short of the disc's
            // area by about a^2 / 6; a curved band by less.
            const double a = angle * M_PI / 180, shortfall = a * a / 6 + 1e-3;
            EXPECT_NEAR(area / exact, 1.0, shortfall) << m.name << " at " << angle << " degrees";
        }
    }
}
