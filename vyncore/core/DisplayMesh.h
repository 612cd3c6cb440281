// Display meshes: the mesher's plain output arrays and the fixed-layout chunks of at most 20000 vertices and
// 16666 triangles (16-bit indices) that the display draws.
#pragma once

#include <cstdint>
#include <list>

struct MeshTriangle {
    int32_t v[3];
    int32_t tag;
};
static_assert(sizeof(MeshTriangle) == 16);

// The mesher's output record. Every array is owned (new[]) with its count.
struct MeshArrays {
    uint32_t floatGroupCount = 0;
    float* floatGroups = nullptr; // groups of three floats
    uint32_t intCount = 0;
    int32_t* ints = nullptr;
    uint32_t triangleCount = 0;
    MeshTriangle* triangles = nullptr;
    uint32_t vertexCount = 0;
    double* points = nullptr;  // 3 per vertex
    double* normals = nullptr; // 3 per vertex
    double* uvs = nullptr;     // 2 per vertex

    MeshArrays() = default;
    MeshArrays(const MeshArrays&) = delete;
    MeshArrays& operator=(const MeshArrays&) = delete;
    MeshArrays(MeshArrays&& other) noexcept;
    MeshArrays& operator=(MeshArrays&& other) noexcept;
    ~MeshArrays() { Clear(); }

    // Frees every array and zeroes every count.
    void Clear();
    // Clears, then allocates the arrays whose counts are not 0; throws std::bad_alloc.
    void Allocate(uint32_t floatGroups, uint32_t intValues, uint32_t triangleCount, uint32_t vertexCount);
};
using FaceMesh = MeshArrays;

#pragma pack(push, 1)
struct DisplayVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
#pragma pack(pop)
static_assert(sizeof(DisplayVertex) == 36);

struct BoundingBox3dF {
    double min[3] = {1e300, 1e300, 1e300};
    double max[3] = {-1e300, -1e300, -1e300};
    bool IsEmpty() const { return min[0] > max[0]; }
    void Grow(double x, double y, double z);
    void Union(const BoundingBox3dF& other);
};

constexpr uint32_t kMaxChunkVertices = 20000;
constexpr uint32_t kMaxChunkTriangles = 16666;

class DisplayMeshChunk {
public:
    DisplayMeshChunk() = default;
    DisplayMeshChunk(const DisplayMeshChunk&) = delete;
    DisplayMeshChunk& operator=(const DisplayMeshChunk&) = delete;
    ~DisplayMeshChunk();

    void SetVertexCount(uint32_t count);
    void SetIndexCount(uint32_t count);
    void SetTags(bool on);

    DisplayVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t* tags = nullptr;
    BoundingBox3dF bounds;
    int32_t drawingSlot = -1;
};

using DisplayMeshList = std::list<DisplayMeshChunk>;

void BuildDisplayMeshChunks(uint32_t vertexCount, uint32_t triangleCount, const double* positions,
                            const double* normals, const double* uvs, const MeshTriangle* triangles,
                            bool noTags, DisplayMeshList& out);
void CopyChunk(const DisplayMeshChunk& source, DisplayMeshChunk& target);
void ComputeChunkBounds(DisplayMeshChunk& chunk);
void MeshListBounds(const DisplayMeshList* list, BoundingBox3dF& box);
void FlipChunkTriangles(DisplayMeshChunk& chunk);
void FlipMeshListTriangles(DisplayMeshList& list);
// m and n: 16 doubles in storage order; points use m, normals n.
void TransformChunk(DisplayMeshChunk& chunk, const double* m, const double* n);
void TransformMeshList(DisplayMeshList& list, const double* m, const double* inverse);

struct ViewCamera;
struct Point2d;

// The shared buffers of the rectangle test: projected points (two doubles) and near-plane flags for the
// largest chunk. Made on first use, freed with the singletons; the UI thread only.
struct PickScratchBuffers {
    double points[2 * kMaxChunkVertices];
    uint8_t flags[kMaxChunkVertices];
};
PickScratchBuffers* GetPickScratchBuffers();

// Screen points of the chunk's vertices (out: two doubles per vertex). In a perspective view a vertex on the
// far side of the near plane gets flag 1 and no point; every other vertex flag 0.
void ProjectChunkVertices(const ViewCamera& camera, const DisplayMeshChunk& chunk, double* points,
                          uint8_t* flags);
// True when some part of a triangle of the chunk is seen inside the screen rectangle [min, max].
bool ChunkTouchesRect(const DisplayMeshChunk& chunk, const ViewCamera& camera, const Point2d& min,
                      const Point2d& max);
bool MeshListTouchesRect(const DisplayMeshList& list, const ViewCamera& camera, const Point2d& min,
                         const Point2d& max);

// A box of scene bounds with its flag: the size tolerance of the box, doubled when the flag is set.
struct SceneBounds {
    double min[3] = {1e300, 1e300, 1e300};
    double max[3] = {-1e300, -1e300, -1e300};
    bool flag = false;
    double GetTolerance() const;
};
