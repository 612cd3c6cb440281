#include "display/ShadedFaces.h"

#include <algorithm>

#include "display/BatchWriters.h"
#include "display/DepthOccluder.h"
#include "display/MeshBuffers.h"
#include "display/RenderBatch.h"
#include "display/RenderDevice.h"
#include "display/ViewCamera.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"

namespace {

bool g_cullSolids = true;

bool g_occlusion = true;

// The kept meshes' triangles sent between submissions of the work.
constexpr std::uint64_t kTrianglesPerSubmit = 32768;
// Reading the depth back waits for what was sent and costs by the pixel; it pays only for many triangles
// in many chunks (each is kept or left out whole).
constexpr std::uint64_t kOcclusionTriangles = 65536;
constexpr std::size_t kOcclusionChunks = 64;

// Whether the depth hides the box everywhere: its corners projected (all in front of the eye), their
// bounds on the screen and their nearest depth.
bool BoxHidden(const BoundingBox3dF& box, const ViewCamera& camera, const DepthOccluder& occluder) {
    if (box.IsEmpty())
        return false;
    const Matrix4d& m = camera.GetViewProjectionMatrix();
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300, nearest = 1e300;
    for (int c = 0; c < 8; ++c) {
        const Point3d p(c & 1 ? box.max[0] : box.min[0], c & 2 ? box.max[1] : box.min[1],
                        c & 4 ? box.max[2] : box.min[2]);
        const Point4d h = TransformPoint4(m, p);
        if (!(h.w > 1e-12))
            return false;
        const double x = h.x / h.w, y = h.y / h.w, z = h.z / h.w;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
        nearest = std::min(nearest, z);
    }
    // Nearer than the near plane, or too far off the screen for single precision: drawn.
    if (!(nearest >= 0) || std::max({-x0, x1, -y0, y1}) > 1e6)
        return false;
    return occluder.HidesRect(float(x0), float(y0), float(x1), float(y1), float(nearest));
}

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

// Whether every triangle of a run turns its outward side away from the eye by a clear margin, so that the
// culling of back sides would draw none of it. A triangle with unit normal n through P faces the eye E
// when (E - P) · n > 0; with |n - axis| ≤ spread that is at most E · axis - lowest + |E - P| spread, and
// |E - P| ≤ |E - centre| + radius. In a parallel view the eye lies at infinity against the viewing
// direction D: -D · n ≤ -D · axis + spread.
bool FacesAway(const MeshBufferCache::FacingRun& run, const ViewCamera& camera) {
    // About half a degree: far beyond what the rasteriser's rounding can turn.
    constexpr double kMargin = 1e-2;
    if (!run.known)
        return false;
    const Point3d axis(run.axis[0], run.axis[1], run.axis[2]);
    if (!camera.IsPerspective())
        return -camera.GetDirection().Dot(axis) + run.spread < -kMargin;
    const Point3d& eye = camera.GetCameraPoint();
    const Point3d centre(run.centre[0], run.centre[1], run.centre[2]);
    const double reach = (eye - centre).Length() + run.radius;
    return eye.Dot(axis) - run.lowest + reach * run.spread < -kMargin * reach;
}

// The kept chunk's ranges to draw with the back sides culled: the runs that do not all face away, those
// next to each other in one range. The whole chunk as one range when no run faces away. Returns the
// triangles left out.
std::uint32_t AddFacingRanges(const MeshBufferCache::Drawable& drawable, const ViewCamera& camera,
                              std::vector<IndexedRange>& out) {
    const std::size_t first = out.size();
    if (!drawable.runs) {
        out.push_back(drawable.range);
        return 0;
    }
    bool open = false;
    std::uint32_t leftOut = 0;
    for (const MeshBufferCache::FacingRun& run : *drawable.runs) {
        if (FacesAway(run, camera)) {
            leftOut += run.indexCount / 3;
            open = false;
            continue;
        }
        if (open) {
            IndexedRange& range = out.back();
            range.indexCount += run.indexCount;
            range.lowest = std::min(range.lowest, run.lowestVertex);
            range.highest = std::max(range.highest, run.highestVertex);
            continue;
        }
        IndexedRange range = drawable.range;
        range.startIndex = drawable.range.startIndex + run.firstIndex;
        range.indexCount = run.indexCount;
        range.lowest = run.lowestVertex;
        range.highest = run.highestVertex;
        out.push_back(range);
        open = true;
    }
    if (leftOut == 0) {
        out.resize(first);
        out.push_back(drawable.range);
    }
    return leftOut;
}

} // namespace

void SetSolidBackFaceCulling(bool on) {
    g_cullSolids = on;
}

void SetSurfaceOcclusion(bool on) {
    g_occlusion = on;
}

bool CullsBackSides(const BRep& brep) {
    return g_cullSolids && brep.IsManifoldSolid();
}

ShadedFace MakeShadedFace(Face& face, std::uint32_t color, bool solid, const ViewCamera& camera) {
    return {&face, color, solid, NearestDepth(*face.GetDisplayMeshes(), camera.GetDirection())};
}

void DrawShadedFaces(std::vector<ShadedFace>& faces, const ViewCamera& camera, RenderDevice& device,
                     MeshBatch& batch, const Matrix4d* pointTransform, const Matrix4d* normalTransform,
                     MeshBufferCache* cache, const std::function<const DepthOccluder*()>& readDepth) {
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
    std::uint64_t unsubmitted = 0;
    auto drawRun = [&] {
        if (run.empty())
            return;
        batch.DrawRanges(cache->PageVertices(runPage), cache->PageIndices(runPage), run.data(),
                         std::uint32_t(run.size()));
        for (const IndexedRange& range : run)
            unsubmitted += range.indexCount / 3;
        run.clear();
        // A rasteriser that bins the triangles first and fills them when the work is submitted starts on
        // what was sent while the rest is being sent, rather than on all of it at the end.
        if (unsubmitted >= kTrianglesPerSubmit) {
            device.Submit();
            unsubmitted = 0;
        }
    };
    // The depth is read where half the triangles have been sent, between faces.
    std::uint64_t triangles = 0, sent = 0;
    for (const Piece& piece : pieces)
        triangles += piece.chunk->indexCount / 3;
    bool depthRead = !(cache && readDepth && g_occlusion && triangles >= kOcclusionTriangles &&
                       pieces.size() >= kOcclusionChunks);
    const DepthOccluder* occluder = nullptr;
    bool culling = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const ShadedFace& item = faces[f];
        if (!depthRead && 2 * sent >= triangles) {
            depthRead = true;
            drawRun();
            batch.Flush();
            occluder = readDepth();
        }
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
            sent += piece.chunk->indexCount / 3;
            if (occluder && BoxHidden(piece.chunk->bounds, camera, *occluder)) {
                cache->NoteOccluded(piece.chunk->indexCount / 3);
                continue;
            }
            if (piece.kept) {
                if (!run.empty() && piece.drawable.page != runPage)
                    drawRun();
                runPage = piece.drawable.page;
                if (item.solid)
                    cache->NoteLeftOut(AddFacingRanges(piece.drawable, camera, run));
                else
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
