#include "display/ShadedFaces.h"

#include <algorithm>

#include "display/BatchWriters.h"
#include "display/MeshBuffers.h"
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
                     MeshBatch& batch, const Matrix4d* pointTransform, const Matrix4d* normalTransform,
                     MeshBufferCache* cache) {
    std::stable_sort(faces.begin(), faces.end(), [](const ShadedFace& a, const ShadedFace& b) {
        return a.solid != b.solid ? a.solid : a.depth < b.depth;
    });
    if (pointTransform)
        cache = nullptr;
    // The kept copies are brought up to date before anything is drawn, so that no write waits for a draw
    // of this paint; a chunk the cache cannot keep goes through the batch, in its place in the order.
    struct Piece {
        DisplayMeshChunk* chunk;
        bool kept;
        MeshBufferCache::Drawable drawable;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> firstPiece;
    if (cache) {
        cache->BeginFrame();
        firstPiece.reserve(faces.size() + 1);
        for (const ShadedFace& item : faces) {
            firstPiece.push_back(pieces.size());
            const std::shared_ptr<DisplayMeshList>& list = item.face->GetDisplayMeshes();
            std::size_t index = 0;
            for (DisplayMeshChunk& chunk : *list) {
                const std::size_t k = index++;
                if (!IsMeshChunkDrawn(nullptr, camera, chunk))
                    continue;
                Piece& piece = pieces.emplace_back(Piece{&chunk, false, {}});
                piece.kept = cache->Prepare(list, k, chunk, item.color, piece.drawable);
            }
        }
        firstPiece.push_back(pieces.size());
    }
    std::vector<IndexedRange> run;
    std::uint32_t runPage = 0;
    auto drawRun = [&] {
        if (run.empty())
            return;
        batch.DrawRanges(cache->PageVertices(runPage), cache->PageIndices(runPage), run.data(),
                         std::uint32_t(run.size()));
        run.clear();
    };
    bool culling = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const ShadedFace& item = faces[f];
        if (item.solid != culling) {
            drawRun();
            batch.Flush();
            culling = item.solid;
            RenderStateRecord r;
            r.cullNone = !culling;
            r.cullCounterClockwise = culling && !FrontFacesCounterClockwise(camera);
            device.ApplyStates(r);
        }
        if (!cache) {
            AddMeshList(*item.face->GetDisplayMeshes(), camera, item.color, pointTransform, batch, nullptr,
                        normalTransform);
            continue;
        }
        for (std::size_t p = firstPiece[f]; p < firstPiece[f + 1]; ++p) {
            const Piece& piece = pieces[p];
            if (piece.kept) {
                if (!run.empty() && piece.drawable.page != runPage)
                    drawRun();
                runPage = piece.drawable.page;
                run.push_back(piece.drawable.range);
            } else {
                drawRun();
                AddMesh(nullptr, camera, item.color, *piece.chunk, true, nullptr, batch, normalTransform);
            }
        }
    }
    drawRun();
    if (culling) {
        batch.Flush();
        RenderStateRecord r;
        r.cullNone = true;
        device.ApplyStates(r);
    }
}
