/*
 * Cuts indexed triangle meshes in double precision into display chunks with 16-bit indices, then
 * copies, flips, transforms and bounds those chunks and tests them against a screen rectangle.
 * BuildDisplayMeshChunks fills a list whose chunks each own their arrays and keep a box computed
 * from their vertices. Code that moves vertices must recompute that box, because the rectangle
 * test rejects whole chunks by it before looking at triangles. The test writes into one shared
 * scratch buffer sized for the largest chunk, so two tests must not run at the same time.
 */
#include "core/DisplayMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Singletons.h"
#include "display/ViewCamera.h"
#include "geometry/BoundingBox3d.h"

// The default member initialisers run first, so the Clear inside the assignment finds null
// pointers and frees nothing.
MeshArrays::MeshArrays(MeshArrays&& other) noexcept {
    *this = std::move(other);
}

MeshArrays& MeshArrays::operator=(MeshArrays&& other) noexcept {
    if (this != &other) {
        Clear();
        // The bytes carry over pointers and counts together, and zeroing the source afterwards
        // leaves its destructor nothing to free. Without that step both objects would own the same
        // arrays. A member with its own constructor or destructor would rule out this bytewise
        // move.
        std::memcpy(static_cast<void*>(this), &other, sizeof(MeshArrays));
        std::memset(static_cast<void*>(&other), 0, sizeof(MeshArrays));
    }
    return *this;
}

void MeshArrays::Clear() {
    delete[] floatGroups;
    delete[] ints;
    delete[] triangles;
    delete[] points;
    delete[] normals;
    delete[] uvs;
    floatGroups = nullptr;
    ints = nullptr;
    triangles = nullptr;
    points = normals = uvs = nullptr;
    floatGroupCount = intCount = triangleCount = vertexCount = 0;
}

// The new arrays are uninitialised, and the caller must fill them. Each count is set only after
// its arrays exist, so when an allocation throws, no count promises missing data. Clear frees by
// pointer and not by count, so it also releases points when the allocation of normals failed.
void MeshArrays::Allocate(uint32_t groups, uint32_t intValues, uint32_t triangleTotal, uint32_t vertexTotal) {
    Clear();
    if (groups)
        floatGroups = new float[size_t(groups) * 3];
    floatGroupCount = groups;
    if (intValues)
        ints = new int32_t[intValues];
    intCount = intValues;
    if (triangleTotal)
        triangles = new MeshTriangle[triangleTotal];
    triangleCount = triangleTotal;
    if (vertexTotal) {
        points = new double[size_t(vertexTotal) * 3];
        normals = new double[size_t(vertexTotal) * 3];
        uvs = new double[size_t(vertexTotal) * 2];
    }
    vertexCount = vertexTotal;
}

// An empty box starts at 1e300 and -1e300, so the first point becomes both its minimum and its
// maximum. A NaN coordinate fails both comparisons and leaves the box as it was.
void BoundingBox3dF::Grow(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], p[k]);
        max[k] = std::max(max[k], p[k]);
    }
}

void BoundingBox3dF::Union(const BoundingBox3dF& other) {
    // The inverted limits of an empty box, taken as points, would stretch this box to 1e300 in
    // both directions.
    if (other.IsEmpty())
        return;
    Grow(other.min[0], other.min[1], other.min[2]);
    Grow(other.max[0], other.max[1], other.max[2]);
}

DisplayMeshChunk::~DisplayMeshChunk() {
    delete[] vertices;
    delete[] indices;
    delete[] tags;
}

// Replaces the vertex array without keeping its contents. The tag array is not resized along with
// it, so SetTags has to follow each change of the vertex count.
void DisplayMeshChunk::SetVertexCount(uint32_t count) {
    delete[] vertices;
    vertices = count ? new DisplayVertex[count] : nullptr;
    vertexCount = count;
}

void DisplayMeshChunk::SetIndexCount(uint32_t count) {
    delete[] indices;
    indices = count ? new uint16_t[count] : nullptr;
    indexCount = count;
}

