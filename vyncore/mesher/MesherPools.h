// Block pools of equal-size elements from the calling thread's kernel memory pool, and the staging
// buffers of a face mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "core/DisplayMesh.h"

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
    // Vertices flagged in `missing` take the normalised sum of their triangles' normals; `reverse` then
    // turns every triangle round and flips every normal.
    void FinishNormals(const std::vector<uint8_t>& missing, uint32_t vertexCount, uint32_t triangleCount,
                       bool reverse);
    // Copies the first vertices and triangles into the face's mesh; nothing when either count is 0.
    void CopyToFaceMesh(FaceMesh* mesh, uint32_t vertexCount, uint32_t triangleCount) const;
};

class FixedSizePoolBase {
public:
    virtual ~FixedSizePoolBase() = default;
};

// The node store of the tessellator's ordered sets: equal-size elements from a block pool, never freed one
// by one; when the last live element is released the pool drops to its first block.
class FixedSizePool : public FixedSizePoolBase {
public:
    FixedSizePool(size_t elementSize, uint32_t capacity) : m_pool(elementSize, capacity) {}
    void* Allocate() {
        void* p = m_pool.Allocate();
        ++m_live;
        return p;
    }
    void Release() {
        if (m_live && --m_live == 0)
            m_pool.KeepFirstBlock();
    }
    size_t GetElementSize() const { return m_pool.GetElementSize(); }
    uint32_t GetLiveCount() const { return m_live; }
    const BlockPool& GetBlockPool() const { return m_pool; }

private:
    BlockPool m_pool;
    uint32_t m_live = 0;
};

// The allocator of those sets. Copies share one list of pools, one pool per node size.
template <class T> class PooledAllocator {
public:
    using value_type = T;
    using PoolList = std::vector<std::shared_ptr<FixedSizePool>>;

    explicit PooledAllocator(uint32_t capacity = 1024)
        : m_capacity(capacity), m_pools(std::make_shared<PoolList>()) {
        m_pool = PoolFor(sizeof(T));
    }
    template <class U>
    PooledAllocator(const PooledAllocator<U>& other) : m_capacity(other.m_capacity), m_pools(other.m_pools) {
        m_pool = PoolFor(sizeof(T));
    }

    T* allocate(size_t n) {
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(m_pool->Allocate());
    }
    void deallocate(T* p, size_t n) {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        m_pool->Release();
    }
    template <class U> bool operator==(const PooledAllocator<U>& other) const {
        return m_pools == other.m_pools;
    }
    template <class U> bool operator!=(const PooledAllocator<U>& other) const {
        return m_pools != other.m_pools;
    }

    FixedSizePool* GetPool() const { return m_pool; }

private:
    template <class U> friend class PooledAllocator;
    FixedSizePool* PoolFor(size_t size) {
        for (const auto& p : *m_pools)
            if (p->GetElementSize() == size)
                return p.get();
        m_pools->push_back(std::make_shared<FixedSizePool>(size, m_capacity));
        return m_pools->back().get();
    }

    uint32_t m_capacity;
    std::shared_ptr<PoolList> m_pools;
    FixedSizePool* m_pool = nullptr;
};
