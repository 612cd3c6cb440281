// Block pools of equal-size elements from the calling thread's kernel memory pool, and the staging
// buffers of a face mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

class BlockPool {
public:
    BlockPool(size_t elementSize, uint32_t blockCapacity);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // count consecutive elements; a run never spans two blocks. Throws std::bad_alloc when the kernel pool
    // is exhausted, leaving the pool as it was.
    void* Allocate(uint32_t count = 1);
    void AddBlock();
    void Clear();
    void KeepFirstBlock();

    size_t GetBlockCount() const { return m_blocks.size(); }
    uint32_t GetUsed() const { return m_used; }
    uint32_t GetBlockCapacity() const { return m_capacity; }
    size_t GetElementSize() const { return m_elementSize; }

    // Visits every element handed out, in allocation order.
    template <class F> void ForEach(F&& f) const {
        size_t k = 0;
        for (void* block : m_blocks) {
            uint32_t n = (++k == m_blocks.size()) ? m_used : m_capacity;
            for (uint32_t i = 0; i < n; ++i)
                f(static_cast<char*>(block) + size_t(i) * m_elementSize);
        }
    }

private:
    size_t m_elementSize;
    uint32_t m_capacity;
    uint32_t m_used = 0;
    std::list<void*> m_blocks;
};

// Per vertex a point, a normal, a texture coordinate and a visited byte; triangles of three indices.
struct MeshStagingBuffers {
    double* points = nullptr;
    double* normals = nullptr;
    double* uvs = nullptr;
    uint8_t* visited = nullptr;
    uint32_t vertexCapacity = 0;
    uint32_t* triangles = nullptr;
    uint32_t triangleCapacity = 0;

    MeshStagingBuffers() = default;
    MeshStagingBuffers(const MeshStagingBuffers&) = delete;
    MeshStagingBuffers& operator=(const MeshStagingBuffers&) = delete;
    ~MeshStagingBuffers();
    void Reserve(uint32_t vertices, uint32_t triangleCount);
};