// Tags are held per vertex, so the size comes from the current vertexCount. The values are
// uninitialised until the caller writes them.
void DisplayMeshChunk::SetTags(bool on) {
    delete[] tags;
    tags = on && vertexCount ? new int32_t[vertexCount] : nullptr;
}

namespace {

void FillVertex(DisplayVertex& d, uint32_t i, const double* positions, const double* normals,
                const double* uvs) {
    d.x = float(positions[3 * i]), d.y = float(positions[3 * i + 1]), d.z = float(positions[3 * i + 2]);
    d.nx = float(normals[3 * i]), d.ny = float(normals[3 * i + 1]), d.nz = float(normals[3 * i + 2]);
    d.colour = 0xFFFFFFFFu;
    d.u = float(uvs[2 * i]), d.v = float(uvs[2 * i + 1]);
}

} // namespace

// Appends to the list and leaves the chunks already in it alone. A mesh within both limits becomes
// one chunk that keeps its vertex numbering, including vertices no triangle uses. A larger one is
// cut in triangle order and its vertices are renumbered per chunk, so a vertex used in two chunks
// is stored twice and an unused one is dropped.
void BuildDisplayMeshChunks(uint32_t vertexCount, uint32_t triangleCount, const double* positions,
                            const double* normals, const double* uvs, const MeshTriangle* triangles,
                            bool noTags, DisplayMeshList& out) {
    if (!vertexCount || !triangleCount)
        return;
    if (vertexCount <= kMaxChunkVertices && triangleCount <= kMaxChunkTriangles) {
        DisplayMeshChunk& chunk = out.emplace_back();
        chunk.SetVertexCount(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            FillVertex(chunk.vertices[i], i, positions, normals, uvs);
        chunk.SetIndexCount(triangleCount * 3);
        chunk.SetTags(!noTags);
        if (chunk.tags)
            std::fill(chunk.tags, chunk.tags + vertexCount, 0);
        for (uint32_t t = 0; t < triangleCount; ++t)
            for (int k = 0; k < 3; ++k) {
                uint32_t v = uint32_t(triangles[t].v[k]);
                chunk.indices[3 * t + k] = uint16_t(v);
                // A vertex shared by triangles with different tags keeps the tag of the last one;
                // a vertex no triangle uses keeps 0.
                if (chunk.tags && v < vertexCount)
                    chunk.tags[v] = triangles[t].tag;
            }
        ComputeChunkBounds(chunk);
        return;
    }
    // Maps a mesh vertex to its number in the current chunk, while order holds the reverse:
    // order[local] is the mesh vertex. Both must be cleared together when a chunk is closed.
    std::unordered_map<uint32_t, uint16_t> map;
    std::vector<uint32_t> order;
    std::vector<uint32_t> firstTriangle; // triangles of the chunk being filled
    // Writes triangles begin up to, but not including, end as one chunk. The loop below has
    // already numbered their vertices, so each lookup in map finds an existing entry.
    auto finish = [&](uint32_t begin, uint32_t end) {
        DisplayMeshChunk& chunk = out.emplace_back();
        chunk.SetVertexCount(uint32_t(order.size()));
        for (size_t i = 0; i < order.size(); ++i)
            FillVertex(chunk.vertices[i], order[i], positions, normals, uvs);
        chunk.SetIndexCount((end - begin) * 3);
        chunk.SetTags(!noTags);
        if (chunk.tags)
            std::fill(chunk.tags, chunk.tags + chunk.vertexCount, 0);
        for (uint32_t t = begin; t < end; ++t)
            for (int k = 0; k < 3; ++k) {
                uint16_t local = map[uint32_t(triangles[t].v[k])];
                chunk.indices[3 * (t - begin) + k] = local;
                if (chunk.tags)
                    chunk.tags[local] = triangles[t].tag;
            }
        ComputeChunkBounds(chunk);
        map.clear();
        order.clear();
    };
    uint32_t begin = 0;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        // A triangle can add three new vertices, so the chunk is closed once it holds more than
        // 19997. With 19997 the next triangle still fits and brings it to 20000 at most. The check
        // comes before the triangle's vertices are numbered, so they belong wholly to the new
        // chunk.
        if (order.size() > kMaxChunkVertices - 3 || t - begin >= kMaxChunkTriangles) {
            finish(begin, t);
            begin = t;
        }
        for (int k = 0; k < 3; ++k) {
            uint32_t v = uint32_t(triangles[t].v[k]);
            // The number offered is the current size of order, and it is used only when the vertex
            // is new to this chunk.
            if (map.try_emplace(v, uint16_t(order.size())).second)
                order.push_back(v);
        }
    }
    // The loop closes a chunk only when another triangle is waiting, so the last chunk is always
    // still open here and holds at least one triangle.
    finish(begin, triangleCount);
}

