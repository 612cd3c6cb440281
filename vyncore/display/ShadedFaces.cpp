#include "display/ShadedFaces.h"

#include <algorithm>

#include "display/BatchWriters.h"
#include "display/RenderBatch.h"
#include "display/RenderDevice.h"
#include "display/ViewCamera.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"

namespace {

bool g_cullSolids = true;

double NearestDepth(const DisplayMeshList& meshes, const Point3d& direction) {
    double nearest = 1e300;
    for (const DisplayMeshChunk& chunk : meshes) {
        if (chunk.bounds.IsEmpty())
            continue;
        // The box corner that lies furthest against the viewing direction.
        const double d = (direction.x > 0 ? chunk.bounds.min[0] : chunk.bounds.max[0]) * direction.x +
                         (direction.y > 0 ? chunk.bounds.min[1] : chunk.bounds.max[1]) * direction.y +
                         (direction.z > 0 ? chunk.bounds.min[2] : chunk.bounds.max[2]) * direction.z;
        nearest = std::min(nearest, d);
    }
    return nearest;
}

// The meshes wind counter-clockwise about their outward normals; they stay counter-clockwise seen from the
// eye in device coordinates when the view and projection keep the orientation (their determinant is
// negative: the view turns the right-handed world into the left-handed view space).
bool FrontFacesCounterClockwise(const ViewCamera& camera) {
    return camera.GetViewProjectionMatrix().Determinant() < 0;
}

} // namespace

void SetSolidBackFaceCulling(bool on) {
    g_cullSolids = on;
}

bool CullsBackSides(const BRep& brep) {
    return g_cullSolids && brep.IsManifoldSolid();
}

ShadedFace MakeShadedFace(Face& face, std::uint32_t color, bool solid, const ViewCamera& camera) {
    return {&face, color, solid, NearestDepth(*face.GetDisplayMeshes(), camera.GetDirection())};
}

void DrawShadedFaces(std::vector<ShadedFace>& faces, const ViewCamera& camera, RenderDevice& device,
                     MeshBatch& batch, const Matrix4d* pointTransform, const Matrix4d* normalTransform) {
    std::stable_sort(faces.begin(), faces.end(), [](const ShadedFace& a, const ShadedFace& b) {
        return a.solid != b.solid ? a.solid : a.depth < b.depth;
    });
    bool culling = false;
    for (const ShadedFace& item : faces) {
        if (item.solid != culling) {
            batch.Flush();
            culling = item.solid;
            RenderStateRecord r;
            r.cullNone = !culling;
            r.cullCounterClockwise = culling && !FrontFacesCounterClockwise(camera);
            device.ApplyStates(r);
        }
        AddMeshList(*item.face->GetDisplayMeshes(), camera, item.color, pointTransform, batch, nullptr,
                    normalTransform);
    }
    if (culling) {
        batch.Flush();
        RenderStateRecord r;
        r.cullNone = true;
        device.ApplyStates(r);
    }
}
