// The shaded display meshes kept on a device between paints, so that a frame draws them from the device's
// own buffers instead of sending every vertex again. Chunks share large buffers (pages), each chunk a range
// of vertices and one of indices, so that the ranges of a page are drawn in one call.
//
// A face's meshes are a list held by shared pointer and replaced as a whole when they change; the kept copy
// is keyed by the list's ownership (never reused while the copy watches it) and checked against the chunk's
// arrays and counts, and the colour its vertices were sent in. A list that is gone frees its ranges at the
// next paint; memory is bounded, the copies drawn longest ago making room first, and what does not fit is
// drawn as before, through the batch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/DisplayMesh.h"
#include "display/RenderDevice.h"

// Keeping the meshes is on unless turned off (off sends every mesh on each paint, to compare pictures).
void SetMeshBufferCaching(bool on);
bool IsMeshBufferCachingOn();

class MeshBufferCache {
public:
    // Vertex and index bytes of a page; pages together are kept within the budget.
    static constexpr std::uint32_t kPageVertices = 1u << 19;
    static constexpr std::uint32_t kPageIndices = 1u << 21;
    static constexpr std::uint64_t kDefaultBudgetBytes = 256ull << 20;

    // A run of a kept chunk's triangles, in their order, and where their outward sides may face (from the
    // vertices as they were sent): every triangle's unit normal lies within `spread` of `axis`, every
    // vertex of the run at `axis` · P ≥ `lowest` and within `radius` of `centre`. A run of one triangle
    // with no normal to speak of has `known` false.
    struct FacingRun {
        std::uint32_t firstIndex = 0, indexCount = 0; // within the chunk
        std::uint32_t lowestVertex = 0, highestVertex = 0;
        bool known = false;
        double axis[3] = {0, 0, 0};
        double spread = 0, lowest = 0;
        double centre[3] = {0, 0, 0};
        double radius = 0;
    };
    struct Drawable {
        std::uint32_t page = 0;
        IndexedRange range;
        const std::vector<FacingRun>* runs = nullptr;
    };

    explicit MeshBufferCache(RenderDevice& device, std::uint64_t budgetBytes = kDefaultBudgetBytes);
    ~MeshBufferCache();
    MeshBufferCache(const MeshBufferCache&) = delete;
    MeshBufferCache& operator=(const MeshBufferCache&) = delete;

    // Counts a paint and frees the ranges of the lists that are gone.
    void BeginFrame();
    // The kept copy of the list's chunk in the colour: sent first when missing or out of date (the chunk's
    // vertices recoloured in memory as the batch would). False when it cannot be kept (the device keeps no
    // buffers, a chunk too large for a page, the budget spent on this paint's own chunks, a failed write);
    // the caller then draws the chunk through the batch.
    bool Prepare(const std::shared_ptr<DisplayMeshList>& list, std::size_t index, DisplayMeshChunk& chunk,
                 std::uint32_t color, Drawable& out);
    const std::shared_ptr<DeviceBuffer>& PageVertices(std::uint32_t page) const {
        return m_pages[page].vertices;
    }
    const std::shared_ptr<DeviceBuffer>& PageIndices(std::uint32_t page) const {
        return m_pages[page].indices;
    }

    // What is kept: lists, chunks and the bytes of the pages made.
    std::size_t ListCount() const { return m_lists.size(); }
    std::size_t ChunkCount() const;
    std::uint64_t PageBytes() const;
    std::uint64_t Uploads() const { return m_uploads; }
    // Triangles of kept chunks left out because every one of them faced away from the eye.
    void NoteLeftOut(std::uint64_t triangles) { m_leftOut += triangles; }
    std::uint64_t TrianglesLeftOut() const { return m_leftOut; }
    // Triangles of chunks left out because the depth drawn before them hid their boxes.
    void NoteOccluded(std::uint64_t triangles) { m_occluded += triangles; }
    std::uint64_t TrianglesOccluded() const { return m_occluded; }
    bool Available() const { return !m_unavailable; }

private:
    // Free ranges of a page's vertices or indices, by start, merged with their neighbours when freed.
    class Ranges {
    public:
        explicit Ranges(std::uint32_t capacity) { m_free[0] = capacity; }
        bool Take(std::uint32_t count, std::uint32_t& start);
        void Give(std::uint32_t start, std::uint32_t count);
        bool Empty(std::uint32_t capacity) const {
            return m_free.size() == 1 && m_free.begin()->first == 0 && m_free.begin()->second == capacity;
        }

    private:
        std::map<std::uint32_t, std::uint32_t> m_free;
    };
    struct Page {
        std::shared_ptr<DeviceBuffer> vertices, indices;
        Ranges freeVertices{kPageVertices}, freeIndices{kPageIndices};
    };
    struct Chunk {
        const DisplayVertex* vertices = nullptr;
        const std::uint16_t* indices = nullptr;
        std::uint32_t vertexCount = 0, indexCount = 0;
        std::uint32_t color = 0;
        std::uint32_t page = 0, firstVertex = 0, firstIndex = 0;
        bool kept = false;
        std::uint64_t usedFrame = 0;
        std::vector<FacingRun> runs;
    };
    struct List {
        std::weak_ptr<DisplayMeshList> owner;
        std::vector<Chunk> chunks;
        std::uint64_t usedFrame = 0;
    };

    void Free(Chunk& chunk);
    void FreeList(List& list);
    bool Allocate(const DisplayMeshChunk& chunk, Chunk& out);
    // Frees the copies not drawn on this paint, those drawn longest ago first, until a page has room.
    bool MakeRoom(const DisplayMeshChunk& chunk, Chunk& out);
    static std::uint64_t PageSize();

    RenderDevice& m_device;
    std::uint64_t m_budget;
    std::vector<Page> m_pages;
    std::unordered_map<const DisplayMeshList*, List> m_lists;
    std::uint64_t m_frame = 0;
    std::uint64_t m_uploads = 0;
    std::uint64_t m_leftOut = 0;
    std::uint64_t m_occluded = 0;
    bool m_unavailable = false;
};