// The target must be a different chunk, because its arrays are freed before the copy. Tags are set
// up after the vertex count, which gives their size.
void CopyChunk(const DisplayMeshChunk& source, DisplayMeshChunk& target) {
    target.SetVertexCount(source.vertexCount);
    if (source.vertexCount)
        std::memcpy(target.vertices, source.vertices, sizeof(DisplayVertex) * source.vertexCount);
    target.SetIndexCount(source.indexCount);
    if (source.indexCount)
        std::memcpy(target.indices, source.indices, sizeof(uint16_t) * source.indexCount);
    target.SetTags(source.tags != nullptr);
    if (source.tags && target.tags)
        std::memcpy(target.tags, source.tags, sizeof(int32_t) * source.vertexCount);
    target.bounds = source.bounds;
    target.drawingSlot = source.drawingSlot;
}

// Starts from an empty box, so the result can shrink after vertices have moved. A chunk without
// vertices keeps the bounds it had.
void ComputeChunkBounds(DisplayMeshChunk& chunk) {
    if (!chunk.vertexCount)
        return;
    chunk.bounds = BoundingBox3dF();
    for (uint32_t i = 0; i < chunk.vertexCount; ++i)
        chunk.bounds.Grow(chunk.vertices[i].x, chunk.vertices[i].y, chunk.vertices[i].z);
}

// Widens the given box without resetting it, so one box can gather several lists. A null list adds
// nothing.
void MeshListBounds(const DisplayMeshList* list, BoundingBox3dF& box) {
    if (!list)
        return;
    for (const DisplayMeshChunk& chunk : *list)
        box.Union(chunk.bounds);
}

// Swapping the second and third index turns 0, 1, 2 into 0, 2, 1, which reverses the winding; a
// second call restores it. Vertex normals stay as they are.
void FlipChunkTriangles(DisplayMeshChunk& chunk) {
    if (chunk.indexCount == 0 || chunk.indexCount % 3 != 0)
        return;
    for (uint32_t t = 0; t < chunk.indexCount; t += 3)
        std::swap(chunk.indices[t + 1], chunk.indices[t + 2]);
}

void FlipMeshListTriangles(DisplayMeshList& list) {
    for (DisplayMeshChunk& chunk : list)
        FlipChunkTriangles(chunk);
}

void TransformChunk(DisplayMeshChunk& chunk, const double* m, const double* n) {
    for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
        DisplayVertex& d = chunk.vertices[i];
        double x = d.x, y = d.y, z = d.z;
        // The translation sits in elements 12 to 14 and is applied to points only, since a normal
        // is a direction.
        d.x = float(m[0] * x + m[4] * y + m[8] * z + m[12]);
        d.y = float(m[1] * x + m[5] * y + m[9] * z + m[13]);
        d.z = float(m[2] * x + m[6] * y + m[10] * z + m[14]);
        double a = d.nx, b = d.ny, c = d.nz;
        double nx = n[0] * a + n[4] * b + n[8] * c;
        double ny = n[1] * a + n[5] * b + n[9] * c;
        double nz = n[2] * a + n[6] * b + n[10] * c;
        double l = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Scaling changes the length of a normal, so it is brought back to 1. A zero normal stays
        // zero instead of becoming NaN.
        if (l > 0)
            nx /= l, ny /= l, nz /= l;
        d.nx = float(nx), d.ny = float(ny), d.nz = float(nz);
    }
    ComputeChunkBounds(chunk);
}

// Normals need the transposed inverse to stay perpendicular to the surface under uneven scaling.
// If m doubles x, inverse[0] is 0.5, so the x part of a normal is halved before it is normalised.
// The inverse is the caller's to supply and must belong to m.
void TransformMeshList(DisplayMeshList& list, const double* m, const double* inverse) {
    double n[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            n[4 * r + c] = inverse[4 * c + r];
    for (DisplayMeshChunk& chunk : list)
        TransformChunk(chunk, m, n);
}

namespace {

PickScratchBuffers* g_pickScratchBuffers = nullptr;

void DestroyPickScratchBuffers() {
    delete g_pickScratchBuffers;
    // With the pointer back at null, a later request makes new buffers instead of returning freed
    // ones.
    g_pickScratchBuffers = nullptr;
}

// Sutherland-Hodgman against one side of the rectangle: keep points with sign * (coordinate - edge) >= 0.
void ClipPolygon(std::vector<Point2d>& polygon, int axis, double edge, double sign) {
    std::vector<Point2d> out;
    size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2d& a = polygon[i];
        const Point2d& b = polygon[(i + 1) % n];
        double da = sign * ((axis ? a.y : a.x) - edge), db = sign * ((axis ? b.y : b.x) - edge);
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            // The two distances have opposite signs here, so the divisor cannot be zero. With da =
            // 2 and db = -6, t is 0.25, a quarter of the way from a to b.
            double t = da / (da - db);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    polygon.swap(out);
}

} // namespace

PickScratchBuffers* GetPickScratchBuffers() {
    if (!g_pickScratchBuffers) {
        g_pickScratchBuffers = new PickScratchBuffers();
        core::SingletonObjectRegistry::RegisterObject(DestroyPickScratchBuffers);
    }
    return g_pickScratchBuffers;
}

// A flagged vertex leaves its two doubles unwritten, so they may still hold values of an earlier
// chunk. Callers must check the flag before reading the point.
void ProjectChunkVertices(const ViewCamera& camera, const DisplayMeshChunk& chunk, double* points,
                          uint8_t* flags) {
    for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
        const DisplayVertex& v = chunk.vertices[i];
        Point3d p(v.x, v.y, v.z);
        if (camera.IsPerspective() && camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(p) < 0) {
            flags[i] = 1;
            continue;
        }
        flags[i] = 0;
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        points[2 * i] = s.x;
        points[2 * i + 1] = s.y;
    }
}

// Goes from cheap to costly: the projected box can reject the chunk, a vertex inside the rectangle
// accepts it, and only then are triangles clipped one by one. The clipping also finds a triangle
// that covers the whole rectangle while its corners lie outside. The chunk must not exceed
// kMaxChunkVertices, the size of the scratch buffers.
bool ChunkTouchesRect(const DisplayMeshChunk& chunk, const ViewCamera& camera, const Point2d& min,
                      const Point2d& max) {
    if (!chunk.vertexCount || chunk.bounds.IsEmpty())
        return false;
    const PlaneEquation& nearPlane = camera.GetFrustumPlane(FrustumPlane_Near);
    // The projected bounds first, when all their corners can be projected.
    Point3d corners[8];
    bool behind = false;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose minimum or maximum per axis: k = 5 gives the maximum x, minimum y
        // and maximum z.
        corners[k] = {chunk.bounds.min[0] + (k & 1 ? chunk.bounds.max[0] - chunk.bounds.min[0] : 0),
                      chunk.bounds.min[1] + (k & 2 ? chunk.bounds.max[1] - chunk.bounds.min[1] : 0),
                      chunk.bounds.min[2] + (k & 4 ? chunk.bounds.max[2] - chunk.bounds.min[2] : 0)};
        behind = behind || (camera.IsPerspective() && nearPlane.Evaluate(corners[k]) < 0);
    }
    // With a corner behind the near plane the projected corners would not enclose the chunk, so
    // the quick rejection is skipped.
    if (!behind) {
        Point2d s[8];
        camera.ProjectPoints(8, corners, s);
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const Point2d& p : s)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        if (x1 < min.x || x0 > max.x || y1 < min.y || y0 > max.y)
            return false;
    }
    PickScratchBuffers* scratch = GetPickScratchBuffers();
    double* pts = scratch->points;
    uint8_t* flags = scratch->flags;
    ProjectChunkVertices(camera, chunk, pts, flags);
    for (uint32_t i = 0; i < chunk.vertexCount; ++i)
        if (!flags[i] && pts[2 * i] >= min.x && pts[2 * i] <= max.x && pts[2 * i + 1] >= min.y &&
            pts[2 * i + 1] <= max.y)
            return true;
    for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
        if (flags[i])
            continue;
        // From here flags holds a region code. Bit 1 still means behind the near plane, and 4, 8,
        // 16 and 32 mean left of, right of, below min.y and above max.y. A point left of the
        // rectangle and above max.y gets 4 + 32 = 36.
        uint8_t code = 0;
        double x = pts[2 * i], y = pts[2 * i + 1];
        if (x < min.x)
            code |= 4;
        if (x > max.x)
            code |= 8;
        if (y < min.y)
            code |= 16;
        if (y > max.y)
            code |= 32;
        flags[i] = code;
    }
    std::vector<Point2d> polygon;
    for (uint32_t t = 0; t + 2 < chunk.indexCount; t += 3) {
        const uint16_t* tri = chunk.indices + t;
        // A bit common to all three corners puts the whole triangle beyond one side. Codes 4, 36
        // and 20 share bit 4 and are skipped; 4, 8 and 16 share none and must be clipped.
        if (flags[tri[0]] & flags[tri[1]] & flags[tri[2]])
            continue;
        polygon.clear();
        if (!((flags[tri[0]] | flags[tri[1]] | flags[tri[2]]) & 1)) {
            for (int k = 0; k < 3; ++k)
                polygon.push_back({pts[2 * tri[k]], pts[2 * tri[k] + 1]});
        } else {
            // Clip the triangle in space against the near plane, then project what is left.
            std::vector<Point3d> clipped;
            for (int k = 0; k < 3; ++k) {
                const DisplayVertex& va = chunk.vertices[tri[k]];
                const DisplayVertex& vb = chunk.vertices[tri[(k + 1) % 3]];
                Point3d a(va.x, va.y, va.z), b(vb.x, vb.y, vb.z);
                double da = nearPlane.Evaluate(a), db = nearPlane.Evaluate(b);
                if (da >= 0)
                    clipped.push_back(a);
                if ((da >= 0) != (db >= 0))
                    clipped.push_back(a + (b - a) * (da / (da - db)));
            }
            if (clipped.size() < 3)
                continue;
            polygon.resize(clipped.size());
            camera.ProjectPoints(clipped.size(), clipped.data(), polygon.data());
        }
        // Each pass cuts away one side, and whatever remains after all four lies inside the
        // rectangle or on its edge.
        ClipPolygon(polygon, 0, min.x, 1);
        if (!polygon.empty())
            ClipPolygon(polygon, 0, max.x, -1);
        if (!polygon.empty())
            ClipPolygon(polygon, 1, min.y, 1);
        if (!polygon.empty())
            ClipPolygon(polygon, 1, max.y, -1);
        if (!polygon.empty())
            return true;
    }
    return false;
}

bool MeshListTouchesRect(const DisplayMeshList& list, const ViewCamera& camera, const Point2d& min,
                         const Point2d& max) {
    for (const DisplayMeshChunk& chunk : list)
        if (ChunkTouchesRect(chunk, camera, min, max))
            return true;
    return false;
}

double SceneBounds::GetTolerance() const {
    BoundingBox3d box;
    // Inverted limits mean that no bounds were gathered; the tolerance then comes from a
    // default-constructed box.
    if (min[0] <= max[0])
        box = BoundingBox3d(Point3d(min[0], min[1], min[2]), Point3d(max[0], max[1], max[2]));
    double tolerance = box.GetTolerance(true);
    return flag ? 2 * tolerance : tolerance;
}
